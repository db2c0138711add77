/*
 * Drives a main view controller through pane views, content bars, view-control buttons and
 * separator drags, and checks that the main view, the buttons and the stored defaults agree
 * afterwards. The controller tests start from a 900 by 600 view with the left, bottom and right
 * panes open at 200, 150 and 250. Buttons load their state from the process-wide defaults, so the
 * keys of the usual pane names are erased before and after. Animated changes finish later, so a
 * test that starts one runs the event loop before it reads the result. The last test uses buttons
 * alone, without a controller.
 */
#include "window/QBMainViewController.h"

#include "window/QBControlledView.h"

#include "controls/QBBackgroundView.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBAnalytics.h"
#include "window/QBMainViewAdditions.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBMainViewSeparatorSuperview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QBUserDefaults* defaults()
{
    return QBUserDefaults::standardUserDefaults();
}

// Removes both values a button keeps under its autosave name. For "Notes" the keys are
// "QBMainViewControllerButton Notes" (active flag) and "QBMainViewControllerButtonLength Notes". A
// flag left behind would make the next button given that name start out active.
void forget(const QString& autosaveName)
{
    defaults()->removeObjectForKey(QBMainViewControllerButton::QBMainViewControllerButtonActiveKeyFormat.arg(autosaveName));
    defaults()->removeObjectForKey(QBMainViewControllerButton::QBMainViewControllerButtonLengthKeyFormat.arg(autosaveName));
}

class QBMainViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture's members, the controller among them, are constructed before SetUp runs. The
        // explicit adjustSubviews call at the end therefore fixes the starting layout, whatever
        // the view had picked up by then.
        defaults()->removeObjectForKey(QBMainView::QBMainViewDefaultsKey);
        for (const char* name : {"Notes", "Chart", "Inspector"})
            forget(QString::fromLatin1(name));
        analytics = std::make_unique<QBAnalytics>(folder.filePath("analytics"), QString());
        controller.setAnalytics(analytics.get());
        view()->resize(900, 600);
        // Shown flag and size come in pairs, for the left, the bottom and the right pane in that
        // order.
        view()->adjustSubviews(true, 200, true, 150, true, 250, false);
    }

    void TearDown() override
    {
        // The standard defaults outlive the fixture, so anything a test stored would otherwise
        // reach the next one.
        defaults()->removeObjectForKey(QBMainView::QBMainViewDefaultsKey);
        for (const char* name : {"Notes", "Chart", "Inspector"})
            forget(QString::fromLatin1(name));
    }

    QBMainView* view() { return controller.mainView(); }

    void waitForAnimation()
    {
        // qWaitFor runs the event loop that drives the slide, for at most 3000 ms. The assertion
        // returns from this helper alone: after a timeout the test is marked failed, but its
        // remaining lines still run.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view()->isAnimating(); }, 3000));
    }

    // A content bar with pane buttons of the given tags and autosave names.
    QWidget* barWithButtons(const QList<QPair<int, QString>>& buttons)
    {
        auto* bar = new QWidget;
        for (const auto& [tag, name] : buttons) {
            auto* button = new QBMainViewControllerButton(bar);
            // The tag picks the pane: 1 puts a button among the bottom buttons, 0 makes it the
            // left pane's button.
            button->setTag(tag);
            // Loads the active flag and length stored under the name, so a test has to write those
            // defaults before it builds the bar.
            button->setAutosaveName(name);
            button->setView(new QWidget);
        }
        return bar;
    }

    QList<QBMainViewControllerButton*> buttonsOf(QWidget* bar)
    {
        // Children come back in creation order, so index i here is the i-th pair given to
        // barWithButtons.
        return bar->findChildren<QBMainViewControllerButton*>(Qt::FindDirectChildrenOnly);
    }

    // Picks the queued analytics records called "Panel", whether that stands under "event" or
    // "name", and returns the pane name in their properties, in queue order. Other records are
    // skipped.
    QList<QString> panelEvents()
    {
        QList<QString> names;
        for (const QVariantMap& record : analytics->queue())
            if (record.value("event").toString() == "Panel" || record.value("name").toString() == "Panel")
                names.append(record.value("properties").toMap().value("name").toString());
        return names;
    }

    // The order of these members matters. They are destroyed in reverse, so the controller goes
    // before the analytics object it was given as a raw pointer, and that object before the folder
    // its path lies in.
    QTemporaryDir folder;
    std::unique_ptr<QBAnalytics> analytics;
    QBMainViewController controller;
};

// An animated replacement slides the old view out before the new one comes in, so bottomView()
// goes on answering the old view for a while. Without animation the swap is complete when the call
// returns.
TEST_F(QBMainViewControllerTest, NewViewSlidesOutAndInAnimatedAndSwapsInPlaceOtherwise)
{
    auto* first = new QWidget;
    auto* second = new QWidget;
    controller.setBottomView(first, 0, true, false);
    EXPECT_EQ(controller.bottomView(), first);

    int handled = 0;
    controller.setBottomView(second, 0, true, true, [&handled] { ++handled; });
    EXPECT_TRUE(view()->isAnimating());
    EXPECT_EQ(controller.bottomView(), first); // hides the old view first
    // Waits for the handler rather than for isAnimating(), because there are two slides, out and
    // in, and a pause between them could end the other wait too early. The handler has to have run
    // exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&handled] { return handled == 1; }, 3000));
    EXPECT_EQ(controller.bottomView(), second);
    EXPECT_TRUE(view()->isBottomViewVisible());

    auto* third = new QWidget;
    controller.setBottomView(third, 0, true, false);
    EXPECT_EQ(controller.bottomView(), third);
    EXPECT_FALSE(view()->isAnimating());

    controller.setBottomView(third, 220, true, false); // the same view: only resized
    EXPECT_DOUBLE_EQ(view()->bottomViewHeight(), 220);
}

// Giving a view to a closed pane enables its button but does not open the pane. Giving null to an
// open pane closes it and disables both the pane and its button.
TEST_F(QBMainViewControllerTest, NullViewClosesAndDisablesThePane)
{
    controller.viewControl();
    view()->setRightViewVisible(false);
    auto* inspector = new QWidget;
    controller.setRightView(inspector);
    EXPECT_EQ(controller.rightView(), inspector);
    EXPECT_FALSE(view()->isRightViewVisible());
    // In the view control, 1 is the left pane's button, 2 the bottom's and 3 the right's.
    EXPECT_TRUE(controller.viewControlButton(3)->isEnabled());

    view()->setRightViewVisible(true);
    // The pane was opened on the view itself, not through the controller, and the button still
    // follows.
    EXPECT_TRUE(controller.viewControlButton(3)->isChecked());
    controller.setRightView(nullptr);
    EXPECT_FALSE(view()->isRightViewVisible());
    EXPECT_FALSE(view()->isRightViewEnabled());
    EXPECT_FALSE(controller.viewControlButton(3)->isEnabled());
}

// Both bottom buttons are stored as active, but a pane shows one view. The order in the bar
// decides, not the order in which the defaults were written: Chart comes first and stays on, while
// Notes is turned off and its stored flag cleared.
TEST_F(QBMainViewControllerTest, FirstActiveBottomButtonOfANewBarDecides)
{
    defaults()->setBool(true, "QBMainViewControllerButton Notes");
    defaults()->setBool(true, "QBMainViewControllerButton Chart");
    defaults()->setDouble(190, "QBMainViewControllerButtonLength Chart");
    defaults()->setDouble(170, "QBMainViewControllerButtonLength Notes");
    view()->setBottomViewVisible(false);
    QWidget* bar = barWithButtons({{1, "Chart"}, {1, "Notes"}, {0, "Sidebar"}});
    const QList<QBMainViewControllerButton*> buttons = buttonsOf(bar);
    controller.setContentBarView(bar);

    EXPECT_EQ(controller.bottomViewButtons().size(), 2);
    EXPECT_EQ(controller.leftViewButton(), buttons[2]);
    EXPECT_TRUE(buttons[0]->isActive());
    EXPECT_FALSE(buttons[1]->isActive());
    EXPECT_FALSE(defaults()->boolForKey("QBMainViewControllerButton Notes"));
    EXPECT_EQ(controller.bottomView(), buttons[0]->view());
    EXPECT_TRUE(view()->isBottomViewVisible());
    // This is Chart's stored length; neither Notes' 170 nor the 150 from SetUp is used.
    EXPECT_DOUBLE_EQ(view()->bottomViewHeight(), 190);
    EXPECT_FALSE(view()->isAnimating());
    EXPECT_EQ(panelEvents(), QList<QString>({"Chart"}));
    // "Sidebar" is not among the names the fixture cleans up.
    forget("Sidebar");
}

// SetUp left the pane open, so the new bar has to close it. The pane stays enabled with the first
// button's view installed, ready to be opened, and no event is recorded.
TEST_F(QBMainViewControllerTest, BarWithoutActiveButtonKeepsThePaneClosedWithTheFirstView)
{
    QWidget* bar = barWithButtons({{1, "Chart"}, {1, "Notes"}});
    controller.setContentBarView(bar);
    EXPECT_FALSE(view()->isBottomViewVisible());
    EXPECT_TRUE(view()->isBottomViewEnabled());
    EXPECT_EQ(controller.bottomView(), buttonsOf(bar)[0]->view());
    EXPECT_TRUE(panelEvents().isEmpty());
}

TEST_F(QBMainViewControllerTest, BarWithoutPaneButtonsDisablesThosePanes)
{
    controller.viewControl();
    controller.setBottomView(new QWidget, 0, true, false);
    // The bottom pane has a view of its own by now; a bar without a button for it disables it all
    // the same.
    controller.setContentBarView(barWithButtons({}));
    EXPECT_FALSE(view()->isBottomViewEnabled());
    EXPECT_FALSE(view()->isRightViewEnabled());
    EXPECT_FALSE(controller.viewControlButton(2)->isEnabled());
    EXPECT_FALSE(controller.viewControlButton(3)->isEnabled());
    EXPECT_TRUE(view()->isLeftViewVisible()); // no left-pane button: the left pane unchanged
}

TEST_F(QBMainViewControllerTest, ActiveButtonFollowsTheUsersDrag)
{
    QWidget* bar = barWithButtons({{1, "Chart"}, {1, "Notes"}});
    controller.setContentBarView(bar);
    const QList<QBMainViewControllerButton*> buttons = buttonsOf(bar);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_FALSE(buttons[1]->isEnabled()); // controls are off while the pane slides
    EXPECT_FALSE(buttons[0]->isEnabled());
    waitForAnimation();
    EXPECT_TRUE(buttons[1]->isEnabled());
    EXPECT_TRUE(buttons[1]->isActive());
    EXPECT_EQ(controller.bottomView(), buttons[1]->view());
    EXPECT_EQ(panelEvents(), QList<QString>({"Notes"}));

    QWidget* strip = view()->bottomSeparatorSuperview();
    const QPoint grip = strip->geometry().center();
    // The press goes to the strip, in the strip's own coordinates, while the move and release go
    // to the view. Moving 40 points up makes the bottom pane taller.
    QTest::mousePress(strip, Qt::LeftButton, {}, strip->mapFrom(view(), grip));
    const QPoint to(grip.x(), grip.y() - 40);
    // Built by hand so that the event reports the left button as held during the move.
    QMouseEvent move(QEvent::MouseMove, to, view()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view(), &move);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, to);

    // Compared with the view's height instead of a fixed number, so the result does not depend on
    // where in the strip the grip lies. Only the active button takes the length; Chart stays at 0
    // with nothing stored.
    EXPECT_DOUBLE_EQ(buttons[1]->length(), view()->bottomViewHeight());
    EXPECT_DOUBLE_EQ(defaults()->doubleForKey("QBMainViewControllerButtonLength Notes"), view()->bottomViewHeight());
    EXPECT_DOUBLE_EQ(buttons[0]->length(), 0);
    EXPECT_FALSE(defaults()->hasStoredValue("QBMainViewControllerButtonLength Chart"));
}

TEST_F(QBMainViewControllerTest, ViewControlSwitchesPanesAndComesBackAfterTheSlide)
{
    QWidget* control = controller.viewControl();
    EXPECT_TRUE(controller.viewControlButton(1)->isChecked());
    controller.viewControlButton(1)->click();
    EXPECT_FALSE(control->isEnabled());
    waitForAnimation();
    EXPECT_TRUE(control->isEnabled());
    EXPECT_FALSE(view()->isLeftViewVisible());
    EXPECT_FALSE(controller.viewControlButton(1)->isChecked());
}

TEST_F(QBMainViewControllerTest, ControlledViewPassesActionsToItsController)
{
    // The target is looked up from the inner view outwards: it has no controller itself, so the
    // one set on the outer view answers. An action the controller lacks gives null.
    QBControlledView outer;
    auto* inner = new QBControlledView(&outer);
    EXPECT_EQ(inner->supplementalTargetForAction("changeView()"), nullptr);
    outer.setViewController(&controller);
    EXPECT_EQ(inner->supplementalTargetForAction("changeView()"), &controller); // through the view above
    EXPECT_EQ(inner->supplementalTargetForAction("noSuchAction()"), nullptr);

    // Unchecked first, so that changeView() finds a button state that differs from the open pane
    // and slides the pane shut.
    controller.viewControlButton(1)->setChecked(false);
    EXPECT_TRUE(inner->sendAction("changeView()"));
    waitForAnimation();
    EXPECT_FALSE(view()->isLeftViewVisible());
}

TEST(QBMainViewControllerButton, ImagesAreSwappedWhileActiveAndStateIsPersisted)
{
    // This test has no fixture, so it clears the "Pane" keys itself at both ends.
    forget("Pane");
    QImage inactive(8, 8, QImage::Format_ARGB32);
    inactive.fill(Qt::red);
    QImage active(8, 8, QImage::Format_ARGB32);
    active.fill(Qt::green);
    QBMainViewControllerButton button;
    button.setAutosaveName("Pane");
    EXPECT_FALSE(button.isActive());
    EXPECT_DOUBLE_EQ(button.length(), 0);
    button.setImage(inactive);
    button.setAlternateImage(active);
    button.setActive(true);
    EXPECT_EQ(button.image(), active);
    EXPECT_EQ(button.inactiveImage(), inactive);
    EXPECT_TRUE(defaults()->boolForKey("QBMainViewControllerButton Pane"));
    button.setImage(inactive); // while active, goes to the alternate place
    EXPECT_EQ(button.alternateImage(), inactive);

    button.setLength(120);
    // A difference of 0.0000001 counts as no change, so the stored value stays exactly 120.
    button.setLength(120.0000001);
    EXPECT_DOUBLE_EQ(defaults()->doubleForKey("QBMainViewControllerButtonLength Pane"), 120);

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, Qt::white);
    button.setPalette(dark);
    // Same size as the images, so the pixel at (4, 4) lies inside the drawn image. The tint gives
    // 0.8 x 255 = 204 in each channel in place of the red; the active image further down is drawn
    // in its own green.
    button.resize(8, 8);
    button.setActive(false);
    // Inactive in a dark appearance: the image tinted white 0.8.
    EXPECT_EQ(button.grab().toImage().pixelColor(4, 4).rgb(), QColor(204, 204, 204).rgb());
    button.setActive(true);
    EXPECT_EQ(button.grab().toImage().pixelColor(4, 4).rgb(), QColor(Qt::green).rgb());

    // A second button with the same name picks up the stored state, as one would after a restart.
    QBMainViewControllerButton again;
    again.setAutosaveName("Pane");
    EXPECT_TRUE(again.isActive());
    EXPECT_DOUBLE_EQ(again.length(), 120);
    forget("Pane");
}

} // namespace
