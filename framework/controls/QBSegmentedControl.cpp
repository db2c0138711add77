#include "controls/QBSegmentedControl.h"

#include "controls/QBPainterPathExtensions.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBStringDrawingExtensions.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {
constexpr qreal kPadding = 8;
constexpr qreal kHeight = 22;
constexpr qreal kCornerRadius = 5;
}

QBSegmentedControl::QBSegmentedControl(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QBSegmentedControl::setSegmentCount(qsizetype count)
{
    segments_.resize(qMax<qsizetype>(0, count));
    updateGeometry();
    update();
}

void QBSegmentedControl::setSegment(qsizetype index, const Segment& segment)
{
    if (index < 0 || index >= segments_.size())
        return;
    segments_[index] = segment;
    if (segment.selected)
        setSelected(index, true);
    updateGeometry();
    update();
}

void QBSegmentedControl::addSegment(const Segment& segment)
{
    segments_.append(Segment());
    setSegment(segments_.size() - 1, segment);
}

void QBSegmentedControl::setLabel(qsizetype index, const QString& title)
{
    if (index < 0 || index >= segments_.size())
        return;
    segments_[index].title = title;
    updateGeometry();
    update();
}

void QBSegmentedControl::setImage(qsizetype index, const QImage& image)
{
    if (index < 0 || index >= segments_.size())
        return;
    segments_[index].image = image;
    updateGeometry();
    update();
}

void QBSegmentedControl::setTag(qsizetype index, qint64 tag)
{
    if (index >= 0 && index < segments_.size())
        segments_[index].tag = tag;
}

void QBSegmentedControl::setEnabled(qsizetype index, bool enabled)
{
    if (index < 0 || index >= segments_.size())
        return;
    segments_[index].enabled = enabled;
    update();
}

void QBSegmentedControl::setSelected(qsizetype index, bool selected)
{
    if (index < 0 || index >= segments_.size())
        return;
    if (selected && trackingMode_ == TrackingMode::SelectOne) {
        for (Segment& other : segments_)
            other.selected = false;
    }
    segments_[index].selected = selected;
    update();
}

qsizetype QBSegmentedControl::selectedSegment() const
{
    for (qsizetype index = 0; index < segments_.size(); ++index) {
        if (segments_.at(index).selected)
            return index;
    }
    return -1;
}

qsizetype QBSegmentedControl::segmentWithTag(qint64 tag) const
{
    for (qsizetype index = 0; index < segments_.size(); ++index) {
        if (segments_.at(index).tag == tag)
            return index;
    }
    return -1;
}

bool QBSegmentedControl::isSelectedForSegmentWithTag(qint64 tag) const
{
    const qsizetype index = segmentWithTag(tag);
    return index >= 0 && segments_.at(index).selected;
}

bool QBSegmentedControl::isEnabledForSegmentWithTag(qint64 tag) const
{
    const qsizetype index = segmentWithTag(tag);
    return index >= 0 && segments_.at(index).enabled;
}

void QBSegmentedControl::setSelectedForSegmentWithTag(bool selected, qint64 tag)
{
    setSelected(segmentWithTag(tag), selected);
}

void QBSegmentedControl::setEnabledForSegmentWithTag(bool enabled, qint64 tag)
{
    setEnabled(segmentWithTag(tag), enabled);
}

void QBSegmentedControl::removeSegmentWithTag(qint64 tag)
{
    const qsizetype index = segmentWithTag(tag);
    if (index < 0)
        return;
    segments_.removeAt(index);
    updateGeometry();
    update();
}

qreal QBSegmentedControl::naturalWidth(const Segment& segment) const
{
    if (segment.width > 0)
        return segment.width;
    const qreal contents = segment.image.isNull() ? QB::singleLineSizeWithFont(segment.title, font()).width()
                                                  : segment.image.deviceIndependentSize().width();
    return contents + 2 * kPadding;
}

QSize QBSegmentedControl::sizeHint() const
{
    qreal width = 0;
    for (const Segment& segment : segments_)
        width += naturalWidth(segment);
    return QSize(qCeil(width), qCeil(qMax(kHeight, QB::singleLineSizeWithFont(QStringLiteral("X"), font()).height() + 6)));
}

QRectF QBSegmentedControl::rectForSegment(qsizetype index) const
{
    if (index < 0 || index >= segments_.size())
        return {};
    qreal natural = 0;
    for (const Segment& segment : segments_)
        natural += naturalWidth(segment);
    const qreal stretch = natural > 0 ? width() / natural : 1;
    qreal x = 0;
    for (qsizetype at = 0; at < index; ++at)
        x += naturalWidth(segments_.at(at)) * stretch;
    return QRectF(x, 0, naturalWidth(segments_.at(index)) * stretch, height());
}

void QBSegmentedControl::clickSegment(qsizetype index)
{
    if (index < 0 || index >= segments_.size() || !segments_.at(index).enabled || !isEnabled())
        return;
    switch (trackingMode_) {
    case TrackingMode::SelectOne:
        setSelected(index, true);
        break;
    case TrackingMode::SelectAny:
        setSelected(index, !segments_.at(index).selected);
        break;
    case TrackingMode::Momentary:
        break;
    }
    if (QMenu* shown = segments_.at(index).menu)
        shown->popup(mapToGlobal(rectForSegment(index).bottomLeft().toPoint()));
    if (block_)
        block_(this, index);
}

void QBSegmentedControl::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette& colors = palette();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath outline = QB::bezierPathWithRoundedRect(frame, kCornerRadius);
    painter.fillPath(outline, colors.color(QPalette::Button));
    painter.save();
    painter.setClipPath(outline);
    for (qsizetype index = 0; index < segments_.size(); ++index) {
        const Segment& segment = segments_.at(index);
        const QRectF area = rectForSegment(index);
        if (segment.selected)
            painter.fillRect(area, colors.color(QPalette::Highlight));
        if (index > 0) {
            painter.setPen(QPen(colors.color(QPalette::Mid), 1));
            painter.drawLine(QPointF(area.left() + 0.5, area.top()), QPointF(area.left() + 0.5, area.bottom()));
        }
        const QColor ink = !segment.enabled || !isEnabled()
                               ? colors.color(QPalette::Disabled, QPalette::ButtonText)
                               : colors.color(segment.selected ? QPalette::HighlightedText : QPalette::ButtonText);
        if (!segment.image.isNull()) {
            const QSizeF size = QB::maxProportionalSizeForSize(segment.image, area.size() - QSizeF(4, 4));
            QB::drawAtPoint(segment.image, &painter,
                        QPointF(std::round(area.center().x() - size.width() / 2),
                                std::round(area.center().y() - size.height() / 2)),
                        size);
        } else {
            QB::drawInRect(segment.title, &painter, area.adjusted(4, 0, -4, 0), font(), ink, QBTextAlignment::Center);
        }
    }
    painter.restore();
    painter.setPen(QPen(colors.color(QPalette::Mid), 1));
    painter.drawPath(outline);
}

void QBSegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    for (qsizetype index = 0; index < segments_.size(); ++index) {
        if (rectForSegment(index).contains(event->position())) {
            clickSegment(index);
            return;
        }
    }
}

bool QBSegmentedControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (qsizetype index = 0; index < segments_.size(); ++index) {
            if (rectForSegment(index).contains(help->pos()) && !segments_.at(index).toolTip.isEmpty()) {
                QToolTip::showText(help->globalPos(), segments_.at(index).toolTip, this);
                return true;
            }
        }
    }
    return QWidget::event(event);
}
