/*
 * Draws a filters bar button by hand: each paint reads the checked state, the mouse position and
 * the image or title, then leaves bezel and title to the static helpers of QBFiltersBarButtonCell.
 * Font and colours come from QBFiltersBar.
 */
#include "window/QBFiltersBarButton.h"

#include "controls/QBViewExtensions.h"
#include "window/QBFiltersBar.h"
#include "window/QBFiltersBarButtonCell.h"

#include <QFontMetrics>
#include <QPainter>

QBFiltersBarButton::QBFiltersBarButton(QWidget* parent)
    : QBButton(parent)
{
    setCheckable(true); // push on, push off
    setFont(QBFiltersBar::widgetFont());
    setAttribute(Qt::WA_Hover, true);
}

QSize QBFiltersBarButton::fittingSize() const
{
    const QFontMetrics metrics(QBFiltersBar::widgetFont());
    // Leaves 8 pixels on either side of the title: one 40 wide gives 56 by 18.
    return QSize(metrics.horizontalAdvance(title()) + 16, 18);
}

void QBFiltersBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = rect();
    const bool on = state() != 0;
    const bool inside = underMouse();
    if (on || inside)
        QBFiltersBarButtonCell::drawBezelWithFrame(&painter, frame, on);
    // An image is drawn only when there is no title.
    if (!image().isNull() && title().isEmpty()) {
        const QImage shown = image();
        const QSizeF size = shown.deviceIndependentSize();
        painter.drawImage(QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size), shown);
        return;
    }
    QBFiltersBarButtonCell::drawTitle(&painter, title(), frame,
                                      QBFiltersBarButtonCell::titleColor(QB::hasDarkAppearance(this), on, inside));
}

void QBFiltersBarButton::enterEvent(QEnterEvent* event)
{
    QBButton::enterEvent(event);
    // Bezel and title colour depend on underMouse(), so entering must repaint.
    update();
}

void QBFiltersBarButton::leaveEvent(QEvent* event)
{
    QBButton::leaveEvent(event);
    update();
}
