#pragma once

#include "foundation/QBStringDrawingExtensions.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QWidget;

// The settings and drawing of the framework's image-backed buttons: a
// nine-part background image around fixed caps, title colours for the
// normal, pressed and disabled states, a title shadow and content insets.
// Copies share the colours, shadow, image and handler.
class QBButtonCell {
public:
    using Block = std::function<void(QBButtonCell* cell)>;

    QBButtonCell() = default;
    virtual ~QBButtonCell() = default;
    QBButtonCell(const QBButtonCell&) = default;
    QBButtonCell& operator=(const QBButtonCell&) = default;

    // The control the cell draws and acts for.
    QWidget* controlView() const { return controlView_; }
    void setControlView(QWidget* view) { controlView_ = view; }

    // None: the title's own colour.
    QColor titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color) { titleColor_ = color; }
    QColor highlightedTitleColor() const { return highlightedTitleColor_; }
    void setHighlightedTitleColor(const QColor& color) { highlightedTitleColor_ = color; }
    QColor disabledTitleColor() const { return disabledTitleColor_; }
    void setDisabledTitleColor(const QColor& color) { disabledTitleColor_ = color; }

    const std::optional<QBTextShadow>& titleShadow() const { return titleShadow_; }
    void setTitleShadow(const std::optional<QBTextShadow>& shadow) { titleShadow_ = shadow; }
    QColor titleShadowColor() const { return titleShadow_ ? titleShadow_->color : QColor(); }
    void setTitleShadowColor(const QColor& color);
    // Stored with the vertical component negated and read back as stored.
    QSizeF titleShadowOffset() const { return titleShadow_ ? titleShadow_->offset : QSizeF(); }
    void setTitleShadowOffset(const QSizeF& offset);

    // None: the standard bezel.
    const QImage& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const QImage& image) { backgroundImage_ = image; }
    bool backgroundImageDimsWhenDisabled() const { return backgroundImageDimsWhenDisabled_; }
    void setBackgroundImageDimsWhenDisabled(bool dims) { backgroundImageDimsWhenDisabled_ = dims; }

    // Top, left, bottom, right in points.
    QMarginsF capInsets() const { return capInsets_; }
    void setCapInsets(const QMarginsF& insets) { capInsets_ = insets; }
    QMarginsF contentInsets() const { return contentInsets_; }
    void setContentInsets(const QMarginsF& insets) { contentInsets_ = insets; }
    // "%f %f %f %f" (top, left, bottom, right); setting takes exactly four
    // single-space-separated parts, anything else changes nothing.
    QString capInsetsComponents() const { return componentsOfInsets(capInsets_); }
    void setCapInsetsComponents(const QString& text) { insetsFromComponents(text, capInsets_); }
    QString contentInsetsComponents() const { return componentsOfInsets(contentInsets_); }
    void setContentInsetsComponents(const QString& text) { insetsFromComponents(text, contentInsets_); }

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }

    // The standard size with its height raised to the background image's.
    QSizeF cellSize(const QSizeF& standardSize) const;
    // The bounds inset by the content insets.
    QRectF drawingRectForBounds(const QRectF& bounds) const;
    // The pointer lies over the control.
    bool mouseInside() const;

    // The background image (darkened 0.1 while pressed, lightened 0.1 when
    // disabled and dimming) stretched around its caps; false without an image,
    // where the caller draws the standard bezel.
    virtual bool drawBezelWithFrame(QPainter* painter, const QRectF& frame, bool highlighted, bool enabled) const;
    // The colour the title is drawn in: none keeps the title's own colour.
    QColor titleColorFor(bool highlighted, bool enabled) const;
    // One line centred in the frame with the state's colour and the shadow.
    virtual QRectF drawTitle(QPainter* painter, const QString& title, const QRectF& frame, const QFont& font,
                             const QColor& ownColor, bool highlighted, bool enabled) const;

    // Pushes the control's "objectValue" and "state" binders, then runs the block.
    virtual void performAction();

    static QString componentsOfInsets(const QMarginsF& insets);
    static bool insetsFromComponents(const QString& text, QMarginsF& insets);

private:
    QWidget* controlView_ = nullptr;
    QColor titleColor_;
    QColor highlightedTitleColor_;
    QColor disabledTitleColor_;
    std::optional<QBTextShadow> titleShadow_;
    QImage backgroundImage_;
    bool backgroundImageDimsWhenDisabled_ = true;
    QMarginsF capInsets_;
    QMarginsF contentInsets_;
    Block block_;
};
