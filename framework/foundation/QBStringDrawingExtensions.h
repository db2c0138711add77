#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// Measuring and drawing short texts for custom-drawn views. One point is one
// device-independent pixel: a 12-point font is 12 pixels high on a device whose
// pixel ratio is 1, whatever the device's logical DPI. Rectangles are in the
// painter's top-left coordinates; shadow offsets are y-down like everything else.

// When true, single-line drawing clips texts instead of truncating them.
inline const QString QBStringDrawingClipInsteadOfTruncate = QStringLiteral("QBStringDrawingClipInsteadOfTruncate");

enum class QBLineBreakMode {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

enum class QBTextAlignment {
    Left = 0,
    Right = 1,
    Center = 2,
    Justified = 3,
    Natural = 4,
};

struct QBTextShadow {
    QColor color;
    QSizeF offset;
    qreal blur = 0;
};

// A text with the attributes it is drawn with.
struct QBAttributedString {
    QString text;
    QFont font;
    QColor color;
    QBLineBreakMode lineBreakMode = QBLineBreakMode::WordWrapping;
    QBTextAlignment alignment = QBTextAlignment::Natural;
    std::optional<QBTextShadow> shadow; // only when a shadow colour was given
};

namespace QB {
// The text on one line, each side rounded up to a whole point.
QSizeF singleLineSizeWithFont(const QString& text, const QFont& font);

// The bounding box of the text laid out in lines from the top left within maxSize,
// the last visible line truncated, each side rounded up. A height of 0 or less sets no
// limit; a width of 0 or less gives an empty size.
QSizeF multiLinesSizeWithFont(const QString& text, const QFont& font, const QSizeF& maxSize);

QBAttributedString attributedStringWithFont(const QString& text, const QFont& font, const QColor& color,
                                            QBLineBreakMode lineBreakMode, QBTextAlignment alignment,
                                            const QColor& shadowColor = QColor(), const QSizeF& shadowOffset = {},
                                            qreal shadowBlur = 0);

// One line, vertically centred on whole points in the rectangle. Nothing is drawn for
// an empty text, nor for a text wider than a rectangle 16 points wide or less.
void drawInRect(const QString& text, QPainter* painter, const QRectF& rect, const QFont& font, const QColor& color,
                QBLineBreakMode lineBreakMode, QBTextAlignment alignment, const QColor& shadowColor = QColor(),
                const QSizeF& shadowOffset = {}, qreal shadowBlur = 0);

// One line, truncating the tail, without shadow.
void drawInRect(const QString& text, QPainter* painter, const QRectF& rect, const QFont& font, const QColor& color,
                QBTextAlignment alignment);

// An icon fitted into iconSize, then the text on one line. The left inset is the margin
// before the icon, the right one the gap between icon and text; top and bottom only
// limit the icon's height. An icon that does not fit is left out.
void drawInRect(const QString& text, QPainter* painter, const QRectF& rect, const QImage& icon, const QSizeF& iconSize,
                const QMarginsF& insets, const QFont& font, const QColor& color, QBLineBreakMode lineBreakMode,
                QBTextAlignment alignment, const QColor& shadowColor = QColor(), const QSizeF& shadowOffset = {},
                qreal shadowBlur = 0);

// Lines from the top left of the rectangle, the last visible line truncated.
void drawMultilinesInRect(const QString& text, QPainter* painter, const QRectF& rect, const QFont& font,
                          const QColor& color, QBLineBreakMode lineBreakMode, QBTextAlignment alignment,
                          const QColor& shadowColor = QColor(), const QSizeF& shadowOffset = {}, qreal shadowBlur = 0);

// Word wrapping, without shadow.
void drawMultilinesInRect(const QString& text, QPainter* painter, const QRectF& rect, const QFont& font,
                          const QColor& color, QBTextAlignment alignment);
} // namespace QB
