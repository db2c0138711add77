#pragma once

#include "controls/QBGradient.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QWidget>

#include <optional>

// The surface of panes, bars, headers and cards: a colour (or a pattern), a nine-part
// image or a gradient — setting one clears the others — and an optional inner shadow.
// It repaints only when a drawing property really changes, and on palette changes.
class QBBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit QBBackgroundView(QWidget* parent = nullptr);

    bool isVertical() const { return vertical_; }
    void setVertical(bool vertical);
    qint64 tag() const { return tag_; }
    void setTag(qint64 tag) { tag_ = tag; }

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // A colour that tiles an image; none clears the colour.
    QImage colorPatternImage() const { return pattern_; }
    void setColorPatternImage(const QImage& image);

    QImage image() const { return image_; }
    void setImage(const QImage& image);

    std::optional<QBGradient> gradient() const { return gradient_; }
    void setGradient(const std::optional<QBGradient>& gradient);
    QColor gradientStartColor() const { return gradient_ ? gradient_->startColor() : QColor(); }
    QColor gradientEndColor() const { return gradient_ ? gradient_->endColor() : QColor(); }
    void setGradientStartColor(const QColor& color);
    void setGradientEndColor(const QColor& color);

    qreal innerShadowRadius() const { return innerShadowRadius_; }
    void setInnerShadowRadius(qreal radius);

    // Top, left, bottom, right; setting does not repaint.
    QMarginsF capInsets() const { return capInsets_; }
    void setCapInsets(const QMarginsF& insets) { capInsets_ = insets; }
    // "%f %f %f %f" of top, left, bottom and right; setting takes exactly four
    // single-space-separated numbers, anything else changes nothing.
    QString capInsetsComponents() const;
    void setCapInsetsComponents(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Runs after construction and on every palette change (the appearance's colours).
    virtual void appearanceDidChange() {}

private:
    bool vertical_ = true;
    qint64 tag_ = 0;
    QColor color_;
    QImage pattern_;
    QImage image_;
    std::optional<QBGradient> gradient_;
    qreal innerShadowRadius_ = 0;
    QMarginsF capInsets_;
};
