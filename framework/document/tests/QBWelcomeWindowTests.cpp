/*
 * Drives the welcome window through the application delegate: its column of buttons, the recent
 * documents, the controls shown on hover, the painted background and dragging. The delegate's
 * window pointer becomes null once the window closes, which opening a document also causes. A test
 * that goes on after that must show the window again and fetch its views anew. Effects are read
 * from the fixture's document controller, its defaults and the list of browsed addresses.
 */
#include "document/QBWelcomeWindow.h"

#include "QBAppDelegateTestSupport.h"
#include "controls/QBViewExtensions.h"
#include "document/QBRecentDocumentsView.h"
#include "sync/http/QBApplicationInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Joins the delegate fixture to gtest and adds access to the shown window and its buttons.
class QBWelcomeWindowTest : public ::testing::Test, public DelegateFixture {
protected:
    // Waits until the window is exposed, so that geometry and grabbed images are those of a shown
    // window. The pointer is good until the window closes.
    QBWelcomeWindow* show()
    {
        delegate.showWelcomeWindow();
        QBWelcomeWindow* window = delegate.welcomeWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    // Looks at direct children alone, so widgets nested inside a button are not counted as
    // buttons. New buttons are appended to this order.
    static QList<QWidget*> buttonsOf(QBWelcomeWindow* window)
    {
        return window->buttonsView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

TEST_F(QBWelcomeWindowTest, ShowsTheNameAndVersionAndHidesTheVideoButtonWithoutAnAddress)
{
    QBWelcomeWindow* window = show();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window->welcomeLabel()->text().startsWith(QStringLiteral("Welcome to ")));
    EXPECT_EQ(window->versionLabel()->text(), QStringLiteral("Version ") + QBApplicationInfo::version());
    EXPECT_FALSE(QBApplicationInfo::version().isEmpty()) << "the build's version stands in";
    // The framework's tests carry no application texts: the video address is empty.
    EXPECT_TRUE(window->showVideoTutorialButton()->isHidden());
}

TEST_F(QBWelcomeWindowTest, VisibleButtonsStackThirtyPointsEachWithoutGapsAndHiddenOnesTakeNoRoom)
{
    QBWelcomeWindow* window = show();
    const QList<QWidget*> buttons = buttonsOf(window);
    // Hiding everything first makes the result depend on the three buttons chosen below and not on
    // which ones start out visible.
    for (QWidget* button : buttons)
        button->setHidden(true);
    for (int i = 0; i < 3; ++i)
        buttons.at(i)->setHidden(false);
    window->updateButtons();
    // One pass of the event loop lets posted layout work finish before positions are read.
    QTest::qWait(0);
    // Three visible buttons of 30 give 90, with tops at 0, 30 and 60.
    EXPECT_EQ(window->buttonsView()->height(), 90);
    EXPECT_EQ(buttons.at(0)->geometry(), QRect(0, 0, window->buttonsView()->width(), 30));
    EXPECT_EQ(buttons.at(1)->y(), 30);
    EXPECT_EQ(buttons.at(2)->y(), 60);

    buttons.at(1)->setHidden(true);
    window->updateButtons();
    QTest::qWait(0);
    // Without the middle button two times 30 remain, and the third button moves up from 60 to 30.
    EXPECT_EQ(window->buttonsView()->height(), 60);
    EXPECT_EQ(buttons.at(2)->y(), 30);
}

TEST_F(QBWelcomeWindowTest, ElevenButtonsKeepTheirOrder)
{
    QBWelcomeWindow* window = show();
    const qsizetype builtIn = buttonsOf(window).size();
    // Fills up to eleven whatever the number of built-in buttons; the parent view owns the added
    // ones.
    for (qsizetype i = builtIn; i < 11; ++i)
        new QPushButton(QStringLiteral("Extra %1").arg(i), window->buttonsView());
    QList<QWidget*> buttons = buttonsOf(window);
    ASSERT_EQ(buttons.size(), 11);
    for (QWidget* button : buttons)
        button->setHidden(false);
    window->updateButtons();
    QTest::qWait(0);
    EXPECT_EQ(window->buttonsView()->height(), 330);
    // Eleven buttons reach a two-digit index, which an ordering by text would place before 2.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons.at(i)->y(), 30 * i) << i;
}

TEST_F(QBWelcomeWindowTest, RecentDocumentsOpenByDoubleClickAndEveryEnterKeyButNotWithoutASelection)
{
    const QUrl older = makeFile(QStringLiteral("Older.zdb"));
    const QUrl newest = makeFile(QStringLiteral("Newest.zdb"));
    // The order of these calls matters: the URL noted last is expected in the first row.
    controller.noteNewRecentDocumentURL(older);
    controller.noteNewRecentDocumentURL(newest);
    QBWelcomeWindow* window = show();
    QBRecentDocumentsView* list = window->recentDocumentsView();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->documentURLAtRow(0), newest);

    list->setFocus();
    // No row has been selected yet, so Return has nothing to open.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(controller.documents().isEmpty());

    // Qt reports Enter on the keypad as Key_Enter with the keypad modifier; the last pair covers
    // Key_Enter arriving without it.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Enter, Qt::NoModifier}};
    for (const auto& k : keys) {
        // The previous round closed the window by opening a document, so each round shows it again
        // and takes the list from the new one.
        delegate.showWelcomeWindow();
        QBRecentDocumentsView* view = delegate.welcomeWindow()->recentDocumentsView();
        // Looked up each time, because opening a document can change the order of the recent ones.
        view->setCurrentRow(view->documentURLAtRow(0) == older ? 0 : 1);
        QTest::keyClick(view, k.key, k.modifiers);
        ASSERT_EQ(controller.documents().size(), 1) << k.key;
        EXPECT_EQ(controller.documents().first()->fileURL(), older);
        EXPECT_EQ(delegate.welcomeWindow(), nullptr) << "a new document closes the window";
        controller.documents().first()->close();
        // Delivers the deletions queued by deleteLater now, so the next round does not start with
        // leftovers of the closed document.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    delegate.showWelcomeWindow();
    QBRecentDocumentsView* view = delegate.welcomeWindow()->recentDocumentsView();
    const int newestRow = view->documentURLAtRow(0) == newest ? 0 : 1;
    const QPoint center = view->visualItemRect(view->item(newestRow)).center();
    // The click goes to the viewport because visualItemRect is given in its coordinates, and the
    // double click lands on the same spot.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    ASSERT_EQ(controller.documents().size(), 1);
    EXPECT_EQ(controller.documents().first()->fileURL(), newest);
}

TEST_F(QBWelcomeWindowTest, OtherKeysMoveTheSelectionAsUsual)
{
    controller.noteNewRecentDocumentURL(makeFile(QStringLiteral("a.zdb")));
    controller.noteNewRecentDocumentURL(makeFile(QStringLiteral("b.zdb")));
    QBRecentDocumentsView* view = show()->recentDocumentsView();
    view->setCurrentRow(0);
    // Down must still reach the list's own handling: the selection goes from row 0 to row 1 and no
    // document opens.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentRow(), 1);
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(QBWelcomeWindowTest, CloseAndShowAtLaunchButtonsAppearOnlyWhilePointerIsInside)
{
    // Moved away before the window appears, as a pointer that happens to rest over it could
    // trigger an enter event and show the buttons.
    QCursor::setPos(-5000, -5000);
    QBWelcomeWindow* window = show();
    QBWelcomeWindowContentView* content = window->contentView();
    EXPECT_TRUE(content->closeButton()->isHidden());
    EXPECT_TRUE(content->showAtLaunchButton()->isHidden());

    // Enter and leave are sent by hand, so the result does not hang on the platform moving a real
    // pointer.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), content->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(content, &enter);
    EXPECT_FALSE(content->closeButton()->isHidden());
    EXPECT_FALSE(content->showAtLaunchButton()->isHidden());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(content, &leave);
    EXPECT_TRUE(content->closeButton()->isHidden());
}

TEST_F(QBWelcomeWindowTest, ShowAtLaunchIsTheDefaultAndTheCloseButtonClosesTheWindow)
{
    QBWelcomeWindow* window = show();
    QCheckBox* showAtLaunch = window->contentView()->showAtLaunchButton();
    EXPECT_TRUE(showAtLaunch->isChecked());
    showAtLaunch->setChecked(false);
    // The check box writes its state through at once, without waiting for the window to close.
    EXPECT_FALSE(defaults.boolForKey(QBAppDelegate::QBShowWelcomeWindow));
    window->contentView()->closeButton()->click();
    // Closing clears the delegate's pointer, so the local window pointer must not be used from
    // here on.
    EXPECT_EQ(delegate.welcomeWindow(), nullptr);
}

TEST_F(QBWelcomeWindowTest, ContentIsRoundedWhiteOrDarkGreyAndTheCornersStayClear)
{
    QBWelcomeWindow* window = show();
    QBWelcomeWindowContentView* content = window->contentView();
    const QImage light = window->grab().toImage();
    // Sampled in the middle of the width and just above the lower edge, away from the rounded
    // corners.
    EXPECT_EQ(light.pixelColor(light.width() / 2, light.height() - 3), QColor(Qt::white));
    // Alpha 0 in two opposite corners shows that the rounding leaves them unpainted and the
    // translucent window lets them through.
    EXPECT_EQ(light.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(light.pixelColor(light.width() - 1, light.height() - 1).alpha(), 0);

    // The palette is set on the content view alone, so the dark image is grabbed from that view
    // and not from the window.
    content->setPalette(QBAppDelegate::darkPalette());
    ASSERT_TRUE(QB::hasDarkAppearance(content));
    EXPECT_EQ(content->backgroundColor(), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    const QImage dark = content->grab().toImage();
    // A grey of 0.2 is 51 in eight bits, as 0.2 times 255.
    EXPECT_EQ(dark.pixelColor(dark.width() / 2, dark.height() - 3).red(), 51);
}

TEST_F(QBWelcomeWindowTest, DraggingTheBackgroundMovesTheWindow)
{
    QBWelcomeWindow* window = show();
    window->move(200, 200);
    // Lets the move settle, so that the position read next is the real starting point of the drag.
    QTest::qWait(10);
    const QPoint before = window->pos();
    QBWelcomeWindowContentView* content = window->contentView();
    const QPoint start(content->width() / 2, content->height() - 5);
    QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, start);
    // A move has no button that caused it, hence NoButton, while the left button is listed as
    // held. The global position is worked out before the window moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 20)), content->mapToGlobal(QPointF(start + QPoint(30, 20))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &move);
    QTest::mouseRelease(content, Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 20));
    // The window travels as far as the pointer: from (200, 200) it would end at (230, 220).
    EXPECT_EQ(window->pos(), before + QPoint(30, 20));
}

TEST_F(QBWelcomeWindowTest, WebButtonsOpenTheApplicationsAddressesOnly)
{
    QBWelcomeWindow* window = show();
    // Without application texts there is nothing to open.
    window->showSupportPage();
    window->showChangelog();
    EXPECT_TRUE(browsed.isEmpty());
}

} // namespace
