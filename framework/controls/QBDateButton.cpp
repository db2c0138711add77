/*
 * Draws one calendar day as a stretched background image with the day number and its shadow on
 * top. The setters only record state and ask for a repaint; paintEvent gets image and colours from
 * look(), which derives them from the style, the selection and the pressed state.
 */
#include "controls/QBDateButton.h"

#include "controls/QBImageExtensions.h"
#include "foundation/QBDateFormatter.h"

#include <QPainter>

QBDateButton::QBDateButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    QFont small(QStringLiteral("Helvetica Neue"));
    small.setPixelSize(11); // points of the calendar's own layout
    setFont(small);
}

void QBDateButton::setDate(const QDateTime& date)
{
    if (date == date_ && date.isValid() == date_.isValid())
        return;
    date_ = date;
    // The text is the bare day number, and setText asks for the repaint when it changes.
    setText(QBDateFormatter::formatDate(date, QStringLiteral("d")));
}

void QBDateButton::setStyle(int style)
{
    // Any int is accepted; a value outside the enum falls to the default case of look(), which has
    // no image and no shadow.
    style_ = style;
    update();
}

void QBDateButton::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

QBDateButton::Look QBDateButton::look() const
{
    const QColor outsideTitle = isDown() ? QColor(Qt::darkGray) : QColor::fromRgbF(0.4f, 0.4f, 0.42f, 1);
    switch (style_) {
    case Today:
        return {selected_ ? QStringLiteral("TodaySelected") : QStringLiteral("Today"), Qt::white,
                QColor::fromRgbF(0, 0, 0, 0.8f)};
    // Days outside the month ignore the selection and show only the pressed state, through a
    // darker title.
    case DayBefore:
        return {QStringLiteral("DayBefore"), outsideTitle, QColor::fromRgbF(1, 1, 1, 0.5f)};
    case DayAfter:
        return {QStringLiteral("DayAfter"), outsideTitle, QColor::fromRgbF(1, 1, 1, 0.5f)};
    case DayOfMonth:
        if (selected_)
            return {QStringLiteral("DaySelected"), Qt::white, QColor::fromRgbF(0, 0, 0, 0.8f)};
        return {QStringLiteral("Day"), QColor::fromRgbF(0.3f, 0.3f, 0.32f, 1), Qt::white};
    default:
        return {QString(), palette().color(QPalette::ButtonText), QColor()};
    }
}

void QBDateButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Look look = this->look();
    if (!look.imageName.isEmpty()) {
        QImage image = QB::libraryImageNamed(look.imageName);
        if (isDown())
            image = QB::darkenedImageWithLevel(image, 0.1);
        // The left and right 4 points keep their width, so only the middle of the image stretches.
        QB::stretchInRect(image, &painter, QRectF(rect()), QMarginsF(4, 0, 4, 0), 1);
    }
    painter.setFont(font());
    // The shadow goes first, one point lower, so that the title covers it.
    if (look.shadowColor.isValid()) {
        painter.setPen(look.shadowColor);
        painter.drawText(rect().translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    painter.setPen(look.titleColor);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
