/*
 * Opens popovers on a real window and checks how they close, where they appear and what is deleted
 * with them. The fixture exposes its window first, then show() anchors a popover to a fixed
 * rectangle and counts calls of its closing block. The popovers are held in QPointer, which turns
 * null when one is deleted. Closing may end in a deferred deletion, so the tests flush those
 * events before checking or leaving.
 */
#include "controls/QBPopover.h"

#include "window/QBViewController.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PopoverTest : ::testing::Test {
    QWidget window;
    int closes = 0;

    void SetUp() override
    {
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QBPopover* show(QBPopover* popover)
    {
        popover->showRelativeToRect(QRect(100, 100, 40, 20), &window, QBPopover::MaxYEdge,
                                    [this](QBPopover*) { ++closes; });
        return popover;
    }
};

TEST_F(PopoverTest, ClosedByEscapeOrAnOutsideClickCallsItsBlockOnce)
{
    struct Case {
        const char* name;
        std::function<void(QBPopover*)> close;
    };
    const Case cases[] = {
        {"escape", [](QBPopover* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        // Through the window system, as a click elsewhere arrives.
        {"outside click", [](QBPopover* p) { QTest::mouseClick(p->windowHandle(), Qt::LeftButton, {}, QPoint(-30, -30)); }},
        {"closed by the program", [](QBPopover* p) { p->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closes = 0;
        QPointer<QBPopover> popover = show(QBPopover::popoverWithContentView(new QLabel("Preview")));
        EXPECT_TRUE(popover->isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), popover.data());
        c.close(popover);
        QApplication::processEvents();
        // processEvents() leaves deferred deletions pending, so they are delivered explicitly
        // here; a second closing call made during deletion would then show up in the count.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(!popover || !popover->isVisible());
    }
}

TEST_F(PopoverTest, AnchoredToTheRectangleOnItsEdgeAndOwningItsController)
{
    auto controller = std::make_unique<QBViewController>();
    QPointer<QBViewController> weak = controller.get();
    QPointer<QBPopover> popover = show(QBPopover::popoverWithContentViewController(std::move(controller)));
    EXPECT_EQ(popover->contentViewController(), weak.data());
    EXPECT_EQ(popover->anchorRect(), QRect(100, 100, 40, 20));
    EXPECT_EQ(popover->preferredEdge(), QBPopover::MaxYEdge);
    // Below the rectangle, centred on it (within the offscreen platform's frame margin).
    EXPECT_NEAR(popover->geometry().top(), window.mapToGlobal(QPoint(0, 120)).y(), 3);
    // The anchor starts at x 100 and is 40 wide, so its centre is at 120.
    EXPECT_NEAR(popover->geometry().center().x(), window.mapToGlobal(QPoint(120, 0)).x(), 3);
    popover->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The popover is gone and took the controller with it, since ownership was moved in at
    // creation.
    EXPECT_TRUE(popover.isNull());
    EXPECT_TRUE(weak.isNull());
}

TEST_F(PopoverTest, AnAnchorAtTheScreensEdgeKeepsThePopoverOnTheScreen)
{
    auto* content = new QWidget;
    content->setFixedSize(300, 200);
    QPointer<QBPopover> popover = QBPopover::popoverWithContentView(content);
    const QRect area = window.screen()->availableGeometry();
    // Above a button in the bottom-left corner: centring would put it off the left edge.
    const QPoint corner = window.mapFromGlobal(QPoint(area.left(), area.bottom()));
    // Content 300 wide, centred on an anchor 20 wide, would start 140 left of the screen edge (10
    // - 150), so the popover has to be shifted right to fit.
    popover->showRelativeToRect(QRect(corner.x(), corner.y() - 20, 20, 20), &window, QBPopover::MinYEdge, nullptr);
    EXPECT_TRUE(area.contains(popover->geometry())) << "within " << area.width() << "x" << area.height();
    popover->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
