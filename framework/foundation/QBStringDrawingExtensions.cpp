/*
 * Measures and draws text, on one line or several, with truncation, a shadow or an icon beside it.
 * The drawing functions let visibleLines() cut the text into the lines that fit and hand them to
 * paintAttributed(), which paints the shadow first and the text over it. Lines are cut and sized
 * on a fixed 72 dpi device, while deviceFont() fits the font to the painter's own resolution, so
 * the two agree only as long as both helpers are used together.
 */
#include "foundation/QBStringDrawingExtensions.h"

#include "foundation/QBImageExtensions.h"
#include "platform/QBUserDefaults.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace {

// In a rectangle up to this wide, a single line that does not fit is not drawn at all, rather than
// truncated.
constexpr qreal kNarrowRectangleWidth = 16;

// Fonts are measured as if one point were one pixel: a device at 72 dots per inch.
const QPaintDevice* measuringDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 / 0.0254 is 2834.6, rounded to 2835 dots per metre, which Qt turns back into 72 dots
        // per inch.
        const int dotsPerMeter = qRound(72 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

QFontMetricsF measuringMetrics(const QFont& font)
{
    return QFontMetricsF(font, const_cast<QPaintDevice*>(measuringDevice()));
}

// The font whose pixel size on the painter's device equals its point size.
QFont deviceFont(const QFont& font, const QPainter* painter)
{
    QFont adjusted(font);
    const int dpi = painter->device() != nullptr ? painter->device()->logicalDpiY() : 72;
    // On a 96 dpi device 12 points become 9, and 9 points at 96 dpi are 12 pixels. A font set in
    // pixels has a point size of -1 and stays as it is.
    if (font.pointSizeF() > 0 && dpi > 0)
        adjusted.setPointSizeF(font.pointSizeF() * 72.0 / dpi);
    return adjusted;
}

qreal roundHalfAwayFromZero(qreal value)
{
    return std::round(value);
}

Qt::TextElideMode elideMode(QBLineBreakMode mode)
{
    switch (mode) {
    case QBLineBreakMode::TruncatingHead:
        return Qt::ElideLeft;
    case QBLineBreakMode::TruncatingMiddle:
        return Qt::ElideMiddle;
    case QBLineBreakMode::TruncatingTail:
        return Qt::ElideRight;
    // The wrapping modes and Clipping both end here; visibleLines() tells them apart again where
    // it matters.
    default:
        return Qt::ElideNone;
    }
}

bool wraps(QBLineBreakMode mode)
{
    return mode == QBLineBreakMode::WordWrapping || mode == QBLineBreakMode::CharWrapping;
}

Qt::Alignment horizontalAlignment(QBTextAlignment alignment)
{
    switch (alignment) {
    case QBTextAlignment::Right:
        return Qt::AlignRight;
    case QBTextAlignment::Center:
        return Qt::AlignHCenter;
    case QBTextAlignment::Natural:
        return Qt::AlignLeading;
    default:
        return Qt::AlignLeft;
    }
}

// QTextLayout breaks a line at a line separator, not at '\n'. "\r\n" becomes one separator, so the
// text can get shorter: offsets found in the result do not fit the raw text.
QString withLineSeparators(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// A range of the text as withLineSeparators() returns it, never of the raw text.
struct Line {
    int start = 0;
    int length = 0;
};

// At most maxLines lines: laying out a long text further would be wasted.
QList<Line> wrappedLines(const QString& text, const QFont& font, qreal width, QBLineBreakMode mode, qsizetype maxLines)
{
    // Laid out on the measuring device, so that the line breaks agree with the widths
    // measuringMetrics() gives.
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(measuringDevice()));
    QTextOption option;
    option.setWrapMode(mode == QBLineBreakMode::CharWrapping ? QTextOption::WrapAnywhere
                                                            : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<Line> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines; line = layout.createLine()) {
        // The line is broken only when its width is set; its start and length mean nothing before
        // that.
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

QList<Line> paragraphLines(const QString& text)
{
    QList<Line> lines;
    int start = 0;
    // Runs one past the last character to close the last paragraph too. "a", a separator and "b"
    // give {0, 1} and {2, 1}; an empty text gives one empty line.
    for (int index = 0; index <= text.size(); ++index) {
        if (index == text.size() || text.at(index) == QChar::LineSeparator) {
            lines.append({start, index - start});
            start = index + 1;
        }
    }
    return lines;
}

QString lineText(const QString& text, const Line& line)
{
    QString piece = text.mid(line.start, line.length);
    // A wrapped line's range takes in the space or separator it was broken at, which would widen
    // the line when measured and shift it when centred or right-aligned.
    while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace()))
        piece.chop(1);
    return piece;
}

// The lines shown in a box: wrapped or one per paragraph, as many as fit the height
// (at least one), each truncated by the mode; when truncateLastLine is set and text
// remains after the last visible line, that line shows the rest, truncated.
QStringList visibleLines(const QString& rawText, const QFont& font, const QSizeF& box, QBLineBreakMode mode,
                         bool truncateLastLine)
{
    const QString text = withLineSeparators(rawText);
    const QFontMetricsF metrics = measuringMetrics(font);
    // The small addition absorbs rounding errors: a height of 47.9999995 with lines of 16 still
    // counts as three lines, not two.
    const qsizetype fitting = qMax<qsizetype>(1, qFloor((box.height() + 0.000001) / metrics.height()));
    // One line more than fits tells whether text remains after the last visible one.
    const QList<Line> lines = wraps(mode) ? wrappedLines(text, font, box.width(), mode, fitting + 1)
                                          : paragraphLines(text);
    const qsizetype count = qMin(fitting, lines.size());
    const Qt::TextElideMode elide = elideMode(mode);

    QStringList shown;
    for (qsizetype index = 0; index < count; ++index) {
        const bool isLast = index == count - 1;
        if (isLast && truncateLastLine && count < lines.size()) {
            // The last visible line takes all the text from its start on, joined into one line.
            // With five lines where three fit, the third shows the third to fifth, truncated only
            // if they are too wide together.
            QString rest = text.mid(lines.at(index).start).simplified();
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            // The wrapping modes have no truncation of their own, so an ellipsis at the end marks
            // the missing text. Clipping keeps the rest whole, as paintAttributed() cuts it at the
            // rectangle.
            const Qt::TextElideMode lastElide = elide == Qt::ElideNone && mode != QBLineBreakMode::Clipping
                                                    ? Qt::ElideRight
                                                    : elide;
            shown.append(lastElide == Qt::ElideNone ? rest : metrics.elidedText(rest, lastElide, box.width()));
            continue;
        }
        const QString piece = lineText(text, lines.at(index));
        // A text that fits the width comes back from elidedText() unchanged.
        shown.append(elide == Qt::ElideNone ? piece : metrics.elidedText(piece, elide, box.width()));
    }
    return shown;
}

void paintLines(QPainter* painter, const QRectF& rect, const QStringList& lines, const QFont& font,
                const QColor& color, QBTextAlignment alignment)
{
    // The step from line to line is the height visibleLines() divided the box by, taken from the
    // unadjusted font. The lines are not checked against the bottom of the rectangle here.
    const qreal lineHeight = measuringMetrics(font).height();
    painter->setFont(deviceFont(font, painter));
    painter->setPen(color);
    const int flags = int(horizontalAlignment(alignment)) | Qt::AlignTop | Qt::TextSingleLine;
    qreal y = rect.y();
    for (const QString& line : lines) {
        painter->drawText(QRectF(rect.x(), y, rect.width(), lineHeight), flags, line);
        y += lineHeight;
    }
}

void paintShadow(QPainter* painter, const QRectF& rect, const QStringList& lines, const QBAttributedString& attributes)
{
    // The caller must have checked that there is a shadow; an empty optional may not be
    // dereferenced.
    const QBTextShadow& shadow = *attributes.shadow;
    const QRectF shifted = rect.translated(shadow.offset.width(), shadow.offset.height());
    // A sharp shadow is just the same lines painted once more, shifted and in the shadow's color,
    // with no image in between.
    if (shadow.blur <= 0) {
        paintLines(painter, shifted, lines, attributes.font, shadow.color, attributes.alignment);
        return;
    }
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    // Room for the blur to spread beyond the text: a blur of 2.5 is rounded up to 3 and gives 6 on
    // each side.
    const qreal margin = std::ceil(shadow.blur) * 2;
    const QRectF canvasRect = shifted.adjusted(-margin, -margin, margin, margin);
    // The image is sized in device pixels, so a canvas 100 wide at a ratio of 2 has 200 pixels.
    // Setting the ratio below lets the painting go on in logical units.
    QImage canvas(qCeil(canvasRect.width() * ratio), qCeil(canvasRect.height() * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    // An image that is empty or cannot be allocated is null: the shadow is left out and the text
    // is still painted.
    if (canvas.isNull())
        return;
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is blurred; an image should not be
        // read while a painter is still active on it.
        QPainter canvasPainter(&canvas);
        paintLines(&canvasPainter, QRectF(QPointF(margin, margin), rect.size()), lines, attributes.font, shadow.color,
                   attributes.alignment);
    }
    // The lines sit at (margin, margin) in the canvas and the canvas starts that far before the
    // shifted rectangle, so the shadow lands exactly on the offset asked for.
    painter->drawImage(canvasRect.topLeft(), QB::blurredImage(canvas, shadow.blur));
}

void paintAttributed(QPainter* painter, const QRectF& rect, const QStringList& lines,
                     const QBAttributedString& attributes)
{
    // The font, pen and clip set from here on are undone by restore(), so the caller's painter
    // keeps its own.
    painter->save();
    // Only this mode has lines that were left wider than the rectangle on purpose. A clip also
    // cuts the shadow, as it is set before the shadow is painted.
    if (attributes.lineBreakMode == QBLineBreakMode::Clipping)
        painter->setClipRect(rect, Qt::IntersectClip);
    if (attributes.shadow)
        paintShadow(painter, rect, lines, attributes);
    paintLines(painter, rect, lines, attributes.font, attributes.color, attributes.alignment);
    painter->restore();
}

// A few fonts sit too low in their line box and are lifted by whole points.
qreal baselineAdjustment(const QFont& font)
{
    // Without spaces, both spellings of the family compare alike. The weight is then added to form
    // the names tested below; a weight other than bold or medium adds nothing and so gets no
    // adjustment.
    QString name = font.family();
    name.remove(QLatin1Char(' '));
    if (name.compare(QLatin1String("HelveticaNeue"), Qt::CaseInsensitive) == 0) {
        // A stretch of 0 means that none was asked for, so it does not count as condensed.
        const bool condensed = font.stretch() > 0 && font.stretch() < QFont::Unstretched;
        if (font.weight() == QFont::Bold)
            name += condensed ? QStringLiteral("-CondensedBold") : QStringLiteral("-Bold");
        else if (font.weight() == QFont::Medium)
            name += QStringLiteral("-Medium");
    }
    // The bold cut is lifted at 12 points only, the two below at every size. Negative values move
    // the text up.
    if (name == QLatin1String("HelveticaNeue-Bold") && std::abs(font.pointSizeF() - 12) < 0.000001)
        return -2;
    if (name == QLatin1String("HelveticaNeue-Medium") || name == QLatin1String("HelveticaNeue-CondensedBold"))
        return -1;
    return 0;
}

bool clipsInsteadOfTruncating()
{
    return QBUserDefaults::standardUserDefaults()->boolForKey(QBStringDrawingClipInsteadOfTruncate);
}

} // namespace

namespace QB {
QSizeF singleLineSizeWithFont(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics = measuringMetrics(font);
    // Line breaks count as spaces, so the size is that of the whole text on one line. An empty
    // text has width 0 but still the height of a line.
    const QString line = withLineSeparators(text).replace(QChar::LineSeparator, QLatin1Char(' '));
    return QSizeF(std::ceil(metrics.horizontalAdvance(line)), std::ceil(metrics.height()));
}

QSizeF multiLinesSizeWithFont(const QString& text, const QFont& font, const QSizeF& maxSize)
{
    // Written as a negation so that a width that is not a number is turned away too.
    if (text.isEmpty() || !(maxSize.width() > 0))
        return QSizeF(0, 0);
    const QFontMetricsF metrics = measuringMetrics(font);
    // A height of 0 (or less) sets no limit: every line is measured.
    const QSizeF box(maxSize.width(), maxSize.height() > 0 ? maxSize.height() : qreal(std::numeric_limits<int>::max()));
    // The same line breaking and last-line truncation as drawMultilinesInRect() uses, so the
    // measured width counts the ellipsis as well.
    const QStringList lines = visibleLines(text, font, box, QBLineBreakMode::WordWrapping, true);
    qreal width = 0;
    for (const QString& line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    // Only the total height is rounded up, not each line: three lines of 14.4 give 43.2 and so 44,
    // not 45.
    return QSizeF(std::ceil(qMin(width, maxSize.width())), std::ceil(lines.size() * metrics.height()));
}

QBAttributedString attributedStringWithFont(const QString& text, const QFont& font, const QColor& color,
                                            QBLineBreakMode lineBreakMode, QBTextAlignment alignment,
                                            const QColor& shadowColor, const QSizeF& shadowOffset, qreal shadowBlur)
{
    QBAttributedString attributed{text, font, color, lineBreakMode, alignment, std::nullopt};
    // An invalid shadow color means no shadow; the offset and blur are then ignored.
    if (shadowColor.isValid())
        attributed.shadow = QBTextShadow{shadowColor, shadowOffset, shadowBlur};
    return attributed;
}

void drawInRect(const QString& text, QPainter* painter, const QRectF& rect, const QFont& font, const QColor& color,
                QBLineBreakMode lineBreakMode, QBTextAlignment alignment, const QColor& shadowColor,
                const QSizeF& shadowOffset, qreal shadowBlur)
{
    if (painter == nullptr || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    const QSizeF measured = singleLineSizeWithFont(text, font);
    // A text 20 wide draws nothing in a rectangle 16 wide, but is handled by the line break mode
    // in one 17 wide.
    if (measured.width() == 0 || (measured.width() > rect.width() && rect.width() <= kNarrowRectangleWidth))
        return;
    const qreal y = rect.y() + baselineAdjustment(font);
    // Must be settled before the lines are made: visibleLines() then leaves the line whole and
    // paintAttributed() sets the clip. Modes that do not truncate are not affected.
    if (clipsInsteadOfTruncating() && elideMode(lineBreakMode) != Qt::ElideNone)
        lineBreakMode = QBLineBreakMode::Clipping;
    const QBAttributedString attributed = attributedStringWithFont(text, font, color, lineBreakMode, alignment,
                                                                   shadowColor, shadowOffset, shadowBlur);
    const qreal height = qMin(rect.height(), measured.height());
    const QRectF box(rect.x(), roundHalfAwayFromZero(y + rect.height() / 2 - height / 2), rect.width(), height);
    // The box is about one line high, so the first line alone is drawn; false keeps the text after
    // it from being pulled in.
    paintAttributed(painter, box, visibleLines(text, font, box.size(), lineBreakMode, false), attributed);
}

void drawInRect(const QString& text, QPainter* painter, const QRectF& rect, const QFont& font, const QColor& color,
                QBTextAlignment alignment)
{
    drawInRect(text, painter, rect, font, color, QBLineBreakMode::TruncatingTail, alignment);
}

void drawInRect(const QString& text, QPainter* painter, const QRectF& rect, const QImage& icon, const QSizeF& iconSize,
                const QMarginsF& insets, const QFont& font, const QColor& color, QBLineBreakMode lineBreakMode,
                QBTextAlignment alignment, const QColor& shadowColor, const QSizeF& shadowOffset, qreal shadowBlur)
{
    auto drawTextIn = [&](const QRectF& textRect) {
        drawInRect(text, painter, textRect, font, color, lineBreakMode, alignment, shadowColor, shadowOffset,
                   shadowBlur);
    };
    if (icon.isNull()) {
        drawTextIn(rect);
        return;
    }
    const QSizeF drawnIcon = maxProportionalSizeForSize(icon, iconSize);
    // An icon that does not fit between the insets, even scaled down to iconSize, is dropped, and
    // the text gets the whole rectangle.
    if (drawnIcon.width() > rect.width() - insets.left() - insets.right()
        || drawnIcon.height() > rect.height() - insets.top() - insets.bottom()) {
        drawTextIn(rect);
        return;
    }
    const qreal room = rect.width() - drawnIcon.width() - insets.left() - insets.right();
    const qreal textWidth = singleLineSizeWithFont(text, font).width();
    qreal groupStart = rect.x();
    qreal shownTextWidth = room;
    // Icon, insets and text are aligned as one group. In a rectangle 200 wide, with an icon of 16
    // and insets of 4 and 6, the room is 174; a text of 100 makes a group of 126, which starts at
    // 37 when centred and at 74 when right-aligned. A text wider than the room fills it from the
    // left edge instead, and the line break mode applies.
    if (textWidth <= room) {
        shownTextWidth = textWidth;
        const qreal groupWidth = insets.left() + drawnIcon.width() + insets.right() + textWidth;
        if (alignment == QBTextAlignment::Right)
            groupStart = rect.right() - groupWidth;
        else if (alignment == QBTextAlignment::Center)
            groupStart = roundHalfAwayFromZero(rect.x() + (rect.width() - groupWidth) / 2);
    }
    const qreal iconX = groupStart + insets.left();
    // The icon is centred in the full height; the top and bottom insets count only in the test of
    // whether it fits.
    const qreal iconY = roundHalfAwayFromZero(rect.y() + rect.height() / 2 - drawnIcon.height() / 2);
    drawAtPoint(icon, painter, QPointF(iconX, iconY), drawnIcon);
    const qreal textX = iconX + drawnIcon.width() + insets.right();
    // If the room left is 0, or too narrow for a text that does not fit, the icon stands alone, as
    // drawInRect() then draws nothing.
    drawTextIn(QRectF(textX, rect.y(), shownTextWidth, rect.height()));
}

void drawMultilinesInRect(const QString& text, QPainter* painter, const QRectF& rect, const QFont& font,
                          const QColor& color, QBLineBreakMode lineBreakMode, QBTextAlignment alignment,
                          const QColor& shadowColor, const QSizeF& shadowOffset, qreal shadowBlur)
{
    if (painter == nullptr || text.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    const QBAttributedString attributed = attributedStringWithFont(text, font, color, lineBreakMode, alignment,
                                                                   shadowColor, shadowOffset, shadowBlur);
    // Unlike the single line, the lines start at the top of the rectangle, without centring or
    // baseline adjustment, and true lets the last visible one stand for all the text that remains.
    paintAttributed(painter, rect, visibleLines(text, font, rect.size(), lineBreakMode, true), attributed);
}

void drawMultilinesInRect(const QString& text, QPainter* painter, const QRectF& rect, const QFont& font,
                          const QColor& color, QBTextAlignment alignment)
{
    drawMultilinesInRect(text, painter, rect, font, color, QBLineBreakMode::WordWrapping, alignment);
}
} // namespace QB
