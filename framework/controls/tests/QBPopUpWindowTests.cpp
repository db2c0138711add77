/*
 * Shows a frameless pop-up over a parent window and checks when it closes, how an accessory
 * changes its frame and which undo manager it uses. The fixture builds a fresh parent and pop-up
 * for each test, and show() passes in the parent and a closing block that records its calls. The
 * frame arithmetic is tested separately on a static function, with no window shown.
 */
#include "controls/QBPopUpWindow.h"

#include "platform/QBUndoManager.h"
#include "window/QBViewController.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SizedController : public QBViewController {
public:
    explicit SizedController(QSize size) : size_(size) {}

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        view->setFixedSize(size_);
        setView(view);
    }

private:
    QSize size_;
};

class DocumentWindow : public QWidget, public QBWindowDelegate {
public:
    QBUndoManager undoManager;
    QBUndoManager* windowWillReturnUndoManager(QWidget*) override { return &undoManager; }
};

struct PopUpWindowTest : ::testing::Test {
    DocumentWindow parent;
    QBPopUpWindow* popUp = nullptr;
    int closes = 0;
    QBPopUpWindow* closedWith = nullptr;
    int draws = 0;

    void SetUp() override
    {
        parent.resize(600, 400);
        parent.show();
        auto* view = new QWidget;
        view->resize(200, 100);
        popUp = new QBPopUpWindow(view, [this](QWidget*, const QRect&) { ++draws; });
        // The tests read the pop-up after it has closed, and TearDown() deletes it, so closing
        // must not delete it as well.
        popUp->setAttribute(Qt::WA_DeleteOnClose, false);
        popUp->setGeometry(300, 100, 200, 100);
    }
    void TearDown() override { delete popUp; }
    void show()
    {
        popUp->showInParentWindow(&parent, [this](QBPopUpWindow* window) {
            ++closes;
            closedWith = window;
        });
    }
    void clickOutside()
    {
        // The position is relative to the pop-up's own top-left corner, so (-40, -40) lies outside
        // it while the event still goes to its window.
        QTest::mouseClick(popUp->windowHandle(), Qt::LeftButton, {}, QPoint(-40, -40));
        QApplication::processEvents();
    }
};

TEST_F(PopUpWindowTest, ClickOutsideClosesItAndRunsTheClosingBlockEveryTime)
{
    show();
    ASSERT_TRUE(popUp->isVisible());
    EXPECT_TRUE(popUp->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(popUp->windowFlags() & Qt::FramelessWindowHint);
    popUp->frameView()->grab();
    EXPECT_GE(draws, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), popUp);
    EXPECT_TRUE(popUp->windowHandle() != nullptr);
    clickOutside();
    EXPECT_FALSE(popUp->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(closedWith, popUp);
    EXPECT_TRUE(popUp->closingBlock());

    show(); // shown again, the block runs again
    clickOutside();
    EXPECT_EQ(closes, 2);
}

TEST_F(PopUpWindowTest, StaysWhileADialogItOpenedIsUp)
{
    show();
    auto* dialog = new QDialog(popUp);
    dialog->show();
    popUp->resignKeyWindow();
    clickOutside();
    EXPECT_TRUE(popUp->isVisible());
    EXPECT_EQ(closes, 0);
    // The hidden dialog still exists, so it is its visibility and not the child itself that held
    // the pop-up open.
    dialog->hide();
    popUp->resignKeyWindow();
    EXPECT_FALSE(popUp->isVisible());
    EXPECT_EQ(closes, 1);
}

TEST(QBPopUpWindowFrame, AccessoryWidensOnBothSidesAndStaysOnScreen)
{
    const QRect screen(0, 0, 1000, 800);
    struct Case {
        const char* name;
        QRect frame;
        QSize accessory;
        QRect expected;
    };
    // An accessory wider than the frame spreads equally: 261 - 200 = 61, half rounds to 31, so x
    // goes from 300 to 269. On the right, 780 - 50 + 300 = 1030 passes 1000, so x becomes 1000 -
    // 300 = 680.
    const Case cases[] = {
        {"narrower", QRect(300, 100, 200, 100), QSize(150, 40), QRect(300, 100, 200, 140)},
        {"wider, rounded half", QRect(300, 100, 200, 100), QSize(261, 40), QRect(269, 100, 261, 140)},
        {"past the left edge", QRect(10, 100, 200, 100), QSize(300, 40), QRect(10, 100, 300, 140)},
        {"past the right edge", QRect(780, 100, 200, 100), QSize(300, 40), QRect(680, 100, 300, 140)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QBPopUpWindow::frameForAccessory(c.frame, c.frame, c.accessory, screen), c.expected);
    }
}

TEST_F(PopUpWindowTest, ReplacingTheAccessoryGivesBackTheOldHeightFirst)
{
    show();
    auto first = std::make_unique<SizedController>(QSize(200, 50));
    QPointer<QBViewController> firstController = first.get();
    popUp->setAccessoryViewController(std::move(first));
    EXPECT_EQ(popUp->geometry(), QRect(300, 100, 200, 150));
    // The first accessory's 50 points go before the new 30 are added: 150 - 50 + 30 = 130.
    popUp->setAccessoryViewController(std::make_unique<SizedController>(QSize(200, 30)));
    EXPECT_TRUE(firstController.isNull());
    EXPECT_EQ(popUp->geometry(), QRect(300, 100, 200, 130));
    popUp->setAccessoryViewController(nullptr);
    EXPECT_EQ(popUp->geometry(), QRect(300, 100, 200, 100));
    EXPECT_EQ(popUp->view()->height(), 100);
}

TEST_F(PopUpWindowTest, EditsUndoThroughTheParentWindowsUndoManager)
{
    show();
    EXPECT_EQ(popUp->undoManager(), &parent.undoManager);
    int value = 1;
    parent.undoManager.registerUndo(this, [&value] { value = 0; });
    // The keys go to the pop-up while the action is registered with the parent's manager, so the
    // value changes only if the two are connected.
    QTest::keySequence(popUp, QKeySequence::Undo);
    EXPECT_EQ(value, 0);

    QBPopUpWindow orphan(nullptr, nullptr);
    EXPECT_EQ(orphan.undoManager(), nullptr);
}

} // namespace
