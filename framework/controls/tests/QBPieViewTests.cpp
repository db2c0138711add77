/*
 * Checks a pie view's geometry, clicks, percentage badges, captions, caches and previews.
 * TableDataSource answers from plain vectors and logs the callbacks it receives; load() fills it,
 * sizes the view and reloads, after which the tests look at the resulting parts. Angles are in
 * radians, start at π on the left and grow clockwise on screen, so two halves are the upper one, π
 * to 2π, and the lower one, 2π to 3π. Most clicks go straight to the selection method, which
 * avoids the delay that real mouse clicks have.
 */
#include "controls/QBPieView.h"

#include "controls/QBPieViewDataSource.h"
#include "controls/QBPopover.h"
#include "foundation/QBImageCanvas.h"
#include "foundation/QBImageExtensions.h"
#include "window/QBViewController.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class TableDataSource : public QBPieViewDataSource {
public:
    std::vector<double> percentages;
    QStringList titles;
    std::vector<std::uint64_t> selections;
    std::vector<std::uint64_t> doubleClicks;
    bool answersPreview = false;

    std::uint64_t numberOfItemsInPieView(QBPieView*) override { return percentages.size(); }
    double percentageForItem(QBPieView*, std::uint64_t item) override { return percentages[item]; }
    QColor colorForItem(QBPieView*, std::uint64_t item) override
    {
        // Hues step by 37 and wrap at 360: item 9 has 333 and item 10 has 10. The two numbers
        // share no factor, so no hue repeats within 360 items.
        return QColor::fromHsv(int(item * 37 % 360), 200, 200);
    }
    QString titleForItem(QBPieView*, std::uint64_t item) override
    {
        // There may be fewer titles than items; the rest get a null string instead of reading past
        // the list.
        return item < std::uint64_t(titles.size()) ? titles[qsizetype(item)] : QString();
    }
    void didSelectItem(QBPieView*, std::uint64_t item) override { selections.push_back(item); }
    void doubleClickOnItem(QBPieView*, std::uint64_t item) override { doubleClicks.push_back(item); }
    std::unique_ptr<QBViewController> previewViewControllerForItem(QBPieView*, std::uint64_t) override
    {
        // Null stands for an item without a preview, which is the default here.
        return answersPreview ? std::make_unique<QBViewController>() : nullptr;
    }
};

class PieViewTest : public ::testing::Test {
protected:
    void SetUp() override { QBGraphicsSetImageScale(1); }
    void TearDown() override { QBGraphicsSetImageScale(0); }

    // The source is filled before reloadData() asks it for the items. Reloading makes new parts,
    // so a reference to a part from an earlier load must not be used afterwards.
    void load(std::vector<double> percentages, QStringList titles = {}, QSize size = QSize(400, 400))
    {
        source.percentages = std::move(percentages);
        source.titles = std::move(titles);
        view.resize(size);
        view.setDataSource(&source);
        view.reloadData();
    }

    // As y grows downwards, π/2 lies below the centre and -π/2 above it.
    QPointF pointAt(double angle, double distance) const
    {
        return view.pieCenter() + QPointF(distance * std::cos(angle), distance * std::sin(angle));
    }

    // Declared before the view, and so destroyed after it: the view keeps a plain pointer to its
    // source.
    TableDataSource source;
    QBPieView view;
};

// A share of 0.25 is a quarter turn, from π to 1.5π, and 0.5 adds another π. End angles aren't
// wrapped, so 2.5π stays as it is. Zero, negative and NaN shares get no slice, yet the next slice
// keeps its item number 4, which the callbacks rely on.
TEST_F(PieViewTest, SlicesStartAtPiAndKeepTheirItemNumbers)
{
    load({0.25, 0, -0.1, std::nan(""), 0.5});
    ASSERT_EQ(view.parts().size(), 2u);
    EXPECT_EQ(view.parts()[0]->index(), 0u);
    EXPECT_EQ(view.parts()[1]->index(), 4u);
    EXPECT_DOUBLE_EQ(view.parts()[0]->startAngle(), M_PI);
    EXPECT_DOUBLE_EQ(view.parts()[0]->endAngle(), 1.5 * M_PI);
    EXPECT_DOUBLE_EQ(view.parts()[1]->startAngle(), 1.5 * M_PI);
    EXPECT_DOUBLE_EQ(view.parts()[1]->endAngle(), 2.5 * M_PI);
}

TEST_F(PieViewTest, LayoutPlacesThePieAboveTheCaptionRows)
{
    load({0.5, 0.5}, {QStringLiteral("Food"), QStringLiteral("Rent")}, QSize(400, 300));
    // captions() is a list of rows: both titles fit side by side in one.
    ASSERT_EQ(view.captions().size(), 1);
    // h' = 300 − 26: radius floor(274 / 2 − 20), centre (200, 137).
    EXPECT_EQ(view.pieRadius(), 117);
    EXPECT_EQ(view.pieCenter(), QPointF(200, 137));
}

TEST_F(PieViewTest, CaptionFontShrinksThenRowsAreDropped)
{
    QStringList titles;
    std::vector<double> shares;
    for (int i = 0; i < 40; ++i) {
        titles << QStringLiteral("A rather long caption title %1").arg(i);
        shares.push_back(0.025);
    }
    load(shares, titles, QSize(300, 200));
    // floor(200 × 0.4 / 26) = 3 rows at most.
    EXPECT_LE(view.captions().size(), 3);
    EXPECT_LE(view.captionFont().pointSizeF(), 8);
    // The view keeps 24 free of its width, which leaves 276 for a caption at most.
    EXPECT_LE(view.captionWidth(), 300 - 24);
    // A title wider than the view is capped.
    load({1}, {QString(200, QLatin1Char('W'))}, QSize(300, 300));
    EXPECT_EQ(view.captionWidth(), 300 - 24);
}

// A direction computed from a point lies within one turn around zero, while slices run from π to
// 3π, so it has to be brought into that range first. Straight below is π/2, which becomes 2.5π and
// falls in the second slice; straight above is -π/2, which becomes 1.5π and falls in the first.
TEST_F(PieViewTest, HitTestUsesTheFullAngleRange)
{
    load({0.5, 0.5});
    const double r = view.pieRadius();
    // Level with the centre to its right: angle 2π, the start of the second slice.
    EXPECT_EQ(view.partAtPoint(view.pieCenter() + QPointF(r / 2, 0)), view.parts()[1].get());
    // Level to the left: π, the first slice.
    EXPECT_EQ(view.partAtPoint(view.pieCenter() - QPointF(r / 2, 0)), view.parts()[0].get());
    EXPECT_EQ(view.partAtPoint(pointAt(-M_PI / 2, r / 2)), view.parts()[0].get()); // above
    EXPECT_EQ(view.partAtPoint(pointAt(M_PI / 2, r / 2)), view.parts()[1].get()); // below
    EXPECT_EQ(view.partAtPoint(view.pieCenter()), nullptr); // the centre has no direction
    EXPECT_EQ(view.partAtPoint(pointAt(0.3, r + 5)), nullptr); // outside the disc
}

TEST_F(PieViewTest, SelectionTogglesAndReachesTheDataSource)
{
    load({0.5, 0.5});
    const QPointF onFirst = pointAt(1.25 * M_PI, view.pieRadius() / 2);
    view.updateSelectionWithClickedPoint(onFirst, false);
    ASSERT_EQ(view.selectedPart(), view.parts()[0].get());
    EXPECT_EQ(view.selectedPart()->offset(), 20);
    // The slice is now pulled out by 20, so the second click is placed 20 further out along the
    // same direction.
    view.updateSelectionWithClickedPoint(onFirst + QPointF(std::cos(1.25 * M_PI), std::sin(1.25 * M_PI)) * 20, false);
    EXPECT_EQ(view.selectedPart(), nullptr); // a second click deselects
    EXPECT_EQ(view.parts()[0]->offset(), 0);
    // A corner is outside the disc. The source hears of this click too, although nothing was
    // selected: three clicks give three calls, the last two with NotFound.
    view.updateSelectionWithClickedPoint(QPointF(1, 1), false);
    const std::vector<std::uint64_t> expected{0, QBPiePart::NotFound, QBPiePart::NotFound};
    EXPECT_EQ(source.selections, expected);
}

TEST_F(PieViewTest, NewPartsClearTheSelectionAndItsPullOut)
{
    load({0.5, 0.5});
    // A copy of the list shares ownership of the parts, so they outlive the call that replaces the
    // view's own list.
    const auto kept = view.parts();
    view.setSelectedPart(kept[1].get());
    // The selected slice is itself among the new parts, and still both selection and offset must
    // be reset; otherwise it would stay pulled out with nothing selected.
    view.setParts({kept[1]});
    EXPECT_EQ(view.selectedPart(), nullptr);
    EXPECT_EQ(kept[1]->offset(), 0);
}

TEST_F(PieViewTest, CaptionClicksActAsSliceClicks)
{
    load({0.5, 0.5}, {QStringLiteral("Food"), QStringLiteral("Rent")}, QSize(400, 300));
    // The single caption row takes the bottom 26 points. Columns are one caption width plus 32
    // apart, so 5 past the first step falls in the second caption and three steps reach an empty
    // fourth column.
    const double rowTop = 300 - 26;
    view.updateSelectionWithClickedPoint(QPointF(view.captionWidth() + 32 + 5, rowTop + 10), false);
    EXPECT_EQ(view.selectedPart(), view.parts()[1].get());
    view.updateSelectionWithClickedPoint(QPointF(3 * (view.captionWidth() + 32), rowTop + 10), false);
    EXPECT_EQ(view.selectedPart(), nullptr); // no caption in that column
}

// A single click waits to see whether it becomes a double click. The test selects the first slice
// directly and double-clicks the second, so a click that wasn't held back would show as a changed
// selection.
TEST_F(PieViewTest, DoubleClickGoesToTheDataSourceAndKeepsTheSelection)
{
    load({0.5, 0.5});
    view.show();
    const QPoint onFirst = pointAt(1.25 * M_PI, view.pieRadius() / 2).toPoint();
    const QPoint onSecond = pointAt(2.25 * M_PI, view.pieRadius() / 2).toPoint();
    view.updateSelectionWithClickedPoint(onFirst, false);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, onSecond);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, onSecond); // the release that ends the double click
    // Waits past the delay, so that a pending single click would have fired before the checks.
    QTest::qWait(QBPieView::SingleClickDelayMs + 100);
    EXPECT_EQ(source.doubleClicks, std::vector<std::uint64_t>{1});
    EXPECT_EQ(view.selectedPart(), view.parts()[0].get());
    // A lone click selects after the delay.
    QTest::mouseClick(&view, Qt::LeftButton, {}, onSecond);
    // Checked right after the click: the old selection must still hold while the delay runs.
    EXPECT_EQ(view.selectedPart(), view.parts()[0].get());
    (void)QTest::qWaitFor([&] { return view.selectedPart() == view.parts()[1].get(); }, 2000);
    EXPECT_EQ(view.selectedPart(), view.parts()[1].get());
}

TEST_F(PieViewTest, PercentageBadgesAboveOnePercentAndWholeDiscAtTheCentre)
{
    load({1});
    const QBPiePart& whole = *view.parts()[0];
    // A whole disc has no direction to move its badge in, so the displacement is zero and the
    // badge sits around the centre, its corner 21 to the left and 10 above.
    EXPECT_EQ(whole.percentageFrame().topLeft(), view.pieCenter() + QPointF(-21, -10));
    EXPECT_EQ(whole.displacement(), QPointF(0, 0));
    QBImageCanvas canvas(QSizeF(400, 400), 1);
    view.drawInPainter(canvas.painter());
    const QImage image = canvas.image();
    // This point is 10 inside the left edge, at angle π, where the full slice both begins and
    // ends; a gap at that seam would show here.
    EXPECT_GT(image.pixelColor(view.pieCenter().toPoint() - QPoint(view.pieRadius() - 10, 0)).alpha(), 200);

    load({0.995, 0.005});
    QBPiePart& tiny = *view.parts()[1];
    QBImageCanvas other(QSizeF(400, 400), 1);
    tiny.drawPercentageWithAlpha(other.painter(), 1);
    // Drawing a badge fills its cache, so a cache still empty after the call shows that nothing
    // was drawn.
    EXPECT_TRUE(tiny.percentageCache().isNull()); // no badge at 1 % or less
}

// Runs of small slices: no two shown badges touch, the largest slices keep the
// usual place, and a moved badge stays on its slice's middle inside the view.
TEST_F(PieViewTest, SmallSlicesBadgesNeverCoverEachOther)
{
    const std::vector<std::vector<double>> pies = {
        {0.49, 0.16, 0.1, 0.06, 0.05, 0.03, 0.03, 0.02, 0.02, 0.02, 0.01, 0.01},
        {0.5, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.3},
    };
    // The small size forces badges to move or disappear; the large one leaves more room.
    for (const QSize size : {QSize(400, 400), QSize(180, 160)})
        for (const std::vector<double>& shares : pies) {
            load(shares, {}, size);
            std::vector<const QBPiePart*> shown;
            for (const auto& part : view.parts()) {
                if (!part->hasPercentageBadge() || !part->showsPercentage())
                    continue;
                // Each badge is compared with those accepted before it, which covers each pair
                // once.
                for (const QBPiePart* other : shown)
                    EXPECT_FALSE(part->percentageFrame().intersects(other->percentageFrame()))
                        << part->index() << " covers " << other->index() << " at " << size.width();
                if (part->percentageShift() > 0)
                    EXPECT_TRUE(QRectF(view.rect()).contains(part->percentageFrame())) << part->index();
                shown.push_back(part.get());
            }
            EXPECT_EQ(view.parts()[0]->percentageShift(), 0);
            EXPECT_TRUE(view.parts()[0]->showsPercentage());
        }
    // Drawn badges are the shown ones only.
    load(pies[1], {}, QSize(180, 160));
    // The crowded pie in the small view must hide at least one badge, or the check below would
    // have nothing to test.
    const auto hidden = std::find_if(view.parts().begin(), view.parts().end(),
                                     [](const auto& part) { return !part->showsPercentage(); });
    ASSERT_NE(hidden, view.parts().end());
    QBImageCanvas canvas(QSizeF(180, 160), 1);
    (*hidden)->drawPercentageWithAlpha(canvas.painter(), 1);
    EXPECT_TRUE((*hidden)->percentageCache().isNull());
    // A pulled-out slice takes its badge along; the others stay put.
    QBPiePart* first = view.parts()[0].get();
    // Copied by value before the selection, since the frame follows the slice.
    const QPointF before = first->percentageFrame().topLeft();
    view.setSelectedPart(first);
    EXPECT_NE(first->percentageFrame().topLeft(), before);
}

// A limit lowers the caption size and brings the rows along; the view's own
// choice stays readable so that two views can share the smaller.
TEST_F(PieViewTest, CaptionSizeLimitLowersTheCaptions)
{
    load({0.5, 0.5}, {QStringLiteral("Left"), QStringLiteral("Right")}, QSize(400, 400));
    ASSERT_EQ(view.naturalCaptionPointSize(), 12);
    const double wide = view.captionWidth();
    int layouts = 0;
    // Counts layouts through the signal, which shows whether a call did any work even when the
    // font size ends up the same.
    QObject::connect(&view, &QBPieView::captionsDidLayOut, [&layouts] { ++layouts; });
    view.setCaptionPointSizeLimit(9);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(view.captionFont().pointSizeF(), 9);
    EXPECT_EQ(view.naturalCaptionPointSize(), 12);
    EXPECT_LT(view.captionWidth(), wide);
    view.setCaptionPointSizeLimit(9);
    EXPECT_EQ(layouts, 1) << "an unchanged limit lays nothing out";
    view.setCaptionPointSizeLimit(20); // above the view's own: no effect
    EXPECT_EQ(view.captionFont().pointSizeF(), 12);
    view.setCaptionPointSizeLimit(0);
    EXPECT_EQ(view.captionFont().pointSizeF(), 12);
}

TEST_F(PieViewTest, SliceCachesCoverTheirOwnBoxAndDrawTheSamePixels)
{
    std::vector<double> shares(50, 0.02);
    load(shares, {}, QSize(800, 600));
    // A pulled-out slice is included, because its cache and its place on screen have to agree
    // after the move.
    view.setSelectedPart(view.parts()[7].get());
    const auto render = [&] {
        QBImageCanvas canvas(QSizeF(800, 600), 1);
        view.drawInPainter(canvas.painter());
        return canvas.image();
    };
    // Must come first: drawing is what creates the caches measured below.
    const QImage cached = render();
    qint64 pixels = 0;
    for (const auto& part : view.parts())
        pixels += qint64(part->cache().width()) * part->cache().height();
    EXPECT_FALSE(view.parts().front()->cache().isNull());
    // The bound is 960,000 pixels. Fifty caches as large as the view would take 24,000,000.
    EXPECT_LE(pixels, 800 * 600 * 2); // not 50 views' worth
    view.setUsesCache(false);
    const QImage direct = render();
    int different = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const QRgb a = cached.pixel(x, y);
            const QRgb b = direct.pixel(x, y);
            // Compositing rounds edge pixels by a unit or two.
            const int delta = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            // Counts pixels in which a channel differs by more than 3. Fewer than 480 of the
            // 480,000 may do so, which leaves room for edges but not for a misplaced slice.
            different += delta > 3 ? 1 : 0;
        }
    EXPECT_LT(different, 800 * 600 / 1000);
}

TEST_F(PieViewTest, BadInputNeverBreaksTheView)
{
    // Shares far above 1 make slices overlap and angles huge. Nothing is asserted about the
    // picture; drawing and clicking only have to finish.
    load({5, 3, 1e300}); // overlapping slices
    QBImageCanvas canvas(QSizeF(400, 400), 1);
    view.drawInPainter(canvas.painter());
    view.updateSelectionWithClickedPoint(view.pieCenter() + QPointF(10, 10), false);
    load({}, {}, QSize(0, 0));
    EXPECT_TRUE(view.parts().empty());
    // The usual formula would give floor(0 / 2 − 20) = −20 for an empty view; the radius must stop
    // at 0.
    EXPECT_EQ(view.pieRadius(), 0);
    view.updateSelectionWithClickedPoint(QPointF(0, 0), false);
    EXPECT_EQ(view.selectedPart(), nullptr);
}

TEST_F(PieViewTest, SpaceTogglesThePreviewOfTheSelectedItem)
{
    load({0.5, 0.5});
    view.show();
    // Set before the first key press, so that the missing popover there is due to the empty
    // selection and not to a source without previews.
    source.answersPreview = true;
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(view.previewPopover(), nullptr); // nothing selected
    view.setSelectedPart(view.parts()[0].get());
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_NE(view.previewPopover(), nullptr);
    QTest::keyClick(&view, Qt::Key_Space);
    // The second press closes the popover, and previewPopover() has to be null again at once,
    // without waiting for events.
    EXPECT_EQ(view.previewPopover(), nullptr);
}

} // namespace
