#include "controls/QBProgressBar.h"

#include "controls/QBColorExtensions.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBPainterPathExtensions.h"
#include "foundation/QBStringDrawingExtensions.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kEpsilon = 0.000001;
constexpr unsigned kLeftCorners = QBRectCornerTopLeft | QBRectCornerBottomLeft;
constexpr unsigned kRightCorners = QBRectCornerTopRight | QBRectCornerBottomRight;

QFont labelFont()
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(12);
    return font;
}

QString percentage(double share)
{
    return QString::asprintf("%.0f %%", std::round(share * 100));
}

double roundedWidth(double share, double width)
{
    const double value = std::round(share * width);
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, width);
}

void drawLabel(QPainter* painter, const QString& text, const QRectF& rect, const QColor& color, bool shadow)
{
    QB::drawInRect(text, painter, rect, labelFont(), color, QBLineBreakMode::TruncatingTail, QBTextAlignment::Center,
               shadow ? QColor(0, 0, 0, 128) : QColor(), QSizeF(0, 0), shadow ? 2 : 0);
}

} // namespace

QBProgressBar::QBProgressBar(QWidget* parent) : QWidget(parent)
{
    backgroundColor_ = QB::libraryColorNamed(QStringLiteral("ProgressBar"), this);
}

void QBProgressBar::setBackgroundColor(const QColor& color)
{
    usesDefaultBackground_ = !color.isValid();
    const QColor value = color.isValid() ? color : QB::libraryColorNamed(QStringLiteral("ProgressBar"), this);
    if (value == backgroundColor_)
        return;
    backgroundColor_ = value;
    update();
}

void QBProgressBar::setColor(const QColor& color)
{
    const QColor value = color.isValid() ? color : defaultColor();
    if (value == color_)
        return;
    color_ = value;
    update();
}

void QBProgressBar::setDrawsPercentages(bool drawsPercentages)
{
    if (drawsPercentages == drawsPercentages_)
        return;
    drawsPercentages_ = drawsPercentages;
    update();
}

void QBProgressBar::setProgress(double progress)
{
    if (std::abs(progress - progress_) < kEpsilon)
        return;
    progress_ = progress;
    update();
}

void QBProgressBar::setPlannedProgress(double plannedProgress)
{
    if (std::abs(plannedProgress - plannedProgress_) < kEpsilon)
        return;
    plannedProgress_ = plannedProgress;
    update();
}

void QBProgressBar::setExpectedProgress(double expectedProgress)
{
    if (std::abs(expectedProgress - expectedProgress_) < kEpsilon)
        return;
    expectedProgress_ = expectedProgress;
    updateExpectedProgressView();
}

void QBProgressBar::setRemainingPartTitle(const QString& title)
{
    if (title == remainingPartTitle_)
        return;
    remainingPartTitle_ = title;
    update();
}

void QBProgressBar::setExpectedProgressView(QWidget* view)
{
    expectedProgressView_ = view;
    updateExpectedProgressView();
}

void QBProgressBar::updateExpectedProgressView()
{
    if (expectedProgressView_ == nullptr)
        return;
    const double offset = std::round(expectedProgress_ * width());
    const int leading = std::isfinite(offset) ? int(std::clamp(offset, -1e6, 1e6)) : 0;
    // The marker is placed relative to the bar's left edge in the marker's parent.
    const QPoint barOrigin = expectedProgressView_->parentWidget() == parentWidget() ? pos() : QPoint(0, 0);
    expectedProgressView_->move(barOrigin.x() + leading, expectedProgressView_->y());
}

void QBProgressBar::drawInRect(QPainter* painter, const QRectF& bounds, const QPointF& patternOrigin) const
{
    if (painter == nullptr || bounds.isEmpty())
        return;
    painter->save();
    painter->translate(bounds.topLeft());
    const double W = bounds.width();
    const double H = bounds.height();
    const double p = roundedWidth(progress_, W);
    const unsigned progressCorners = p >= W ? QBRectCornerAll : kLeftCorners;
    const double q = roundedWidth(progress_ + plannedProgress_, W);
    const unsigned plannedCorners = (p < kEpsilon ? kLeftCorners : 0u) | (q >= W ? kRightCorners : 0u);

    const QPainterPath outline = QB::fillProgressGradientInRect(painter, QRectF(0, 0, W, H), QBRectCornerAll, backgroundColor_);
    if (p > 0) {
        QB::fillProgressGradientInRect(painter, QRectF(0, 0, p, H), progressCorners, color_);
        if (drawsPercentages_)
            drawLabel(painter, percentage(progress_), QRectF(2, 0, p - 4, H), Qt::white, true);
    }
    double drawnEnd = p;
    if (q > p) {
        const double start = p > 0 ? p - 1 : p;
        painter->save();
        painter->setOpacity(0.5);
        QB::fillProgressGradientInRect(painter, QRectF(start, 0, q - start, H), plannedCorners, color_);
        painter->restore();
        if (drawsPercentages_)
            drawLabel(painter, percentage(plannedProgress_), QRectF(start + 2, 0, q - start - 4, H), Qt::white, true);
        drawnEnd = q;
    } else if (q < p) {
        const QImage stripes = QB::libraryImageNamed(QStringLiteral("Stripes"));
        if (!stripes.isNull()) {
            painter->save();
            painter->setClipPath(outline, Qt::IntersectClip);
            painter->setBrushOrigin(patternOrigin - bounds.topLeft());
            const QBrush pattern(stripes);
            painter->fillRect(QRectF(q, 0, p - q, H), pattern);
            painter->fillRect(QRectF(q, 0, p - q, H), pattern);
            painter->restore();
        }
    }
    if (drawnEnd < W && !remainingPartTitle_.isEmpty())
        drawLabel(painter, remainingPartTitle_, QRectF(drawnEnd + 2, 0, W - drawnEnd - 4, H),
                  QB::libraryColorNamed(QStringLiteral("SecondaryText"), this), false);
    painter->restore();
}

void QBProgressBar::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawInRect(&painter, QRectF(rect()), QPointF(-mapTo(window(), QPoint(0, 0))));
}

void QBProgressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
    updateExpectedProgressView();
}

void QBProgressBar::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    updateExpectedProgressView();
}

void QBProgressBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && usesDefaultBackground_) {
        backgroundColor_ = QB::libraryColorNamed(QStringLiteral("ProgressBar"), this);
        update();
    }
}
