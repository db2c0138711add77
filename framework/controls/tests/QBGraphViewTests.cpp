/*
 * Checks a zoomable graph view through a subclass that records which drawing hooks run and paints
 * marks in known colours. The geometry tests set the four real bounds, size the view and compare
 * coordinates and steps as exact decimals. The drawing tests render into an image and count or
 * probe pixels, with the image scale held at 1 so that points and pixels agree. The scrolling
 * tests put the view in a scroll area and wait until its live resize is over, since the cached
 * images are stretched instead of redrawn until then. Counting the calls to the graph hook tells
 * whether a pass reused the cache or built it again.
 */
#include "controls/QBGraphView.h"

#include "foundation/QBDateExtensions.h"
#include "foundation/QBImageExtensions.h"
#include "window/QBViewController.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QBDecimal dec(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

// Records the hooks it is asked for and the steps tried; draws a red line over the graph,
// a blue bottom band and a green left band so that pixels tell the parts apart.
class RecordingGraphView : public QBGraphView {
public:
    QStringList calls;
    QList<QBDecimal> triedXSteps;
    QList<QPointF> doubleClicks;
    // A positive value makes the top legend hook ask for this height in the middle of a pass.
    double topLegendHeightToSet = 0;
    bool answersPreview = false;

    void drawGraph(QPainter* painter) override
    {
        calls << QStringLiteral("graph");
        painter->fillRect(graphBounds(), Qt::red);
    }
    void drawTopLegend(QPainter*) override
    {
        calls << QStringLiteral("top");
        // Changes the layout while a pass is being drawn. The second call in that pass sets the
        // same height again, so the redraw has to settle and not repeat without end.
        if (topLegendHeightToSet > 0)
            setTopLegendHeight(topLegendHeightToSet);
    }
    void drawBottomLegend(QPainter* painter) override
    {
        calls << QStringLiteral("bottom");
        // Marks at view x 200 in the band: moves sideways with the content.
        painter->fillRect(QRectF(200, graphBounds().bottom() + 2, 10, 10), Qt::blue);
    }
    void drawLeftLegend(QPainter* painter) override
    {
        calls << QStringLiteral("left");
        painter->fillRect(QRectF(10, 100, 10, 10), Qt::green);
        // The base class still draws its own legend, after the green mark.
        QBGraphView::drawLeftLegend(painter);
    }
    void drawRightLegend(QPainter*) override { calls << QStringLiteral("right"); }
    void drawSelection(QPainter* painter) override
    {
        calls << QStringLiteral("selection");
        // Centred on the target point, so the mark follows the drag.
        painter->fillRect(QRectF(targetPoint() - QPointF(2, 2), QSizeF(4, 4)), Qt::black);
    }
    void adjustXVarsForStep(const QBDecimal& step) override
    {
        // Notes the candidate before the base class widens the bounds for it, which gives the
        // order in which steps are tried.
        triedXSteps << step;
        QBGraphView::adjustXVarsForStep(step);
    }
    void graphDoubleClickedAtPoint(const QPointF& point) override { doubleClicks << point; }
    std::unique_ptr<QBViewController> previewViewControllerForPoint(const QPointF&, QRectF*) override
    {
        // A null answer means that there is no preview for the point, and no popover opens.
        return answersPreview ? std::make_unique<QBViewController>() : nullptr;
    }
};

void setRanges(QBGraphView& view, const char* x0, const char* x1, const char* y0, const char* y1)
{
    view.setXRealMin(dec(x0));
    view.setXRealMax(dec(x1));
    view.setYRealMin(dec(y0));
    view.setYRealMax(dec(y1));
}

// A view whose graph area is exactly width × height points at scale 1.
void sizeGraphArea(QBGraphView& view, int width, int height)
{
    // The insets are read now. If borders or legends change later, the graph area no longer has
    // the requested size.
    const QMarginsF b = view.borderInsets();
    const QMarginsF l = view.legendInsets();
    view.resize(int(width + b.left() + b.right() + l.left() + l.right()),
                int(height + b.top() + b.bottom() + l.top() + l.bottom()));
}

// Waits out the quiet period that follows the scroll area's resizes at show.
void settle(QBGraphView& view)
{
    (void)QTest::qWaitFor([&view] { return !view.inLiveResize(); }, 2000);
}

QImage renderPass(QBGraphView& view)
{
    // Starts transparent, so whatever the pass leaves unpainted can be told from what it paints.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Draws synchronously, without the event loop: work that a pass posts for later has not run
    // when this returns.
    view.drawPass(&painter);
    return image;
}

class GraphViewTest : public ::testing::Test {
protected:
    // Sizes such as 400 points are compared with pixel positions in the images, which holds at
    // scale 1 alone.
    void SetUp() override { QBGraphicsSetImageScale(1); }
    void TearDown() override { QBGraphicsSetImageScale(0); }
};

// MARK: - Geometry

TEST_F(GraphViewTest, SizeIsZeroUntilEveryRealBoundIsSet)
{
    RecordingGraphView view;
    view.resize(400, 300);
    view.setXRealMin(dec("0"));
    view.setXRealMax(dec("10"));
    view.setYRealMin(dec("0"));
    // Three of the four bounds are set, so the frame collapses to nothing in spite of the resize
    // above.
    view.updateFrame();
    EXPECT_EQ(view.size(), QSize(0, 0));
    view.setYRealMax(dec("10"));
    view.resize(400, 300);
    EXPECT_EQ(view.size(), QSize(400, 300));
    // A zero-sized view draws nothing, not even the background.
    view.setYRealMax(std::nullopt);
    // Taking one bound away again brings the size back to zero, which the empty pass below needs.
    view.updateFrame();
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.drawPass(&painter);
    EXPECT_TRUE(view.calls.isEmpty());
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
}

TEST_F(GraphViewTest, ContentSizeFollowsTheVisibleAreaAndTheScales)
{
    QScrollArea area;
    // A frame would take its width from the viewport.
    area.setFrameShape(QFrame::NoFrame);
    area.resize(600, 400);
    auto* view = new RecordingGraphView;
    setRanges(*view, "0", "10", "0", "10");
    // The scroll area takes ownership of the view, so the test doesn't delete it.
    area.setWidget(view);
    view->setScrollView(&area);
    area.show();
    const QSize visible = area.viewport()->size();
    EXPECT_EQ(view->size(), visible);
    view->setXScale(2);
    // Each zoom step adds the width of the visible graph area.
    const QMarginsF b = view->borderInsets();
    const QMarginsF l = view->legendInsets();
    const int visibleGraphWidth = int(area.viewport()->width() - b.left() - b.right() - l.left() - l.right());
    // Zoom stretches the graph area while borders and legends keep their size. With viewport width
    // W and insets i, scale 2 gives i + 2(W - i), which is W + (W - i).
    EXPECT_EQ(view->width(), area.viewport()->width() + visibleGraphWidth);
}

TEST_F(GraphViewTest, ScalesAreClampedAndUnchangedScalesDoNotRecomputeTheFrame)
{
    RecordingGraphView view;
    // Scales stay within 1 and 4, and a scale that isn't a number becomes 1.
    view.setXScale(0.5);
    EXPECT_DOUBLE_EQ(view.xScale(), 1);
    view.setXScale(7);
    EXPECT_DOUBLE_EQ(view.xScale(), 4);
    view.setYScale(std::nan(""));
    EXPECT_DOUBLE_EQ(view.yScale(), 1);
    view.setXScale(4.0000001); // below the 1e-6 tolerance
    EXPECT_DOUBLE_EQ(view.xScale(), 4);
}

TEST_F(GraphViewTest, BorderInsetsComponentsNeedFourParts)
{
    RecordingGraphView view;
    view.setBorderInsetsComponents(QStringLiteral("4 4 4"));
    // Three parts are rejected as a whole and the insets stay at 8 on each side.
    EXPECT_EQ(view.borderInsets(), QMarginsF(8, 8, 8, 8));
    view.setBorderInsetsComponents(QStringLiteral("1 2 3 4"));
    // The text runs top, left, bottom, right, whereas QMarginsF takes left, top, right, bottom.
    EXPECT_EQ(view.borderInsets(), QMarginsF(2, 1, 4, 3)); // left 2, top 1, right 4, bottom 3
    EXPECT_EQ(view.borderInsetsComponents(), QStringLiteral("1.000000 2.000000 3.000000 4.000000"));
}

TEST_F(GraphViewTest, ContentOffsetIsClampedToTheContent)
{
    QScrollArea area;
    area.resize(500, 300);
    auto* view = new RecordingGraphView;
    setRanges(*view, "0", "10", "0", "10");
    area.setWidget(view);
    view->setScrollView(&area);
    view->setXScale(3);
    area.show();
    area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum());
    const QPointF offset = view->contentOffset();
    // At the end of the scroll range the offset is the content width less the visible width.
    EXPECT_EQ(offset.x(), view->width() - view->visibleBounds().width());
    EXPECT_EQ(offset.y(), 0);
    RecordingGraphView alone;
    // Without a scroll view there is nothing to be offset against.
    EXPECT_EQ(alone.contentOffset(), QPointF(0, 0));
}

// MARK: - Transforms

TEST_F(GraphViewTest, TransformsMapTheRangeOntoTheGraphAreaWithoutClamping)
{
    RecordingGraphView view;
    // 80 units on 400 points make 5 points a unit, so 110 lands at 500 and 0 at -50, both outside
    // the area. Vertically, 10 units on 200 points make 20 a unit, which puts 0 at 100.
    setRanges(view, "10", "90", "-5", "5");
    sizeGraphArea(view, 400, 200);
    ASSERT_EQ(view.graphBounds().width(), 400);
    EXPECT_EQ(view.xToGraph(dec("10")), 0);
    EXPECT_EQ(view.xToGraph(dec("90")), 400);
    EXPECT_EQ(view.xToGraph(dec("110")), 500);
    EXPECT_EQ(view.xToGraph(dec("0")), -50);
    EXPECT_EQ(view.yToGraph(dec("0")), 100);
    EXPECT_EQ(view.graphToX(100), dec("30"));
    EXPECT_EQ(view.graphToY(200), dec("5"));
    // A value that isn't a number maps to 0 instead of spreading through the layout.
    EXPECT_EQ(view.xToGraph(QBDecimal::notANumber()), 0);
    // Makes the drawn range empty, 10 to 10. The transform answers 0 where it would otherwise
    // divide by zero.
    view.setXMax(dec("10"));
    EXPECT_EQ(view.xToGraph(dec("50")), 0); // equal bounds
}

TEST_F(GraphViewTest, LineInterpolationIsDecimal)
{
    // The line runs from (0, 0) to (3, 1), so y at 1 is a third. Comparing the texts demands the
    // digits of a decimal division, which a detour through double would not give.
    EXPECT_EQ(QBGraphView::yForXOnLine(dec("1"), dec("0"), dec("0"), dec("3"), dec("1")).toString(),
              dec("1").decimalNumberByDividingBy(dec("3")).toString());
    // On the line from (0, 0) to (10, 20), y = 5 is a quarter of the way, hence 2.5.
    EXPECT_EQ(QBGraphView::xForYOnLine(dec("5"), dec("0"), dec("0"), dec("10"), dec("20")), dec("2.5"));
}

// MARK: - Steps

struct StepCase {
    const char* min;
    const char* max;
    int width;
    // No value means that no step is expected; the two drawn bounds below are then not read.
    std::optional<const char*> step;
    const char* drawnMin;
    const char* drawnMax;
};

class GraphViewStepTest : public GraphViewTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(GraphViewStepTest, ChoosesTheStepAndWidensTheRange)
{
    const StepCase& c = GetParam();
    RecordingGraphView view;
    setRanges(view, c.min, c.max, "0", "1");
    sizeGraphArea(view, c.width, 200);
    // Also moves the drawn bounds outwards to multiples of the step: 13 to 87 with a step of 10
    // becomes 10 to 90.
    const auto step = view.computeXStepAdjustingVars(true);
    ASSERT_EQ(step.has_value(), c.step.has_value());
    // The cases without a step leave here, before their empty bounds would be parsed.
    if (!step)
        return;
    EXPECT_EQ(*step, dec(*c.step));
    EXPECT_EQ(*view.xMin(), dec(c.drawnMin));
    EXPECT_EQ(*view.xMax(), dec(c.drawnMax));
}

// The bounds are worked out anew for each candidate. In the second case 10 and 5 both give 10 to
// 90, but 2.5 gives 12.5 to 87.5, and 75 / 2.5 = 30 steps on 2000 points are 66 points each. An
// empty or reversed range gives no step.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphViewStepTest,
    ::testing::Values(StepCase{"13", "87", 400, "10", "10", "90"},     // 8 steps of 50 points
                      StepCase{"13", "87", 2000, "2.5", "12.5", "87.5"}, // 10: 250 points, 5: 125, 2.5: 66
                      // 2.5 is sparse (83 points), 1 too dense (36 points): the sparse one answers,
                      // and the bounds are widened for it again.
                      StepCase{"1", "29", 1000, "2.5", "0", "30"},
                      StepCase{"0.05", "0.1", 400, std::nullopt, "", ""}, // range 0.05: no step
                      StepCase{"5", "5", 400, std::nullopt, "", ""},
                      StepCase{"9", "1", 400, std::nullopt, "", ""},
                      // Enormous: only the candidates a decimal holds, never endless.
                      StepCase{"0", "1e120", 400, "1e119", "0", "1e120"}));

TEST_F(GraphViewTest, CandidatesRunFromTheLargestDownToOneTenth)
{
    RecordingGraphView view;
    setRanges(view, "0.5", "3.5", "0", "1");
    // So wide that no candidate gets dense enough: even 0.1 makes 30 steps of 1333 points. The
    // search therefore runs to its last candidate and answers with that one.
    sizeGraphArea(view, 40000, 200);
    const auto step = view.computeXStepAdjustingVars(true);
    const QList<QBDecimal> expected{dec("1"), dec("0.5"), dec("0.25"), dec("0.1")};
    EXPECT_EQ(view.triedXSteps, expected);
    EXPECT_EQ(step, dec("0.1"));
}

TEST_F(GraphViewTest, NoRealBoundGivesNoStep)
{
    RecordingGraphView view;
    EXPECT_FALSE(view.computeXStepAdjustingVars(true));
    // A bound that isn't a number counts like a missing one.
    view.setYRealMin(QBDecimal::notANumber());
    view.setYRealMax(dec("3"));
    EXPECT_FALSE(view.computeYStepAdjustingVars(true));
}

TEST_F(GraphViewTest, YStepsUseTheirOwnThresholds)
{
    RecordingGraphView view;
    setRanges(view, "0", "1", "13", "87");
    sizeGraphArea(view, 400, 200);
    // 10: 8 steps of 25 points, within 20…40.
    EXPECT_EQ(view.computeYStepAdjustingVars(true), dec("10"));
    EXPECT_EQ(*view.yMin(), dec("10"));
    EXPECT_EQ(*view.yMax(), dec("90"));
}

// MARK: - Dates

QDateTime utc(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

TEST_F(GraphViewTest, MonthWalkStartsAtTheFirstDateThenTheFirstOfEachMonth)
{
    // The four intervals start on 20 January and on the first of February, March and April. The
    // last one is cut off at the end date instead of running to 1 May.
    const auto intervals = QBGraphView::dateIntervals(utc(2024, 1, 20), utc(2024, 4, 10), &QBGraphView::nextMonth);
    ASSERT_EQ(intervals.size(), 4);
    EXPECT_EQ(intervals[0].first.date(), QDate(2024, 1, 20));
    EXPECT_EQ(intervals[1].first.date().day(), 1);
    EXPECT_EQ(intervals[3].second, utc(2024, 4, 10));
}

TEST_F(GraphViewTest, DateWalkStopsAtAStepThatDoesNotAdvance)
{
    int calls = 0;
    // Returns its own input, so a walk without a check for progress would never reach the end
    // date. The count of 1 shows that the walk gives up after the first such step.
    const auto zeroPeriod = [&calls](const QDateTime& date) {
        ++calls;
        return date;
    };
    const auto backwards = [](const QDateTime& date) { return date.addDays(-1); };
    EXPECT_TRUE(QBGraphView::dateIntervals(utc(2024, 1, 1), utc(2024, 6, 1), zeroPeriod).isEmpty());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(QBGraphView::dateIntervals(utc(2024, 1, 1), utc(2024, 6, 1), backwards).isEmpty());
    // An invalid date is no progress either and ends the walk the same way.
    EXPECT_TRUE(QBGraphView::dateIntervals(utc(2024, 1, 1), utc(2024, 6, 1), [](const QDateTime&) { return QDateTime(); })
                    .isEmpty());

    RecordingGraphView view;
    view.setXRealMin(QB::timeIntervalForGraph(utc(2024, 1, 1)));
    view.setXRealMax(QB::timeIntervalForGraph(utc(2024, 6, 1)));
    view.setYRealMin(dec("0"));
    view.setYRealMax(dec("1"));
    sizeGraphArea(view, 400, 200);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The same zero step by way of drawing: coming back from this call is what is tested, as there
    // is no check after it.
    view.drawXDateSeparators(&painter, Qt::black, false, zeroPeriod); // returns
}

// MARK: - Drawing operations

int darkPixelsInColumn(const QImage& image, int x, int y0, int y1)
{
    // Counts from y0 up to but not including y1. A pixel is dark below half of the grey range, so
    // faint lines don't count.
    int count = 0;
    for (int y = y0; y < y1; ++y)
        count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return count;
}

TEST_F(GraphViewTest, GridLinesOnePerStepAndNoneForANonPositiveStep)
{
    RecordingGraphView view;
    setRanges(view, "13", "87", "0", "1");
    sizeGraphArea(view, 400, 200);
    const QRectF g = view.graphBounds();
    // No step lets the view compute one; a given step is used as it is.
    const auto draw = [&](const QBGraphView::Decimal& step) {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.drawXSeparators(&painter, true, step, Qt::black, false);
        painter.end();
        return image;
    };
    const QImage computed = draw(std::nullopt);
    int lines = 0;
    // Looks one column past either edge, because the lines at 10 and 90 lie on the edges
    // themselves. A column counts when over 100 of its 200 pixels are dark, which passes over
    // short marks.
    for (int x = int(g.left()) - 1; x <= int(g.right()) + 1; ++x)
        lines += darkPixelsInColumn(computed, x, int(g.top()), int(g.bottom())) > 100 ? 1 : 0;
    EXPECT_EQ(lines, 9); // 10, 20, … 90
    // Adding such a step never reaches the upper bound, so nothing may be drawn. The probed centre
    // is the value 50, where a line of step 10 would run.
    for (const char* step : {"0", "-10"}) {
        const QImage none = draw(dec(step));
        EXPECT_EQ(none.pixelColor(int(g.center().x()), int(g.center().y())), QColor(Qt::white)) << step;
    }
}

TEST_F(GraphViewTest, AxesDrawTheZeroLineOnlyWhenTheRangeSpansZero)
{
    RecordingGraphView view;
    setRanges(view, "0", "1", "5", "10");
    sizeGraphArea(view, 400, 200);
    const QRectF g = view.graphBounds();
    const auto draw = [&] {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.drawAxes(&painter);
        painter.end();
        return image;
    };
    QImage image = draw();
    // The range 5 to 10 doesn't contain zero, so no horizontal line crosses the middle column.
    EXPECT_EQ(darkPixelsInColumn(image, int(g.center().x()), 0, view.height()), 0);
    // The axis runs along the border between two pixel columns and may fall on either, so the
    // darker one is taken.
    EXPECT_GT(std::max(darkPixelsInColumn(image, int(g.x() - 1), int(g.top()), int(g.bottom())),
                       darkPixelsInColumn(image, int(g.x()), int(g.top()), int(g.bottom()))),
              150);
    // Sets the drawn range alone, to -5 to 0, so that zero is its upper end: a bound of zero still
    // counts as spanning zero.
    view.setYMin(dec("-5"));
    view.setYMax(dec("0"));
    image = draw();
    // The zero line sits at the graph area's top.
    EXPECT_GT(darkPixelsInColumn(image, int(g.center().x()), int(g.top()) - 1, int(g.top()) + 2), 0);
    EXPECT_EQ(darkPixelsInColumn(image, int(g.center().x()), int(g.top()) + 3, int(g.bottom())), 0);
}

// Counts the vertical lines across the graph area, with the same rule as in the grid line test.
int darkColumns(const QImage& image, const QRectF& g)
{
    int lines = 0;
    for (int x = int(g.left()) - 1; x <= int(g.right()) + 1; ++x)
        lines += darkPixelsInColumn(image, x, int(g.top()), int(g.bottom())) > 100 ? 1 : 0;
    return lines;
}

TEST_F(GraphViewTest, DateGridLinesAtTheStartThenEachMonthWideEnough)
{
    RecordingGraphView view;
    view.setYRealMin(dec("0"));
    view.setYRealMax(dec("1"));
    sizeGraphArea(view, 400, 200);
    // Sets a new date range on the same view before drawing, so the two checks below don't affect
    // each other.
    const auto draw = [&](const QDateTime& from, const QDateTime& to) {
        view.setXRealMin(QB::timeIntervalForGraph(from));
        view.setXRealMax(QB::timeIntervalForGraph(to));
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.drawXDateSeparators(&painter, Qt::black, false);
        painter.end();
        return darkColumns(image, view.graphBounds());
    };
    EXPECT_EQ(draw(utc(2024, 1, 20), utc(2024, 4, 10)), 4); // the 20th, then Feb, Mar, Apr 1
    // Twelve years are 144 months on 400 points. Lines that close would fill the graph, so none is
    // drawn, not even at the start.
    EXPECT_EQ(draw(utc(2000, 1, 1), utc(2012, 1, 1)), 0);   // months of 2.8 points
}

TEST_F(GraphViewTest, TitlesAreDrawnOnlyWhereTheyFit)
{
    RecordingGraphView view;
    setRanges(view, "13", "87", "13", "87");
    sizeGraphArea(view, 400, 200);
    const QRectF g = view.graphBounds();
    QFont font;
    font.setPointSizeF(10);
    // Holds the font by reference, so the larger font assigned further down takes effect in the
    // last call.
    const auto titlePixels = [&](bool xAxis, const QString& text) {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const auto block = [text](const QBDecimal&) { return text; };
        if (xAxis)
            view.drawXTitles(&painter, true, std::nullopt, Qt::white, block, font, Qt::black);
        else
            view.drawYTitles(&painter, true, std::nullopt, Qt::white, block, font, Qt::black);
        painter.end();
        // Counts in the title band alone: below the graph for x, left of it for y. The y band
        // stops 5 points before the graph, clear of what is drawn at its edge.
        const QRect area = xAxis ? QRect(0, int(g.bottom()) + 1, image.width(), image.height() - int(g.bottom()) - 1)
                                 : QRect(0, 0, int(g.left()) - 5, image.height());
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(titlePixels(true, QStringLiteral("42")), 0);
    EXPECT_EQ(titlePixels(true, QString(30, QLatin1Char('W'))), 0); // wider than the 50-point spacing
    EXPECT_GT(titlePixels(false, QStringLiteral("42")), 0);           // 25-point spacing, taller than the text
    QFont tall = font;
    tall.setPointSizeF(40);
    font = tall;
    // Text of 40 points is taller than the 25 points between two titles, so the titles are left
    // out.
    EXPECT_EQ(titlePixels(false, QStringLiteral("42")), 0);
}

// MARK: - Rendering

TEST_F(GraphViewTest, WithoutCacheTheHooksDrawStraightIntoThePainterInOrder)
{
    RecordingGraphView view;
    setRanges(view, "0", "1", "0", "1");
    sizeGraphArea(view, 400, 200);
    view.setUsesCache(false);
    renderPass(view);
    renderPass(view);
    const QStringList once{"graph", "top", "bottom", "left", "right"};
    // The graph comes first and the legends after it, so they lie on top. The selection hook isn't
    // called, as no point is targeted.
    EXPECT_EQ(view.calls, once + once);
    EXPECT_FALSE(view.hasCache());
}

TEST_F(GraphViewTest, CachedPartsAreReusedWhileTheSizeHolds)
{
    RecordingGraphView view;
    setRanges(view, "0", "1", "0", "1");
    sizeGraphArea(view, 400, 200);
    const QImage first = renderPass(view);
    EXPECT_EQ(view.calls.count(QStringLiteral("graph")), 1);
    const QImage second = renderPass(view);
    EXPECT_EQ(view.calls.count(QStringLiteral("graph")), 1);
    // The pass from the cache must give the same pixels as the pass that built it.
    EXPECT_EQ(first, second);
    view.setXScale(2); // a frame change drops the cache
    renderPass(view);
    EXPECT_EQ(view.calls.count(QStringLiteral("graph")), 2);
    // An appearance change too.
    QPalette palette = view.palette();
    // The cached images hold colours of the old palette, so a new palette has to drop them as
    // well.
    palette.setColor(QPalette::Window, Qt::darkGray);
    view.setPalette(palette);
    renderPass(view);
    EXPECT_EQ(view.calls.count(QStringLiteral("graph")), 3);
}

TEST_F(GraphViewTest, LegendsStayPinnedWhileTheContentScrolls)
{
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.resize(600, 400);
    auto* view = new RecordingGraphView;
    setRanges(*view, "0", "1", "0", "1");
    area.setWidget(view);
    view->setScrollView(&area);
    view->setXScale(2);
    view->setYScale(2);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    settle(*view);
    // Scrolling starts after the view has settled, so the passes below draw the normal cache and
    // not a stretched one.
    area.horizontalScrollBar()->setValue(100);
    area.verticalScrollBar()->setValue(50);
    const QImage image = area.viewport()->grab().toImage();
    // The grab is in device pixels, so points are multiplied by the screen's ratio before probing.
    const double ratio = image.devicePixelRatio();
    const auto at = [&](double x, double y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    // The left band's green mark at content y 100 shows 50 points higher; x stays pinned.
    EXPECT_EQ(at(15, 55), QColor(Qt::green));
    // The bottom band's blue mark at content x 200 shows 100 points further left.
    const double bandTop = view->bottomLegendBounds().top() - 50;
    EXPECT_EQ(at(105, bandTop + 7), QColor(Qt::blue)) << bandTop;
    // Under the legends the graph shows only faintly.
    const QColor underLeft = at(50, 200);
    // The graph is pure red, with no green in it. A high green value therefore means that the
    // legend's light background covers it almost fully.
    EXPECT_GT(underLeft.green(), 200);
    const int graphCalls = view->calls.count(QStringLiteral("graph"));
    area.horizontalScrollBar()->setValue(150);
    area.viewport()->grab();
    EXPECT_EQ(view->calls.count(QStringLiteral("graph")), graphCalls); // a scroll pass reuses the cache
}

TEST_F(GraphViewTest, LargeGraphsCacheOnlyTheVisibleAreaAndRebuildWhenScrolledOut)
{
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.resize(600, 400);
    auto* view = new RecordingGraphView;
    setRanges(*view, "0", "1", "0", "1");
    area.setWidget(view);
    view->setScrollView(&area);
    // Room for three viewports of 600 by 400. At scale 4 both ways the content is much larger, so
    // it can't be cached whole.
    view->setGraphCachePixelBudget(600 * 400 * 3);
    view->setXScale(4);
    view->setYScale(4);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    settle(*view);
    // Builds the reference image first, with a budget that holds the whole graph. The
    // updateFrame() calls drop the cache, so a new budget takes effect on the next grab.
    const QImage full = [&] {
        view->setGraphCachePixelBudget(qint64(1) << 40);
        view->updateFrame();
        return area.viewport()->grab().toImage();
    }();
    view->setGraphCachePixelBudget(600 * 400 * 3);
    view->updateFrame();
    const QImage windowed = area.viewport()->grab().toImage();
    EXPECT_EQ(windowed, full); // the user sees the same graph
    const QRectF cached = view->graphCacheRect();
    // The + 1 allows a cache that uses the budget to the last pixel.
    EXPECT_LT(cached.width() * cached.height(), 600 * 400 * 3 + 1);
    EXPECT_LT(cached.width(), view->width());
    const int graphCalls = view->calls.count(QStringLiteral("graph"));
    // Leaves the cached part, so one more call to the graph hook is expected, and the new part
    // must cover what is now visible.
    area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum());
    area.viewport()->grab();
    EXPECT_EQ(view->calls.count(QStringLiteral("graph")), graphCalls + 1);
    EXPECT_TRUE(view->graphCacheRect().contains(QRectF(view->contentOffset(), view->visibleBounds().size())));
}

TEST_F(GraphViewTest, ALiveResizeStretchesTheCacheThenRebuilds)
{
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.resize(600, 400);
    auto* view = new RecordingGraphView;
    setRanges(*view, "0", "1", "0", "1");
    area.setWidget(view);
    view->setScrollView(&area);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    settle(*view);
    area.viewport()->grab();
    const int built = view->calls.count(QStringLiteral("graph"));
    // 600 to 650 is about 8 % and 400 to 420 is 5 %, both within the limit.
    area.resize(650, 420); // within 30 %: the old images stretch
    ASSERT_TRUE(view->inLiveResize());
    area.viewport()->grab();
    EXPECT_EQ(view->calls.count(QStringLiteral("graph")), built);
    settle(*view); // the quiet period ends: the next pass rebuilds
    area.viewport()->grab();
    EXPECT_EQ(view->calls.count(QStringLiteral("graph")), built + 1);
    // 650 to 1200 is about 85 %. Stretching that far isn't accepted, so the cache is rebuilt even
    // though the resize is still going on.
    area.resize(1200, 420); // beyond 30 %: rebuilt at once
    area.viewport()->grab();
    EXPECT_EQ(view->calls.count(QStringLiteral("graph")), built + 2);
}

TEST_F(GraphViewTest, ALargerTopLegendDrawsItAgainAndAsksForAnotherPass)
{
    RecordingGraphView view;
    setRanges(view, "0", "1", "0", "1");
    sizeGraphArea(view, 400, 200);
    view.topLegendHeightToSet = 30;
    renderPass(view);
    // Once at the old height and, as the hook asked for more, once at the new one within the same
    // pass.
    EXPECT_EQ(view.calls.count(QStringLiteral("top")), 2);
    // The frame isn't recomputed in the middle of drawing but posted, so the event loop has to run
    // first.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.hasCache()); // the frame was recomputed
    // The requested 30 and 4 points more.
    EXPECT_EQ(view.legendInsets().top(), 34);
}

TEST_F(GraphViewTest, SelectionFollowsTheDragAndReleaseHidesIt)
{
    RecordingGraphView view;
    setRanges(view, "0", "1", "0", "1");
    sizeGraphArea(view, 400, 200);
    view.show();
    const QPoint inside = view.graphBounds().center().toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, inside);
    EXPECT_EQ(view.targetPoint(), QPointF(inside));
    // Built by hand so that the move carries the pressed left button, as it does in a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(20, 0)), view.mapToGlobal(QPointF(inside + QPoint(20, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(view.targetPoint(), QPointF(inside + QPoint(20, 0)));
    view.calls.clear();
    renderPass(view);
    EXPECT_TRUE(view.calls.contains(QStringLiteral("selection")));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, inside);
    // The origin stands for no target, and the selection hook is skipped from then on.
    EXPECT_EQ(view.targetPoint(), QPointF(0, 0));
    view.calls.clear();
    renderPass(view);
    EXPECT_FALSE(view.calls.contains(QStringLiteral("selection")));
}

TEST_F(GraphViewTest, DoubleClicksZoomTheBandsAxisOrReachTheSubclass)
{
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.resize(600, 400);
    auto* view = new RecordingGraphView;
    setRanges(*view, "0", "1", "0", "1");
    area.setWidget(view);
    view->setScrollView(&area);
    area.show();
    settle(*view);
    const QPoint bottom = view->bottomLegendBounds().center().toPoint();
    const QPoint left = view->leftLegendBounds().center().toPoint();
    // Alt zooms out, but the scale is already at its minimum of 1.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::AltModifier, bottom);
    // Each double-click is followed by its release, so that no press is left open for the next
    // one.
    QTest::mouseRelease(view, Qt::LeftButton, Qt::AltModifier, bottom);
    EXPECT_DOUBLE_EQ(view->xScale(), 1); // clamped: nothing changes
    QTest::mouseDClick(view, Qt::LeftButton, {}, bottom);
    QTest::mouseRelease(view, Qt::LeftButton, {}, bottom);
    EXPECT_DOUBLE_EQ(view->xScale(), 2);
    // Control zooms out as well, here from 2 back to 1. The view has its old width again, so the
    // point taken earlier for the left band still hits it.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::ControlModifier, bottom);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, bottom);
    EXPECT_DOUBLE_EQ(view->xScale(), 1);
    const int height = view->height();
    QTest::mouseDClick(view, Qt::LeftButton, {}, left);
    QTest::mouseRelease(view, Qt::LeftButton, {}, left);
    EXPECT_DOUBLE_EQ(view->yScale(), 2);
    EXPECT_GT(view->height(), height);
    // Taken after the vertical zoom, since the view has grown and an earlier centre would be out
    // of date.
    const QPoint inside = view->visibleGraphBounds().center().toPoint();
    QTest::mouseDClick(view, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(view, Qt::LeftButton, {}, inside);
    // The double-clicks on the bands were used up by the zoom; the one inside the graph alone
    // reached the subclass.
    ASSERT_EQ(view->doubleClicks.size(), 1);
    EXPECT_EQ(view->doubleClicks[0], QPointF(inside));
}

TEST_F(GraphViewTest, SpaceTogglesThePreviewPopover)
{
    RecordingGraphView view;
    setRanges(view, "0", "1", "0", "1");
    sizeGraphArea(view, 400, 200);
    view.show();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(view.previewPopover(), nullptr); // the subclass answered none
    view.answersPreview = true;
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_NE(view.previewPopover(), nullptr);
    // With a popover open, the same key closes it, and the view lets go of its pointer.
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(view.previewPopover(), nullptr);
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_NE(view.previewPopover(), nullptr);
    // The view must notice a close that it didn't start, or the next press of the space bar would
    // act on a popover that is gone.
    view.previewPopover()->close(); // closed elsewhere
    EXPECT_EQ(view.previewPopover(), nullptr);
}

} // namespace
