/*
 * Checks how a document starts a synchronization session and shows it. The fixture installs a
 * factory that makes a fake session controller, so a document asked for a session gets the fake,
 * gives it a completion and starts it. A foreground session must appear in a window attached to
 * the document's window, while a background one must show nothing. The tests at the end put the
 * framework's own controller in place of the fake and check how it ends a run and how it lays out
 * its panel.
 */
#include "DocumentTestSupport.h"

#include "controls/QBModalPanelAccessoryView.h"
#include "controls/QBModalPanelBar.h"
#include "controls/QBModalPanelFrame.h"
#include "controls/QBModalPanelLabel.h"
#include "document/QBSynchronizationSessionViewController.h"
#include "platform/QBLocalizedString.h"
#include "sync/session/QBDatabaseSynchronizationSessionPresenter.h"
#include "window/QBAttachedWindow.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FakeSessionController : public QBSynchronizationSessionViewController {
public:
    explicit FakeSessionController(Completion completion) : completion_(std::move(completion)) {}
    void start() override { ++started; }
    // Ends the session as a user's cancel would. The completion runs before this returns, so a
    // test can check the outcome on the next line.
    void cancel() override { completion_(true, QString()); }

    // Shared by all instances, so a start is counted without a pointer to the controller. SetUp
    // zeroes it, as the value would otherwise carry over from test to test.
    static inline int started = 0;

private:
    Completion completion_;
};

class WindowDocument : public TestDocument {
public:
    // The override is const but has to return a mutable widget, hence the cast; the window itself
    // is a non-const member.
    QWidget* windowForSheet() const override { return const_cast<QMainWindow*>(&window); }
    QMainWindow window;
};

class QBDocumentSynchronizationSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeSessionController::started = 0;
        // Has to be in place before a test starts a session. The first argument is ignored, and
        // the completion is moved into the fake, which keeps it until cancel.
        QBSynchronizationSessionViewController::setFactory([](const auto&, QBSynchronizationSessionViewController::Completion completion) {
            return std::make_unique<FakeSessionController>(std::move(completion));
        });
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        document.window.show();
    }
    // The factory is static state, so it is emptied for whatever test runs next.
    void TearDown() override { QBSynchronizationSessionViewController::setFactory({}); }

    WindowDocument document;
};

TEST_F(QBDocumentSynchronizationSheetTest, AForegroundSessionIsShownAsASheetAndStarted) {
    QBDatabaseSynchronizationSessionControllerProtocol* controller
        = document.startSynchronizationSessionController(nullptr, false, {});
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(FakeSessionController::started, 1);
    EXPECT_EQ(static_cast<FakeSessionController*>(controller)->databaseManager(), document.databaseManager());
    // Looked for among the window's children, so finding it also shows that the sheet hangs on the
    // document's window.
    auto* sheet = document.window.findChild<QBAttachedWindow*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frameAutosaveName(), QStringLiteral("Synchronization Session"));
    EXPECT_EQ(sheet->rootViewController(), static_cast<FakeSessionController*>(controller));
}

TEST_F(QBDocumentSynchronizationSheetTest, ABackgroundSessionShowsNothingAndGoesAfterItsEnd) {
    // Optional, so that a completion that never ran differs from one that reported false.
    std::optional<bool> cancelled;
    QBDatabaseSynchronizationSessionControllerProtocol* controller
        = document.startSynchronizationSessionController(nullptr, true, [&](bool wasCancelled, const QString&) { cancelled = wasCancelled; });
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(FakeSessionController::started, 1);
    EXPECT_EQ(document.window.findChild<QBAttachedWindow*>(), nullptr);
    controller->cancel();
    EXPECT_EQ(cancelled, true);
    QCoreApplication::processEvents();
}

TEST_F(QBDocumentSynchronizationSheetTest, WithoutARegisteredControllerTheCallerIsTold) {
    // Takes away the fake from SetUp. The call must then return null and still report a text.
    QBSynchronizationSessionViewController::setFactory({});
    std::optional<QString> message;
    EXPECT_EQ(document.startSynchronizationSessionController(nullptr, false, [&](bool, const QString& text) { message = text; }), nullptr);
    ASSERT_TRUE(message.has_value());
    EXPECT_FALSE(message->isEmpty());
}

} // namespace

namespace {

TEST_F(QBDocumentSynchronizationSheetTest, TheFrameworkControllerEndsARunWithoutAnOtherCopyOnceWithAnError) {
    QBDocument::registerSynchronizationSessionController();
    int calls = 0;
    QString message;
    // Starts as the opposite of the expected value, so the check below fails if the completion
    // never sets it.
    bool cancelled = true;
    QBDatabaseSynchronizationSessionControllerProtocol* controller = document.startSynchronizationSessionController(
        nullptr, true, [&](bool wasCancelled, const QString& text) {
            ++calls;
            cancelled = wasCancelled;
            message = text;
        });
    EXPECT_NE(controller, nullptr);
    // The count is read after queued events have run, so a second call arriving late would show as
    // 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(message.isEmpty());
}

TEST_F(QBDocumentSynchronizationSheetTest, TheFrameworkSheetShowsItsTextOnTheBarAndItsButtonsUnderTheLine) {
    QBDocument::registerSynchronizationSessionController();
    std::unique_ptr<QBSynchronizationSessionViewController> sheet =
        QBSynchronizationSessionViewController::factory()(nullptr, [](bool, const QString&) {});
    // One object is both view controller and presenter; the cast reaches the side through which
    // the text is set.
    auto* presenter = dynamic_cast<QBDatabaseSynchronizationSessionPresenter*>(sheet.get());
    ASSERT_TRUE(presenter);
    presenter->showPreparing(QStringLiteral("Preparing"));
    auto* frame = qobject_cast<QBModalPanelFrame*>(sheet->view());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->titleLabel()->parentWidget(), frame->bar());
    EXPECT_EQ(frame->title(), QStringLiteral("Preparing"));
    const QList<QPushButton*> buttons = frame->accessoryView()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->text(), QBFrameworkLocalizedString(QStringLiteral("Cancel")));
    EXPECT_TRUE(buttons.at(1)->isHidden()) << "validate waits for the changes";
}

} // namespace
