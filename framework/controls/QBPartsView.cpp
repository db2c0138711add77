/*
 * Shows a list of parts as a bar, giving each part a segment in proportion to its ratio, and lets
 * a click run an action, open a popup editor or open a menu. Painting runs from paintEvent through
 * drawInPainter to drawBar, which takes its geometry from layout() and calls the drawing hooks
 * segment by segment. With caching on, drawBar fills an image that is reused until invalidateCache
 * or a resize drops it. Tool tips come from the same layout. The popup editor holds a second
 * QBPartsView, which setParts keeps on the same parts.
 */
#include "controls/QBPartsView.h"

#include "controls/QBGradient.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBPainterPathExtensions.h"
#include "controls/QBPart.h"
#include "controls/QBPopUpWindow.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBImageCanvas.h"
#include "foundation/QBPercentageFormatter.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "platform/QBRuntimeObject.h"
#include "store/QBDatabaseObject.h"
#include "window/QBViewController.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

#include <cmath>

namespace {
constexpr int MultiplyBlendMode = 1;
constexpr int NormalBlendMode = 0;
constexpr int SoftLightBlendMode = 8;

QFont defaultPartsFont()
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setBold(true);
    font.setStretch(QFont::Condensed);
    font.setPointSizeF(12);
    return font;
}

// Saves and restores around the line, so the blend mode and pen do not reach later drawing.
void strokeLine(QPainter* painter, const QPointF& from, const QPointF& to, const QColor& color, int blendMode)
{
    painter->save();
    painter->setCompositionMode(static_cast<QPainter::CompositionMode>(QBCompositionModeForBlendMode(blendMode)));
    painter->setPen(QPen(color, 1));
    painter->drawLine(from, to);
    painter->restore();
}
} // namespace

QBPartsView::QBPartsView(QWidget* parent) : QWidget(parent), font_(defaultPartsFont())
{
    setMouseTracking(false);
}

// The observation callbacks capture this, so they are dropped first. The popup window may still be
// around, so its closing block is taken away as well.
QBPartsView::~QBPartsView()
{
    observations_.clear();
    if (popupWindow_)
        popupWindow_->setClosingBlock(nullptr);
}

// Lists are compared by pointer, so passing the same parts again does nothing; changes inside a
// part arrive through the observations instead. The parts are kept as raw pointers and read on
// painting, so they must live until another list replaces them. Old observations go before the new
// list is stored, because observeParts only appends.
void QBPartsView::setParts(const QList<QBPart*>& parts)
{
    if (parts == parts_)
        return;
    observations_.clear();
    parts_ = parts;
    observeParts();
    invalidateCache();
    reloadToolTips();
    if (popupView_)
        popupView_->setParts(parts_);
    // The first part alone decides the database manager; an empty list, a null first part or an
    // object that is not a QBDatabaseObject gives null.
    QBRuntimeObject* first = parts_.isEmpty() || !parts_.first() ? nullptr : parts_.first()->observableObject();
    auto* stored = dynamic_cast<QBDatabaseObject*>(first);
    databaseManager_ = stored ? stored->databaseManager() : nullptr;
}

// Registers one callback for each pair of object and key path. Null parts and parts without an
// observable object are passed over, so changes in them do not trigger a repaint from here.
void QBPartsView::observeParts()
{
    const QStringList keyPaths = observedKeyPaths();
    for (QBPart* part : parts_) {
        QBRuntimeObject* object = part ? part->observableObject() : nullptr;
        if (!object)
            continue;
        for (const QString& keyPath : keyPaths)
            observations_.push_back(object->observe(keyPath, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                invalidateCache();
            }));
    }
}

void QBPartsView::setVertical(bool vertical)
{
    if (vertical == vertical_)
        return;
    vertical_ = vertical;
    invalidateCache();
}

void QBPartsView::setBordered(bool bordered)
{
    if (bordered == bordered_)
        return;
    bordered_ = bordered;
    invalidateCache();
}

void QBPartsView::setUsesCache(bool usesCache)
{
    if (usesCache == usesCache_)
        return;
    usesCache_ = usesCache;
    invalidateCache();
}

void QBPartsView::setPartsFont(const QFont& font)
{
    if (font == font_)
        return;
    font_ = font;
    invalidateCache();
}

// The pressed look is painted over the bar after the cached image, so a repaint is enough and the
// cache stays.
void QBPartsView::setClicked(bool clicked)
{
    if (clicked == clicked_)
        return;
    clicked_ = clicked;
    update();
}

// A null image is the sign for drawInPainter to render the bar again at the next paint.
void QBPartsView::invalidateCache()
{
    cache_ = QImage();
    update();
}

// MARK: - Hooks

QColor QBPartsView::borderColor() const
{
    const float level = QB::hasDarkAppearance(this) ? 0.2f : 0.8f;
    return QColor::fromRgbF(level, level, level, 1);
}

// Also used for the separators. Multiply can only darken what lies beneath, so vertical bars keep
// their segment colours showing through the lines.
int QBPartsView::borderBlendMode() const
{
    return vertical_ ? MultiplyBlendMode : NormalBlendMode;
}

// Called for the unfilled rest of the bar too, where the part is null. Without a border nothing is
// painted, and whatever is behind the view shows through.
void QBPartsView::drawBackgroundForPart(QPainter* painter, QBPart*, const QRectF& rect)
{
    if (!bordered_)
        return;
    const bool dark = QB::hasDarkAppearance(this);
    const float top = dark ? 0.4f : 1.0f;
    const float bottom = dark ? 0.35f : 0.95f;
    QPainterPath path;
    path.addRect(rect);
    QB::fillGradient(path, painter,
                     QBGradient(QColor::fromRgbF(top, top, top, 1), QColor::fromRgbF(bottom, bottom, bottom, 1)), true);
}

// An invalid colour makes drawPart leave a vertical segment with its background only.
QColor QBPartsView::colorForPart(QBPart*) const
{
    return {};
}

QImage QBPartsView::iconForPart(QBPart*) const
{
    return {};
}

// A null part or a missing ratio is formatted as zero.
QString QBPartsView::titleForPart(QBPart* part) const
{
    const std::optional<QBDecimal> ratio = part ? part->ratio() : std::nullopt;
    return QBPercentageFormatter::formatValue(ratio.value_or(QBDecimal::zero()), 2);
}

// Vertical bars show a part by colour alone; horizontal ones show its icon and title, inset by 3
// on both sides, with the icon height 6 less than the segment's.
void QBPartsView::drawPart(QPainter* painter, QBPart* part, const QRectF& rect)
{
    if (vertical_) {
        const QColor color = colorForPart(part);
        if (!color.isValid())
            return;
        QPainterPath path;
        path.addRect(rect);
        QB::fillGradient(path, painter, QBGradient::gradientWithColor(color), true);
        return;
    }
    const bool dark = QB::hasDarkAppearance(this);
    const QColor textColor = dark ? QColor(Qt::white) : QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1);
    const QColor shadowColor = dark ? QColor::fromRgbF(0, 0, 0, 0.3f) : QColor::fromRgbF(1, 1, 1, 0.8f);
    // The shadow sits one point below the text.
    QB::drawInRect(titleForPart(part), painter, rect.adjusted(3, 0, -3, 0), iconForPart(part),
                   QSizeF(0, rect.height() - 6), QMarginsF(0, 0, 3, 0), font_, textColor,
                   QBLineBreakMode::TruncatingTail, QBTextAlignment::Left, shadowColor, QSizeF(0, 1), 0);
}

// The two lines lie half a point either side of the boundary, so each 1-wide pen fills one row or
// column: for c = 40 the highlight covers 39 to 40 and the border colour 40 to 41.
void QBPartsView::drawSeparatorAtPoint(QPainter* painter, double c)
{
    const QRectF b = rect();
    QColor highlight = Qt::white;
    if (QB::hasDarkAppearance(this)) {
        highlight = borderColor();
        highlight.setAlphaF(0.1f);
    }
    if (vertical_) {
        strokeLine(painter, QPointF(b.left(), c - 0.5), QPointF(b.right(), c - 0.5), highlight, borderBlendMode());
        strokeLine(painter, QPointF(b.left(), c + 0.5), QPointF(b.right(), c + 0.5), borderColor(), borderBlendMode());
    } else {
        strokeLine(painter, QPointF(c - 0.5, b.top()), QPointF(c - 0.5, b.bottom()), highlight, borderBlendMode());
        strokeLine(painter, QPointF(c + 0.5, b.top()), QPointF(c + 0.5, b.bottom()), borderColor(), borderBlendMode());
    }
}

// A null string means no tool tip; reloadToolTips leaves such parts out.
QString QBPartsView::toolTipForPart(QBPart*) const
{
    return {};
}

QStringList QBPartsView::observedKeyPaths() const
{
    return {QStringLiteral("ratio")};
}

// The new view has no parent; openPopupEditor hands it to the popup window. It is a plain
// QBPartsView, so it draws with this class's own hooks.
QBPartsView* QBPartsView::createPopupView() const
{
    auto* view = new QBPartsView;
    view->resize(size());
    view->setBordered(bordered_);
    view->setPartsFont(font_);
    view->setParts(parts_);
    return view;
}

// MARK: - Geometry and drawing

QBPartsView::Layout QBPartsView::layout() const
{
    // Places the segments end to end along the bar. With a width of 200 and ratios 0.25 and 0.9,
    // the first takes 0 to 50, the second wants 180 but gets the 150 left, a separator falls at 50
    // and the total is 1.15.
    Layout result;
    const QRectF b = rect();
    const double length = vertical_ ? b.height() : b.width();
    const double minEdge = vertical_ ? b.top() : b.left();
    const double maxEdge = minEdge + length;
    double p = minEdge;
    bool drewPart = false;
    for (QBPart* part : parts_) {
        const std::optional<QBDecimal> ratio = part ? part->ratio() : std::nullopt;
        // Summed before the checks for room, so parts that no longer fit still count and drawBar
        // can tell that the total exceeds one.
        if (ratio && !ratio->isNaN())
            result.total += *ratio;
        if (!(p < maxEdge) || !ratio || ratio->isNaN())
            continue;
        // Rounding keeps boundaries on whole points. A ratio of 0.001 on a length of 200 rounds to
        // 0 and is skipped without a separator, as is a negative one.
        double segment = std::round(ratio->toDouble() * length);
        if (!std::isfinite(segment))
            continue;
        segment = std::min(segment, maxEdge - p); // limited to the room left
        if (segment <= 0)
            continue;
        const QRectF rect = vertical_ ? QRectF(b.x(), p, b.width(), segment) : QRectF(p, b.y(), segment, b.height());
        if (drewPart)
            result.separators.append(p);
        result.segments.append({part, rect});
        drewPart = true;
        p += segment;
    }
    // The room left over becomes a segment with a null part, set off by a separator only if a part
    // was placed before it.
    if (p < maxEdge) {
        const QRectF rest = vertical_ ? QRectF(b.x(), p, b.width(), maxEdge - p) : QRectF(p, b.y(), maxEdge - p, b.height());
        result.segments.append({nullptr, rest});
        if (drewPart)
            result.separators.append(p);
    }
    return result;
}

// Starts at the view itself and climbs the parents, so the nesting depth does not matter.
bool QBPartsView::isInsidePopUpWindow() const
{
    for (const QWidget* w = this; w; w = w->parentWidget())
        if (qobject_cast<const QBPopUpWindow*>(w))
            return true;
    return false;
}

void QBPartsView::drawBar(QPainter* painter, const QPainterPath& clipPath, const QPainterPath& borderPath)
{
    const QRectF b = rect();
    painter->save();
    if (!clipPath.isEmpty())
        painter->setClipPath(clipPath);
    const Layout geometry = layout();
    qsizetype separator = 0;
    // Each separator is painted after the segment it starts, because its two lines overlap both
    // neighbours and would otherwise be covered by the later background.
    for (const Segment& segment : geometry.segments) {
        drawBackgroundForPart(painter, segment.part, segment.rect);
        if (segment.part)
            drawPart(painter, segment.part, segment.rect);
        const double start = vertical_ ? segment.rect.top() : segment.rect.left();
        // Exact comparison works here because layout() stores the same value p as the separator
        // and as the segment's start.
        if (separator < geometry.separators.size() && geometry.separators[separator] == start)
            drawSeparatorAtPoint(painter, geometry.separators[separator++]);
    }
    // Rounding first keeps a tiny excess in the last digits, as from six sixths each rounded up,
    // from counting as more than one. A negative total or one above one fades the bar under a
    // white veil, if it has a border path, and shows the warning image.
    const QBDecimal total = geometry.total.decimalNumberByRoundingAccordingToBehavior(QBDecimalBehavior::plain(30));
    if (total.sign() < 0 || total > QBDecimal::one()) {
        if (!borderPath.isEmpty())
            painter->fillPath(borderPath, QColor::fromRgbF(1, 1, 1, 0.8f));
        QB::drawInMaxRect(QB::libraryImageNamed(QStringLiteral("Warning")), painter, b);
    }
    painter->restore();

    // The border comes after the restore, so the clip does not cut into its stroke. Inside a popup
    // window only a bottom line is drawn, whether or not the view is bordered.
    const QColor border = borderColor();
    if (isInsidePopUpWindow()) {
        strokeLine(painter, QPointF(b.x(), b.bottom() - 0.5), QPointF(b.right(), b.bottom() - 0.5), border,
                   borderBlendMode());
    } else if (bordered_) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setCompositionMode(static_cast<QPainter::CompositionMode>(QBCompositionModeForBlendMode(borderBlendMode())));
        painter->strokePath(borderPath, QPen(border, 1));
        painter->restore();
        if (vertical_) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            // The clip limits the soft light stroke to a strip 5 high, so only the upper edge gets
            // the highlight.
            painter->setClipRect(QRectF(b.x() + 1.5, b.y() + 0.5, b.width() - 3, 5));
            painter->setCompositionMode(static_cast<QPainter::CompositionMode>(QBCompositionModeForBlendMode(SoftLightBlendMode)));
            painter->strokePath(borderPath.translated(0, 1), QPen(Qt::white, 1));
            painter->restore();
        }
    }
}

void QBPartsView::drawInPainter(QPainter* painter)
{
    const QRectF b = rect();
    if (b.isEmpty())
        return;
    // Both paths stay empty without a border, which means no clipping and no pressed overlay.
    QPainterPath clipPath;
    QPainterPath borderPath;
    if (bordered_) {
        if (isInsidePopUpWindow()) {
            clipPath = QB::bezierPathWithRoundedRect(b, QBRectCornerTopLeft | QBRectCornerTopRight, QSizeF(4, 4));
            borderPath = clipPath;
        } else {
            // The border path is inset by half its pen width, so the stroke stays inside the view.
            // The clip sits between the stroke's outer edge and its middle, so the fill ends
            // underneath the border.
            borderPath = QB::bezierPathWithRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 4);
            clipPath = QB::bezierPathWithRoundedRect(b.adjusted(0.25, 0.25, -0.25, -0.25), 4);
        }
    }
    if (usesCache_) {
        // If the canvas gives no painter, the cache stays null and the next paint tries again.
        if (cache_.isNull()) {
            QBImageCanvas canvas(b.size());
            if (QPainter* imagePainter = canvas.painter()) {
                drawBar(imagePainter, clipPath, borderPath);
                cache_ = canvas.image();
            }
        }
        painter->save();
        // Dimming is applied when the image is drawn, not baked into it, so enabling or disabling
        // needs only a repaint.
        painter->setOpacity(isEnabled() ? 1 : (backgroundDimsWhenDisabled_ ? 0.5 : 1));
        painter->drawImage(b, cache_);
        painter->restore();
    } else {
        drawBar(painter, clipPath, borderPath);
    }
    if (clicked_ && isEnabled() && !borderPath.isEmpty())
        painter->fillPath(borderPath, QColor::fromRgbF(0, 0, 0, 0.2f));
}

void QBPartsView::paintEvent(QPaintEvent*)
{
    keepPopupWindowAligned();
    QPainter painter(this);
    drawInPainter(&painter);
}

void QBPartsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // drawImage would stretch an image of the old size to the new bounds.
    if (event->size() != event->oldSize())
        cache_ = QImage();
    reloadToolTips();
}

void QBPartsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours in the cached image depend on the light or dark appearance, so a palette change
    // has to render it again.
    if (event->type() == QEvent::PaletteChange)
        invalidateCache();
    else if (event->type() == QEvent::EnabledChange)
        update();
}

// MARK: - Tool tips

void QBPartsView::reloadToolTips()
{
    // Keeps just the segments that can show a tip: those with a part, at least 1 long and with a
    // text. The rest of the bar has a null part and drops out.
    toolTipSegments_.clear();
    for (const Segment& segment : layout().segments) {
        const double length = vertical_ ? segment.rect.height() : segment.rect.width();
        if (segment.part && length >= 1 && !toolTipForPart(segment.part).isNull())
            toolTipSegments_.append(segment);
    }
}

bool QBPartsView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (const Segment& segment : toolTipSegments_) {
            if (segment.rect.contains(help->pos())) {
                // The text is asked for again at this moment, so it reflects the part's present
                // state. The rectangle lets Qt hide the tip once the pointer leaves the segment.
                QToolTip::showText(help->globalPos(), toolTipForPart(segment.part), this, segment.rect.toAlignedRect());
                return true;
            }
        }
        // Ignoring the event lets Qt offer it to the parent widget, which may have a tip of its
        // own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// MARK: - Clicks

void QBPartsView::mousePressEvent(QMouseEvent* event)
{
    // Inside a popup window clicks are passed on, so the editor's copy of the bar cannot open
    // another editor. After that the first match wins: action, then popup editor, then menu.
    if (event->button() != Qt::LeftButton || !isEnabled() || isInsidePopUpWindow() ||
        !rect().contains(event->position().toPoint()))
        return QWidget::mousePressEvent(event);
    if (action_) {
        setClicked(true);
        return;
    }
    if (accessoryBlock_) {
        openPopupEditor();
        return;
    }
    if (QB::menu(this))
        QB::openMenu(this);
}

void QBPartsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !clicked_)
        return QWidget::mouseReleaseEvent(event);
    // The pressed state ends before the action runs. Releasing outside the view clears it without
    // running the action, so a press can be cancelled by dragging away.
    setClicked(false);
    if (rect().contains(event->position().toPoint()) && action_)
        action_(this);
}

void QBPartsView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!isEnabled()) {
        // Accepting the event keeps it from reaching the parent, whose menu would otherwise open.
        event->accept(); // no context menu while disabled
        return;
    }
    if (QMenu* menu = QB::menu(this)) {
        menu->popup(event->globalPos());
        return;
    }
    QWidget::contextMenuEvent(event);
}

void QBPartsView::openPopupEditor()
{
    // One editor at a time: while the window is set, further calls do nothing.
    if (popupWindow_)
        return;
    QBPartsView* view = createPopupView();
    popupView_ = view;
    auto* window = new QBPopUpWindow(view, [](QWidget* frame, const QRect&) {
        QPainter painter(frame);
        painter.setRenderHint(QPainter::Antialiasing);
        // The same greys as the lower end of the part background's gradient, so the frame
        // continues the bar's colour.
        const float level = QB::hasDarkAppearance(frame) ? 0.35f : 0.95f;
        painter.fillPath(QB::bezierPathWithRoundedRect(QRectF(frame->rect()), 4), QColor::fromRgbF(level, level, level, 1));
    });
    popupWindow_ = window;
    window->move(mapToGlobal(QPoint(0, 0)));
    // The window can outlive this view, so the closing block holds a weak pointer. Clearing both
    // members there allows the next click to open a new editor.
    QPointer<QBPartsView> weakSelf(this);
    window->showInParentWindow(this->window(), [weakSelf](QBPopUpWindow*) {
        if (weakSelf) {
            weakSelf->popupView_ = nullptr;
            weakSelf->popupWindow_ = nullptr;
        }
    });
    // Placed again so that the bar's corner is matched whatever showing the window did to its
    // position.
    window->move(mapToGlobal(QPoint(0, 0)));
    if (accessoryBlock_)
        window->setAccessoryViewController(accessoryBlock_(this), true);
}

// Runs on each paint, so it moves the window only when the top differs, and leaves its horizontal
// position alone.
void QBPartsView::keepPopupWindowAligned()
{
    if (!popupWindow_)
        return;
    // The editor's top edge stays at the bar's while it is open.
    const int top = mapToGlobal(QPoint(0, 0)).y();
    if (popupWindow_->y() != top)
        popupWindow_->move(popupWindow_->x(), top);
}
