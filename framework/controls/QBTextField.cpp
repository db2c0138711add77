#include "controls/QBTextField.h"

#include <QPainter>
#include <QStyle>

QBTextField::QBTextField(QWidget* parent) : QLineEdit(parent) {}

void QBTextField::setTextColor(const QColor& color)
{
    textColor_ = color;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
    update();
}

void QBTextField::setTextShadowColor(const QColor& color)
{
    textShadowColor_ = color;
    update();
}

void QBTextField::setTextShadowOffset(const QPointF& offset)
{
    textShadowOffset_ = QPointF(offset.x(), -offset.y());
    update();
}

QSize QBTextField::sizeHint() const
{
    if (!isLabel())
        return QLineEdit::sizeHint();
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 4, metrics.height() + 2);
}

void QBTextField::paintEvent(QPaintEvent* event)
{
    if (!isLabel()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = rect().adjusted(2, 0, -2, 0);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    if (textShadowColor_.isValid()) {
        painter.setPen(textShadowColor_);
        painter.drawText(area.translated(textShadowOffset_.toPoint()), int(alignment()), shown);
    }
    painter.setPen(textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText));
    painter.drawText(area, int(alignment()), shown);
}
