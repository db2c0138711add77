/*
 * Shows shares as a pie with rows of captions below it, and turns clicks and the space bar into
 * selection, double-click calls and a preview popover. reloadData() builds parts from the data
 * source, setParts() swaps them in and updateUI() lays them out: captions first, then the pie in
 * the height left over. The caption rows and the selection point at parts owned by parts_, so both
 * have to be renewed when the parts change. Painting and hit tests rely on the stored layout; a
 * new size, font or set of parts needs updateUI(), a new selection just a repaint.
 */
#include "controls/QBPieView.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBPieViewDataSource.h"
#include "controls/QBPopover.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "window/QBViewController.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double MinimumCaptionFontSize = 8;

QFont defaultCaptionFont()
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPointSizeF(12);
    return font;
}
} // namespace

QBPieView::QBPieView(QWidget* parent) : QWidget(parent)
{
    // Needed for the space bar: the view takes the keyboard focus by click or Tab.
    setFocusPolicy(Qt::StrongFocus);
    singleClickTimer_.setSingleShot(true);
    singleClickTimer_.setInterval(SingleClickDelayMs);
    // A single click takes effect when this timer fires, which leaves time for a double click to
    // cancel it.
    connect(&singleClickTimer_, &QTimer::timeout, this,
            [this] { updateSelectionWithClickedPoint(pendingClickPoint_, false); });
    liveResizeTimer_.setSingleShot(true);
    liveResizeTimer_.setInterval(250);
    connect(&liveResizeTimer_, &QTimer::timeout, this, [this] {
        updateUI();
    });
}

QBPieView::~QBPieView()
{
    // The popover can outlive the view, so its block is taken away first.
    if (previewPopover_)
        previewPopover_->setBlock(nullptr);
}

void QBPieView::setDataSource(QBPieViewDataSource* dataSource)
{
    // Setting the same source again does not read it again; call reloadData() when its contents
    // have changed.
    if (dataSource == dataSource_)
        return;
    dataSource_ = dataSource;
    reloadData();
}

void QBPieView::reloadData()
{
    std::vector<std::shared_ptr<QBPiePart>> parts;
    const std::uint64_t count = dataSource_ ? dataSource_->numberOfItemsInPieView(this) : 0;
    // Slices start at the left and run clockwise. Shares 0.25 and 0.5 give [π, 1.5π), the upper
    // left quarter, and [1.5π, 2.5π). partAtPoint() depends on this start.
    double start = M_PI;
    for (std::uint64_t item = 0; item < count; ++item) {
        const double p = dataSource_->percentageForItem(this, item);
        // Shares of 0 or less, and those that are not numbers, have no slice.
        if (!(p > 0) || !std::isfinite(p))
            continue;
        auto part = std::make_shared<QBPiePart>();
        // The source's item number, not the place in parts_: shares 0.5, 0 and 0.5 make two parts
        // with indexes 0 and 2.
        part->setIndex(item);
        part->setStartAngle(start);
        // Shares are taken as they are, not scaled to add up to 1. A smaller sum leaves part of
        // the circle open, a larger one makes slices overlap.
        part->setEndAngle(start + 2 * M_PI * p);
        part->setPercentage(p);
        part->setColor(dataSource_->colorForItem(this, item));
        part->setTitle(dataSource_->titleForItem(this, item));
        start = part->endAngle();
        parts.push_back(std::move(part));
    }
    setParts(std::move(parts));
}

void QBPieView::setParts(std::vector<std::shared_ptr<QBPiePart>> parts)
{
    // Compares pointers, not contents, so newly made parts count as different even with equal
    // values.
    if (parts == parts_)
        return;
    // Cleared first: the selected part may leave with the old array, or come back in the new one.
    setSelectedPart(nullptr);
    parts_ = std::move(parts);
    for (const auto& part : parts_)
        part->setUsesCache(usesCache_);
    // Refills the caption rows, which until here still point at the old parts.
    updateUI();
}

// Moves the pull-out from the old part to the new one. The data source is not told here;
// updateSelectionWithClickedPoint() does that after a click.
void QBPieView::setSelectedPart(QBPiePart* part)
{
    if (part == selectedPart_)
        return;
    if (selectedPart_)
        selectedPart_->setOffset(0);
    selectedPart_ = part;
    if (selectedPart_)
        selectedPart_->setOffset(QBPiePart::SelectedOffset);
    update();
}

void QBPieView::setUsesCache(bool usesCache)
{
    if (usesCache == usesCache_)
        return;
    usesCache_ = usesCache;
    for (const auto& part : parts_)
        part->setUsesCache(usesCache);
    update();
}

// MARK: - Layout

void QBPieView::layoutCaptions(double w, double h)
{
    // Captions get at most 40 % of the height: a view twelve rows high allows floor(4.8) = 4 rows.
    const auto maxRows = static_cast<qsizetype>(std::max(0.0, std::floor(h * 0.4 / CaptionRowHeight)));
    hasCaptionFont_ = false;
    // Shrinks the font until the rows fit or the minimum is reached, which also ends the loop.
    // With caching the sizes tried are 12, 11, 10, 9 and 8; without it each pass takes off two
    // more, giving 10 and then 8.
    for (;;) {
        if (!hasCaptionFont_) {
            captionFont_ = defaultCaptionFont();
            hasCaptionFont_ = true;
        } else {
            captionFont_.setPointSizeF(std::max(MinimumCaptionFontSize, captionFont_.pointSizeF() - 1));
        }
        if (!usesCache_)
            captionFont_.setPointSizeF(std::max(MinimumCaptionFontSize, captionFont_.pointSizeF() - 2));
        fillCaptionRows(w);
        if (captions_.size() <= maxRows || captionFont_.pointSizeF() <= MinimumCaptionFontSize)
            break;
    }
    // Recorded before the limit applies, so it tells what size this view would use by itself.
    naturalCaptionPointSize_ = captionFont_.pointSizeF();
    // The limit can make the font smaller but not larger; 0 or less means no limit. The rows are
    // filled again because narrower titles may fit more to a row.
    if (captionPointSizeLimit_ > 0 && captionPointSizeLimit_ < naturalCaptionPointSize_) {
        captionFont_.setPointSizeF(captionPointSizeLimit_);
        fillCaptionRows(w);
    }
    // Rows that do not fit even now are dropped from the end, and their parts go without a
    // caption.
    while (captions_.size() > maxRows)
        captions_.removeLast();
}

void QBPieView::fillCaptionRows(double w)
{
    // All captions share the width of the widest title, so they line up in columns. The 24 is the
    // swatch of 20 and a gap of 4, and a view narrower than that gives width 0.
    captionWidth_ = 0;
    for (const auto& part : parts_)
        if (!part->title().isEmpty())
            captionWidth_ = std::max(captionWidth_, std::ceil(QB::singleLineSizeWithFont(part->title(), captionFont_).width()));
    captionWidth_ = std::max(0.0, std::min(captionWidth_, w - 24));

    captions_.clear();
    double rowWidth = 0;
    const double itemWidth = captionWidth_ + 24;
    for (const auto& part : parts_) {
        if (part->title().isEmpty())
            continue;
        // With w = 300 and items of 100, two take 208 and a third would need 316, so it starts a
        // new row. The first item opens a row even if it is too wide.
        if (captions_.isEmpty() || rowWidth + 8 + itemWidth > w) {
            captions_.append(QList<QBPiePart*>());
            rowWidth = 0;
        }
        captions_.last().append(part.get());
        rowWidth = rowWidth > 0 ? itemWidth + rowWidth + 8 : itemWidth;
    }
}

void QBPieView::setCaptionPointSizeLimit(double pointSize)
{
    // Besides saving work, this ends the cycle when a listener to captionsDidLayOut sets the same
    // limit again.
    if (pointSize == captionPointSizeLimit_)
        return;
    captionPointSizeLimit_ = pointSize;
    updateUI();
}

void QBPieView::updateUI()
{
    const QRectF bounds = rect();
    const double w = bounds.width();
    const double h = bounds.height();
    // Has to come first: the number of caption rows decides the height left for the pie.
    layoutCaptions(w, h);
    const double pieHeight = h - CaptionRowHeight * captions_.size();
    // The margin of 20 equals QBPiePart::SelectedOffset, so a pulled-out slice has room. A width
    // of 300 and a pie height of 340 give a radius of 130.
    pieRadius_ = std::max(0.0, std::floor(std::min(w, pieHeight) * 0.5 - 20));
    pieCenter_ = QPointF(std::round(bounds.x() + w * 0.5), std::round(bounds.y() + pieHeight * 0.5));
    // Thin diagonal slices have large boxes: past twice the view's pixels the rest draw directly,
    // so memory follows the view, not the count of slices.
    const double scale = QBGraphicsEffectiveImageScale();
    // In image pixels: a view of 300 by 400 at scale 2 may cache 2 * 120000 * 4 = 960000. The
    // lower bound of 1 keeps the budget above zero for an empty view.
    const double budget = 2 * std::max(1.0, w * h) * scale * scale;
    double cachedPixels = 0;
    for (const auto& part : parts_) {
        part->setPieBounds(bounds);
        part->setPieRadius(pieRadius_);
        part->setPieCenter(pieCenter_);
        // The setters above do not discard the image, which would otherwise show the old size and
        // place.
        part->dropSliceCache();
        const QRectF box = part->sliceBoundingRect();
        // Boxes over the budget are counted as well, so once it is passed all later parts draw
        // directly.
        cachedPixels += box.width() * box.height() * scale * scale;
        part->setCachesSlice(cachedPixels <= budget);
    }
    // Needs the new centre and radius in every part, as the badge frames are worked out from them.
    placePercentages();
    update();
    emit captionsDidLayOut();
}

void QBPieView::placePercentages()
{
    // Larger slices keep the usual place; a smaller one's badge that would cover a
    // placed one moves outwards along its middle, up to just past the rim, and is
    // left out when no place there is free (its share stays in its caption).
    std::vector<QBPiePart*> order;
    for (const auto& part : parts_) {
        part->setPercentageShift(0);
        part->setShowsPercentage(true);
        if (part->hasPercentageBadge())
            order.push_back(part.get());
    }
    // Stable, so that of two equal shares the earlier part is placed first at every layout.
    std::stable_sort(order.begin(), order.end(),
                     [](const QBPiePart* a, const QBPiePart* b) { return a->percentage() > b->percentage(); });
    constexpr double Gap = 2;
    constexpr double Step = 4;
    // A badge usually sits at 0.75 of the radius, so the furthest place is the radius plus 12. For
    // a radius of 130 the limit is 44.5 and the shifts tried are 0, 4 and so on up to 44.
    const double maxShift = 0.25 * pieRadius_ + 12;
    const QRectF bounds = rect();
    std::vector<QRectF> placed;
    for (QBPiePart* part : order) {
        // Placed as if not pulled out: the pull-out moves a badge with its slice.
        const double offset = part->offset();
        part->setOffset(0);
        bool free = false;
        for (double shift = 0; shift <= maxShift && !free; shift += Step) {
            part->setPercentageShift(shift);
            // Grown on one side of the comparison only, which keeps 2 points between neighbouring
            // badges.
            const QRectF frame = part->percentageFrame().adjusted(-Gap, -Gap, Gap, Gap);
            // A badge moved out stays in the view; one in its usual place is drawn as ever.
            free = (shift == 0 || bounds.contains(part->percentageFrame()))
                   && std::none_of(placed.begin(), placed.end(), [&](const QRectF& other) { return other.intersects(frame); });
        }
        if (free) {
            placed.push_back(part->percentageFrame());
        } else {
            part->setPercentageShift(0);
            part->setShowsPercentage(false);
        }
        // The selected part must get its pull-out back, or it would be drawn in its unselected
        // place.
        part->setOffset(offset);
    }
}

// MARK: - Drawing

void QBPieView::drawInPainter(QPainter* painter)
{
    // This faint disc shows through where the shares do not fill the circle, and stands in for the
    // whole pie during a live resize.
    if (pieRadius_ > 0) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgbF(0, 0, 0, 0.05f));
        painter->drawEllipse(pieCenter_, pieRadius_, pieRadius_);
        painter->restore();
    }
    if (inLiveResize())
        return;
    // The selected slice comes after the others so that none covers it. Badges wait until all
    // slices are drawn, since a neighbouring slice could otherwise hide one.
    for (const auto& part : parts_)
        if (part.get() != selectedPart_)
            part->drawWithAlpha(painter, 1);
    if (selectedPart_)
        selectedPart_->drawWithAlpha(painter, 1);
    for (const auto& part : parts_)
        if (part.get() != selectedPart_)
            part->drawPercentageWithAlpha(painter, 1);
    if (selectedPart_)
        selectedPart_->drawPercentageWithAlpha(painter, 1);
    drawCaptions(painter);
}

void QBPieView::drawCaptions(QPainter* painter)
{
    const QColor titleColor = QB::hasDarkAppearance(this) ? QColor(Qt::lightGray) : QColor(Qt::darkGray);
    // The same top edge as in partAtPoint(); the two must agree for clicks to reach the caption
    // under the mouse.
    double y = height() - CaptionRowHeight * captions_.size();
    painter->save();
    for (const auto& row : captions_) {
        double x = 0;
        for (QBPiePart* part : row) {
            // With a selection, the captions of all other parts fade.
            painter->setOpacity(!selectedPart_ || part == selectedPart_ ? 1 : 0.3);
            const QImage swatch = QB::progressGradientWithSize(QSizeF(20, 20), 15, part->color());
            painter->drawImage(QRectF(x, y + 3, 20, 20), swatch);
            x += 24;
            QB::drawInRect(part->title(), painter, QRectF(x, y, captionWidth_, CaptionRowHeight), captionFont_, titleColor,
                           QBTextAlignment::Left);
            // Together with the 24 above, one column advances by captionWidth_ + 32, the step
            // partAtPoint() divides by.
            x += captionWidth_ + 8;
        }
        y += CaptionRowHeight;
    }
    painter->restore();
}

void QBPieView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawInPainter(&painter);
}

void QBPieView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first real size has no usable old size and is not treated as a live resize.
    if (isVisible() && event->oldSize().isValid() && !event->oldSize().isEmpty())
        liveResizeTimer_.start(); // the layout is redone when the resizes stop
    // Also done at once, so that the disc and the hit tests follow the new size during the resize.
    updateUI();
}

void QBPieView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateUI();
}

// MARK: - Hit test and selection

QBPiePart* QBPieView::partAtPoint(const QPointF& point) const
{
    const double w = width();
    const double h = height();
    const double captionsTop = h - CaptionRowHeight * captions_.size();
    const QRectF captionRect(0, captionsTop, w, CaptionRowHeight * captions_.size());
    // Captions are tested before the pie, and a point beside the items of a row hits nothing.
    if (captionRect.contains(point) && !captions_.isEmpty()) {
        const auto row = static_cast<qsizetype>((point.y() - captionsTop) / CaptionRowHeight);
        if (row < 0 || row >= captions_.size())
            return nullptr;
        // With a caption width of 76 a column is 108 wide, so x = 230 gives column 2, which a row
        // of two items does not have. The gap to the right of an item counts as part of it.
        const auto column = static_cast<qsizetype>(point.x() / (captionWidth_ + 32));
        if (column < 0 || column >= captions_[row].size())
            return nullptr;
        return captions_[row][column];
    }
    const double dx = point.x() - pieCenter_.x();
    const double dy = point.y() - pieCenter_.y();
    const double dist = std::hypot(dx, dy);
    if (dist == 0)
        return nullptr; // no direction at the centre
    // atan2 answers (−π, π]; slices live in [π, 3π).
    double angle = std::atan2(dy, dx);
    // Straight above the centre atan2 gives -π/2, which becomes 1.5π; straight below, π/2 becomes
    // 2.5π.
    while (angle < M_PI)
        angle += 2 * M_PI;
    while (angle >= 3 * M_PI)
        angle -= 2 * M_PI;
    for (const auto& part : parts_) {
        // The end angle is excluded, so an edge shared by two slices belongs to the later one.
        // Distances are measured from the pie's centre: with radius 130 a slice pulled out by 20
        // answers from 20 to 150. Where slices overlap, the first in parts_ wins.
        if (part->startAngle() <= angle && angle < part->endAngle() && part->offset() <= dist &&
            dist <= part->offset() + pieRadius_)
            return part.get();
    }
    return nullptr;
}

void QBPieView::sendDidSelect()
{
    // NotFound tells the source that the selection has been cleared.
    if (dataSource_)
        dataSource_->didSelectItem(this, selectedPart_ ? selectedPart_->index() : QBPiePart::NotFound);
}

void QBPieView::updateSelectionWithClickedPoint(const QPointF& point, bool doubleClick)
{
    QBPiePart* hit = partAtPoint(point);
    // A double click on a part leaves the selection as it is. One that hits nothing goes on below
    // and clears the selection like a single click.
    if (doubleClick && hit) {
        if (dataSource_)
            dataSource_->doubleClickOnItem(this, hit->index());
        return;
    }
    // Clicking the selected part again deselects it, and so does clicking an empty place.
    setSelectedPart(hit == selectedPart_ ? nullptr : hit);
    sendDidSelect();
}

void QBPieView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void QBPieView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The pending single click is cancelled: a double click acts only as a double click.
    singleClickTimer_.stop();
    // Qt sends press, release, double click, release. The flag carries the double click over to
    // that last release, which acts on it.
    pendingDoubleClick_ = event->button() == Qt::LeftButton;
}

void QBPieView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Reads and resets the flag in one step, so the next release counts as a single click again.
    if (std::exchange(pendingDoubleClick_, false)) {
        updateSelectionWithClickedPoint(event->position(), true);
        return;
    }
    // The hit test runs when the timer fires, against the parts and layout of that moment.
    pendingClickPoint_ = event->position();
    singleClickTimer_.start();
}

void QBPieView::keyPressEvent(QKeyEvent* event)
{
    // The empty test comes first because keys such as the arrows carry no text, and at(0) needs a
    // character.
    if (!event->text().isEmpty() && event->text().at(0) == QLatin1Char(' ')) {
        togglePreviewPopover();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QBPieView::togglePreviewPopover()
{
    if (previewPopover_) {
        QBPopover* popover = previewPopover_;
        // Forgotten before closing, so the view already counts as having no preview while close()
        // runs.
        previewPopover_ = nullptr;
        popover->close();
        return;
    }
    if (!selectedPart_ || !dataSource_)
        return;
    std::unique_ptr<QBViewController> controller = dataSource_->previewViewControllerForItem(this, selectedPart_->index());
    // The data source may decline a preview for this item by returning no controller.
    if (!controller)
        return;
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(controller));
    previewPopover_ = popover;
    // The popover may close after the view is gone; the block then finds a null pointer and does
    // nothing.
    QPointer<QBPieView> weakSelf(this);
    // Anchored to the selected part's badge frame, which follows the pull-out and can be worked
    // out even when the badge is hidden.
    popover->showRelativeToRect(selectedPart_->percentageFrame().toAlignedRect(), this, QBPopover::MinYEdge,
                                [weakSelf](QBPopover*) {
                                    if (weakSelf)
                                        weakSelf->previewPopover_ = nullptr;
                                });
}
