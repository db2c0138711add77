#include "controls/QBBadgeView.h"

#include <QPainter>
#include <QPainterPath>

QBBadgeView::QBBadgeView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void QBBadgeView::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    update();
}

void QBBadgeView::setBackgroundSelectionColor(const QColor& color)
{
    backgroundSelectionColor_ = color;
    update();
}

QSize QBBadgeView::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text_) + metrics.height(), metrics.height() + 2);
}

void QBBadgeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (backgroundSelectionColor_.isValid())
        painter.fillRect(rect(), backgroundSelectionColor_);
    QPainterPath shape;
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    shape.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    const bool selected = backgroundSelectionColor_.isValid();
    painter.fillPath(shape, selected ? QColor(Qt::white) : palette().color(QPalette::Mid));
    painter.setPen(selected ? backgroundSelectionColor_ : palette().color(QPalette::Base));
    painter.drawText(bounds, Qt::AlignCenter, text_);
}
