/*
 * Paints a widget's background from at most one stored fill, with an optional black shadow drawn
 * along the inside of the edges. Each fill setter that receives a real value empties the other
 * kinds before it schedules a repaint, so paintEvent has one source to draw. An empty value clears
 * just its own kind and leaves the rest as they were.
 */
#include "controls/QBBackgroundView.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBPainterPathExtensions.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

QBBackgroundView::QBBackgroundView(QWidget* parent) : QWidget(parent) {}

void QBBackgroundView::setVertical(bool vertical)
{
    if (vertical == vertical_)
        return;
    vertical_ = vertical;
    update();
}

void QBBackgroundView::setColor(const QColor& color)
{
    // While a pattern is set, color_ holds transparent, so an equal colour must still get through
    // here to remove the pattern.
    if (color == color_ && pattern_.isNull())
        return;
    color_ = color;
    pattern_ = QImage();
    if (color.isValid()) {
        image_ = QImage();
        gradient_.reset();
    }
    update();
}

void QBBackgroundView::setColorPatternImage(const QImage& image)
{
    if (image.isNull()) {
        setColor(QColor());
        return;
    }
    // Cache keys match for copies sharing the same pixels; an identical picture loaded separately
    // has another key and repaints.
    if (image.cacheKey() == pattern_.cacheKey())
        return;
    pattern_ = image;
    color_ = QColor(Qt::transparent); // a pattern colour is set
    image_ = QImage();
    gradient_.reset();
    update();
}

void QBBackgroundView::setImage(const QImage& image)
{
    if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull())
        return;
    image_ = image;
    if (!image.isNull()) {
        color_ = QColor();
        pattern_ = QImage();
        gradient_.reset();
    }
    update();
}

void QBBackgroundView::setGradient(const std::optional<QBGradient>& gradient)
{
    if (gradient == gradient_)
        return;
    gradient_ = gradient;
    if (gradient) {
        color_ = QColor();
        pattern_ = QImage();
        image_ = QImage();
    }
    update();
}

void QBBackgroundView::setGradientStartColor(const QColor& color)
{
    // Starts from the present gradient, or a default one, so the end colour survives. Passing the
    // result to setGradient also drops a colour, pattern or image.
    QBGradient changed = gradient_.value_or(QBGradient());
    changed.setStartColor(color);
    setGradient(changed);
}

void QBBackgroundView::setGradientEndColor(const QColor& color)
{
    QBGradient changed = gradient_.value_or(QBGradient());
    changed.setEndColor(color);
    setGradient(changed);
}

void QBBackgroundView::setInnerShadowRadius(qreal radius)
{
    if (std::abs(radius - innerShadowRadius_) < 0.000001)
        return;
    innerShadowRadius_ = radius;
    update();
}

QString QBBackgroundView::capInsetsComponents() const
{
    return QString::asprintf("%f %f %f %f", capInsets_.top(), capInsets_.left(), capInsets_.bottom(),
                             capInsets_.right());
}

void QBBackgroundView::setCapInsetsComponents(const QString& text)
{
    // Splitting keeps empty parts, so a double space gives five and the text is ignored. QMarginsF
    // takes left, top, right, bottom, hence the swapped indexes: "1 2 3 4" becomes QMarginsF(2, 1,
    // 4, 3).
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 4)
        return;
    // Each part's decimal value, 0 when it is not a number (in the C locale).
    capInsets_ = QMarginsF(parts.at(1).toDouble(), parts.at(0).toDouble(), parts.at(3).toDouble(),
                           parts.at(2).toDouble());
}

void QBBackgroundView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    // The pattern is tested before the colour because its transparent placeholder counts as valid
    // and would win, leaving the pattern undrawn.
    if (!pattern_.isNull())
        painter.fillRect(bounds, QBrush(pattern_));
    else if (color_.isValid())
        painter.fillRect(bounds, color_);
    else if (!image_.isNull())
        QB::stretchInRect(image_, &painter, bounds, capInsets_, 1);
    else if (gradient_)
        QB::fillGradient(QB::bezierPathWithRoundedRect(bounds, 0), &painter, *gradient_, vertical_);
    if (innerShadowRadius_ > 0)
        QB::fillInnerShadowWithColor(QB::bezierPathWithRoundedRect(bounds, 0), &painter, Qt::black, QSizeF(0, 0),
                                 innerShadowRadius_);
}

void QBBackgroundView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        appearanceDidChange();
        update();
    }
}
