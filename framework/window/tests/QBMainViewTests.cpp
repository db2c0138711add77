/*
 * Exercises the main view by itself: separator drags, calls that show, hide or size panes, change
 * signals, and the saved layout. That layout is one string of six fields, a shown flag and a size
 * each for the left, bottom and right pane. Fixture tests start without a saved layout, from an
 * 800 by 600 view with panes of 200, 150 and 250. Sizes are kept as whole points, and a hidden
 * pane keeps its size so that it can return at it.
 */
#include "window/QBMainView.h"

#include "ZVTestEnvironment.h"
#include "controls/QBBackgroundView.h"
#include "platform/QBUserDefaults.h"
#include "window/QBMainViewAdditions.h"
#include "window/QBMainViewSeparatorSuperview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QBUserDefaults* defaults()
{
    return QBUserDefaults::standardUserDefaults();
}

QString savedLayout()
{
    return defaults()->stringForKey(QBMainView::QBMainViewDefaultsKey);
}

void waitForAnimation(QBMainView& view)
{
    // Runs the event loop until the slide ends. A timeout fails the test but returns only from
    // this helper, not from the caller.
    ASSERT_TRUE(QTest::qWaitFor([&view] { return !view.isAnimating(); }, 3000));
}

// A view that counts the live-resize signals it gets.
class ResizeWatcher : public QWidget {
public:
    int starts = 0;
    int ends = 0;

protected:
    // Counts the two kinds of event and still hands every event on, so the widget behaves as
    // usual.
    bool event(QEvent* event) override
    {
        if (event->type() == QBMainView::liveResizeStartEventType())
            ++starts;
        else if (event->type() == QBMainView::liveResizeEndEventType())
            ++ends;
        return QWidget::event(event);
    }
};

class QBMainViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the view is built, because a new view reads the saved layout while it
        // is constructed.
        defaults()->removeObjectForKey(QBMainView::QBMainViewDefaultsKey);
        view = std::make_unique<QBMainView>();
        view->resize(800, 600);
        view->adjustSubviews(true, 200, true, 150, true, 250, false);
    }

    void TearDown() override { defaults()->removeObjectForKey(QBMainView::QBMainViewDefaultsKey); }

    // A press on the strip (reaching the view through the strip), moves and a release.
    void drag(QWidget* strip, const QPoint& from, const QList<QPoint>& to)
    {
        // Points are given in the view's coordinates, so the press is converted to the strip's;
        // the moves and the release go straight to the view. With an empty list the release falls
        // on the press point.
        QTest::mousePress(strip, Qt::LeftButton, {}, strip->mapFrom(view.get(), from));
        for (const QPoint& point : to) {
            QMouseEvent move(QEvent::MouseMove, point, view->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(view.get(), &move);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to.isEmpty() ? from : to.last());
    }

    std::unique_ptr<QBMainView> view;
};

// Pins the limit at which a dragged pane closes: a width of 20 hides it and 21 shows it.
TEST_F(QBMainViewTest, LeftDragClosesAtTwentyPointsAndShowsAboveThem)
{
    QWidget* strip = view->leftSeparatorSuperview();
    // With the left pane at 200 it covers x 0 to 199, so x 200 is the one-point separator and the
    // content starts at 201.
    const QPoint grip(200, 300);
    ASSERT_EQ(view->trackingAreaForPoint(grip), QBMainView::TrackingArea::Left);

    drag(strip, grip, {QPoint(20, 300)});
    EXPECT_FALSE(view->isLeftViewVisible());
    // The width follows the pointer even though the pane is hidden, and the content moves to x 0,
    // taking over the separator's place too.
    EXPECT_DOUBLE_EQ(view->leftViewWidth(), 20);
    EXPECT_TRUE(view->leftView()->isHidden());
    EXPECT_EQ(view->contentView()->x(), 0);

    // The first drag left the pane closed at 20. Back at 200, the separator lies under the same
    // grip point again.
    view->adjustSubviews(true, 200, true, 150, true, 250, false);
    drag(strip, grip, {QPoint(20, 300), QPoint(21, 300)}); // opens again within the same drag
    EXPECT_TRUE(view->isLeftViewVisible());
    EXPECT_DOUBLE_EQ(view->leftViewWidth(), 21);
    EXPECT_EQ(view->leftView()->width(), 21);
    // 21 points of pane and 1 of separator.
    EXPECT_EQ(view->contentView()->x(), 22);
    EXPECT_FALSE(view->isResizing());
    // The end of a drag writes the layout to the defaults.
    EXPECT_TRUE(savedLayout().startsWith("1 21.000000 1 150.000000 1 250.000000"));
}

TEST_F(QBMainViewTest, BottomDragIsMeasuredFromTheContentBarTop)
{
    view->setContentBarHeight(30);
    QWidget* strip = view->bottomSeparatorSuperview();
    const QPoint grip = strip->geometry().center();
    ASSERT_EQ(view->trackingAreaForPoint(grip), QBMainView::TrackingArea::Bottom);

    // 50 points above the bottom edge: 20 above the 30-point bar.
    drag(strip, grip, {QPoint(400, 600 - 50)});
    EXPECT_FALSE(view->isBottomViewVisible());
    view->adjustSubviews(true, 200, true, 150, true, 250, false);
    // The strip is asked for its place again after the reset. The pointer ends at y 549, so the
    // height is 600 - 549 - 30 = 21, one point above the closing limit.
    drag(strip, view->bottomSeparatorSuperview()->geometry().center(), {QPoint(400, 600 - 51)});
    EXPECT_TRUE(view->isBottomViewVisible());
    EXPECT_DOUBLE_EQ(view->bottomViewHeight(), 21);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge: 570,
    // the top of the bar.
    EXPECT_EQ(view->bottomView()->geometry().bottom() + 1, 600 - 30);
}

TEST_F(QBMainViewTest, RightDragMeasuresFromTheRightEdge)
{
    QWidget* strip = view->rightSeparatorSuperview();
    const QPoint grip = strip->geometry().center();
    ASSERT_EQ(view->trackingAreaForPoint(grip), QBMainView::TrackingArea::Right);
    // The pointer ends at x 500, and 800 - 500 = 300. The y of the move plays no part in the
    // width.
    drag(strip, grip, {QPoint(800 - 300, 100)});
    EXPECT_DOUBLE_EQ(view->rightViewWidth(), 300);
    EXPECT_EQ(view->rightView()->x(), 500);
}

TEST_F(QBMainViewTest, InstalledViewsAreToldAboutTheLiveResize)
{
    auto* watcher = new ResizeWatcher;
    // Installing the view makes it a child of the content view, so the content view owns it.
    QB::setContentView(view->contentView(), watcher);
    drag(view->leftSeparatorSuperview(), QPoint(200, 300), {QPoint(150, 300), QPoint(160, 300)});
    // Two moves within one drag still give a single start and a single end. The watcher sits in
    // the content view and is told although it is the left separator that moves.
    EXPECT_EQ(watcher->starts, 1);
    EXPECT_EQ(watcher->ends, 1);
    EXPECT_EQ(watcher->parentWidget(), view->contentView());
}

TEST_F(QBMainViewTest, SizesRoundHalfAwayFromZero)
{
    view->setBottomViewVisible(true, 180.4, false);
    EXPECT_DOUBLE_EQ(view->bottomViewHeight(), 180);
    // Rounding half to even would give 180 here.
    view->setBottomViewVisible(true, 180.5, false);
    EXPECT_DOUBLE_EQ(view->bottomViewHeight(), 181);
}

// One layout change signals all six layout keys, in the order left, bottom, right, even though
// only the left width differs. The new width can already be read when the first signal arrives.
TEST_F(QBMainViewTest, ChangeSignalsComeInOrderAfterTheLayout)
{
    QStringList keys;
    QList<double> widthsSeen;
    QObject::connect(view.get(), &QBMainView::didChangeValueForKey, [&](const QString& key) {
        keys.append(key);
        widthsSeen.append(view->leftViewWidth());
    });
    view->setLeftViewVisible(true, 240, false);
    EXPECT_EQ(keys, QStringList({"leftViewVisible", "leftViewWidth", "bottomViewVisible", "bottomViewHeight",
                                 "rightViewVisible", "rightViewWidth"}));
    EXPECT_EQ(widthsSeen.first(), 240);

    keys.clear();
    // Setting the enabled flag signals its own key and none of the layout keys.
    view->setRightViewEnabled(true);
    EXPECT_EQ(keys, QStringList({"rightViewEnabled"}));
}

TEST_F(QBMainViewTest, DisabledPaneStaysHidden)
{
    view->setRightViewEnabled(false);
    EXPECT_TRUE(view->isRightViewVisible()); // the layout follows at the next adjustment
    bool handled = false;
    // The request to show is refused because the pane is disabled, yet the handler runs, and
    // before the call returns since nothing is animated.
    view->setRightViewVisible(true, 300, false, [&handled] { handled = true; });
    EXPECT_FALSE(view->isRightViewVisible());
    EXPECT_TRUE(view->rightView()->isHidden());
    EXPECT_TRUE(view->rightSeparatorSuperview()->isHidden());
    EXPECT_TRUE(handled);
    // The content reaches the right edge, so no room is left for the hidden separator.
    EXPECT_EQ(view->contentView()->geometry().right() + 1, 800);
}

// A size of 0 means the current size, and a difference of 0.0000001 counts as none, so both calls
// ask for what is already there. The handler is not called in that case, so a caller must not wait
// for it.
TEST_F(QBMainViewTest, AskingForTheCurrentLayoutDoesNothing)
{
    int handled = 0;
    const auto count = [&handled] { ++handled; };
    view->setLeftViewVisible(true, 0, true, count);
    view->setLeftViewVisible(true, 200.0000001, true, count);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(handled, 0);
}

TEST_F(QBMainViewTest, AnimatedHideKeepsTheSizeAndIsSaved)
{
    const QString before = savedLayout();
    view->setBottomViewVisible(false, 0, false); // by code, not animated: not saved
    EXPECT_EQ(savedLayout(), before);

    int handled = 0;
    view->setLeftViewVisible(false, 0, true, [&handled] { ++handled; });
    EXPECT_TRUE(view->isAnimating());
    EXPECT_FALSE(view->leftView()->isHidden()); // shown while it slides
    waitForAnimation(*view);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(view->leftView()->isHidden());
    EXPECT_DOUBLE_EQ(view->leftViewWidth(), 200);
    // A save writes the whole current layout: the bottom pane's 0 comes from the earlier change
    // that was not saved by itself. Both hidden panes keep their sizes.
    EXPECT_EQ(savedLayout(), "0 200.000000 0 150.000000 1 250.000000");

    // Size 0 brings the pane back at the 200 it kept.
    view->setLeftViewVisible(true, 0, true, [&handled] { ++handled; });
    waitForAnimation(*view);
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(view->leftView()->geometry(), QRect(0, 0, 200, 600 - int(view->contentBarHeight())));
    EXPECT_EQ(view->contentView()->x(), 201);
}

TEST_F(QBMainViewTest, SavedLayoutUsesAFullStopInEveryLocale)
{
    // German writes decimals with a comma. Reading and writing both happen while this locale is
    // set, and both must keep to the full stop.
    ZVTestEnvironment::ScopedLocale german("de_DE");
    defaults()->setObject(QStringLiteral("1 220.000000 0 180.500000 1 300.000000"), QBMainView::QBMainViewDefaultsKey);
    // The layout is read in the constructor; 180.5 becomes 181 on the way in and is written back
    // as 181.000000 later.
    QBMainView restored;
    EXPECT_TRUE(restored.isLeftViewVisible());
    EXPECT_DOUBLE_EQ(restored.leftViewWidth(), 220);
    EXPECT_FALSE(restored.isBottomViewVisible());
    EXPECT_DOUBLE_EQ(restored.bottomViewHeight(), 181);
    EXPECT_DOUBLE_EQ(restored.rightViewWidth(), 300);

    restored.resize(900, 600);
    // Animated, so the layout is saved when it is done, with 310.25 rounded to 310.
    restored.setRightViewVisible(true, 310.25, true);
    waitForAnimation(restored);
    EXPECT_EQ(savedLayout(), "1 220.000000 0 181.000000 1 310.000000");
}

TEST_F(QBMainViewTest, MalformedSavedLayoutsChangeNothing)
{
    struct Case {
        const char* text;
        bool left;
        double leftWidth;
    };
    // A string without six fields is dropped as a whole. With six, the fields are read one by one,
    // so "x" turns the left pane off while the 120 behind it is still taken.
    const Case cases[] = {
        {"0 100.000000 1 150.000000", true, 200}, // four fields: nothing
        {"", true, 200},
        {"1 abc 1 150.000000 1 250.000000", true, 200}, // not a number keeps the size
        {"x 120 1 150 1 250", false, 120},              // not a truth value reads as NO
    };
    for (const Case& c : cases) {
        // Starts every case from the same layout, or the 120 or hidden pane of one case would
        // carry over into the next.
        view->adjustSubviews(true, 200, true, 150, true, 250, false);
        defaults()->setObject(QString::fromLatin1(c.text), QBMainView::QBMainViewDefaultsKey);
        view->restoreState();
        EXPECT_EQ(view->isLeftViewVisible(), c.left) << c.text;
        EXPECT_DOUBLE_EQ(view->leftViewWidth(), c.leftWidth) << c.text;
        EXPECT_TRUE(view->isBottomViewVisible()) << c.text;
    }
}

TEST_F(QBMainViewTest, RestorableStateNeedsAllSixKeys)
{
    QVariantMap state;
    view->encodeRestorableState(state);
    EXPECT_EQ(state.size(), 6);
    EXPECT_EQ(state.value("leftViewWidth").toDouble(), 200);

    state["leftViewWidth"] = 260.0;
    state["rightViewVisible"] = false;
    // A copy, so removing a key leaves the full state for the second attempt.
    QVariantMap incomplete = state;
    incomplete.remove("bottomViewHeight");
    // With one key missing none of the others is used: the left width stays 200 although the map
    // says 260.
    view->restoreState(incomplete);
    EXPECT_DOUBLE_EQ(view->leftViewWidth(), 200);
    view->restoreState(state);
    EXPECT_DOUBLE_EQ(view->leftViewWidth(), 260);
    EXPECT_FALSE(view->isRightViewVisible());
}

TEST_F(QBMainViewTest, LightAppearanceColours)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    light.setColor(QPalette::WindowText, Qt::black);
    // Qt delivers the palette change within setPalette, so the new colours can be read on the next
    // line.
    view->setPalette(light);
    EXPECT_EQ(view->contentView()->color(), QColor(Qt::white));
    EXPECT_EQ(view->bottomView()->color(), QColor::fromRgbF(0.9f, 0.925f, 0.95f, 1));
    EXPECT_FALSE(view->contentBarView()->image().isNull());

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, Qt::white);
    view->setPalette(dark);
    // In the dark appearance the bottom and right panes take the palette's window colour, where
    // the light one gives the bottom pane a fixed tint.
    EXPECT_EQ(view->bottomView()->color(), QColor(40, 40, 40));
    EXPECT_EQ(view->rightView()->color(), QColor(40, 40, 40));
}

} // namespace
