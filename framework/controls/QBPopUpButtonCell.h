#pragma once

#include "foundation/QBStringDrawingExtensions.h"

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

// Title colours and shadow of the framework's pop-up buttons: one colour
// when enabled and one when disabled (no pressed colour). Copies share them.
class QBPopUpButtonCell {
public:
    QWidget* controlView() const { return controlView_; }
    void setControlView(QWidget* view) { controlView_ = view; }

    // None: the style's colour.
    QColor titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color) { titleColor_ = color; }
    QColor disabledTitleColor() const { return disabledTitleColor_; }
    void setDisabledTitleColor(const QColor& color) { disabledTitleColor_ = color; }
    const std::optional<QBTextShadow>& titleShadow() const { return titleShadow_; }
    void setTitleShadow(const std::optional<QBTextShadow>& shadow) { titleShadow_ = shadow; }
    QColor titleShadowColor() const { return titleShadow_ ? titleShadow_->color : QColor(); }
    void setTitleShadowColor(const QColor& color);
    // Stored with the vertical component negated and read back as stored.
    QSizeF titleShadowOffset() const { return titleShadow_ ? titleShadow_->offset : QSizeF(); }
    void setTitleShadowOffset(const QSizeF& offset);

    bool mouseInside() const;
    // Nothing set: the style draws the title itself.
    bool drawsOwnTitle() const { return titleColor_.isValid() || disabledTitleColor_.isValid() || titleShadow_; }
    QColor titleColorFor(bool enabled) const { return enabled ? titleColor_ : disabledTitleColor_; }
    void drawTitle(QPainter* painter, const QString& title, const QRectF& frame, const QFont& font,
                   const QColor& ownColor, bool enabled) const;

private:
    QWidget* controlView_ = nullptr;
    QColor titleColor_;
    QColor disabledTitleColor_;
    std::optional<QBTextShadow> titleShadow_;
};
