/*
 * Drives password locking of documents through real windows and key events, then checks the
 * monitor that reports when a session goes away. A fixture saves a file with one document and
 * other documents read it back, so the lock state comes from what is on disk. The tests judge a
 * lock from outside: the cover shows, the main view is hidden, and the action and toolbar are
 * disabled. The monitor test sends D-Bus signals over a bus started just for it, so it needs no
 * login manager or desktop session.
 */
#include "DocumentTestSupport.h"

#include "document/QBDocumentLockView.h"
#include "document/QBDocumentUnlockView.h"
#include "document/QBSessionStateMonitor.h"
#include "window/QBViewController.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// A document shown in a window with a toolbar, a main view and one validated action.
class WindowedDocument : public TestDocument {
public:
    // The window is shown here because isVisible() is false for a child of a hidden window;
    // without show(), isLocked() could not be true even for a locked document.
    WindowedDocument() {
        window.addToolBar(QStringLiteral("Tools"));
        window.setCentralWidget(new QWidget);
        window.resize(640, 480);
        // centralWidget() is null until setCentralWidget() has run, so the view has to be made
        // after it.
        mainController.setView(new QWidget(window.centralWidget()));
        setMainViewController(&mainController);
        action.setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
        window.addAction(&action);
        addValidatedAction(&action);
        window.show();
    }
    // The method is const, so the member window is const inside it; the cast gives callers the
    // mutable widget the signature promises.
    QWidget* windowForSheet() const override { return const_cast<QMainWindow*>(&window); }
    void documentWillBecomeActive() override { ++becameActive; }

    QMainWindow window;
    QBViewController mainController;
    QAction action{QStringLiteral("New Account")};
    // Stays 0 while the document is locked and goes to 1 on unlocking, so it shows that activation
    // waits for the password.
    int becameActive = 0;
};

class QBDocumentLockTest : public ::testing::Test {
protected:
    // An empty password gives a plain file. The name is fixed, so a second call in the same test
    // writes over the first file. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    QUrl protectedDocument(const QString& password) {
        const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("locked.zdb")));
        TestDocument document;
        EXPECT_TRUE(document.initializeUntitled(nullptr));
        if (!password.isEmpty())
            document.databaseManager()->protectWithPassword(password);
        EXPECT_TRUE(saveAndWait(document, url, QBDocument::SaveOperation::SaveAs).isNull());
        return url;
    }

    // The null check on unlockView() comes before its use, so a document without a cover gives
    // false and does not crash. One failed condition is enough for false, so a false result does
    // not prove the document is unlocked; tests check isProtected() for that.
    static bool isLocked(WindowedDocument& document) {
        return document.isProtected() && document.unlockView() && document.unlockView()->isVisible()
            && !document.mainController.view()->isVisible() && !document.action.isEnabled()
            && !document.window.findChild<QToolBar*>()->isEnabled();
    }

    QTemporaryDir dir;
};

TEST_F(QBDocumentLockTest, APasswordDocumentOpensLockedAndOnlyTheRightPasswordUnlocksIt) {
    const QUrl url = protectedDocument(QStringLiteral("s3cret"));
    WindowedDocument document;
    // Reading succeeds without the password: the document opens, but covered.
    ASSERT_TRUE(document.readFromURL(url, nullptr));
    EXPECT_TRUE(isLocked(document));
    // The cover fills the central widget only, which leaves the toolbar outside it; that is why
    // the toolbar must be disabled as well.
    EXPECT_EQ(document.unlockView()->geometry(), document.window.centralWidget()->rect());

    QLineEdit* field = document.unlockView()->passwordField();
    QTest::keyClicks(field, QStringLiteral("wrong"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(isLocked(document));
    // The refused text must be gone, because keyClicks() adds to what the field holds: the next
    // try would otherwise be "wrongs3cret".
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(document.becameActive, 0);

    QTest::keyClicks(field, QStringLiteral("s3cret"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(document.isProtected());
    EXPECT_TRUE(document.action.isEnabled());
    EXPECT_TRUE(document.mainController.view()->isVisible());
    EXPECT_EQ(document.becameActive, 1);
    // The cover may outlive the unlock call for a moment, so the test runs the event loop for up
    // to two seconds until it is no longer a child of the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return document.window.findChild<QBDocumentUnlockView*>() == nullptr; }, 2000));
}

TEST_F(QBDocumentLockTest, AWindowMadeAfterLoadingIsCoveredWhenItLoads) {
    const QUrl url = protectedDocument(QStringLiteral("pw"));
    TestDocument bare;
    ASSERT_TRUE(bare.readFromURL(url, nullptr));
    EXPECT_TRUE(bare.isProtected());
    // With no window to cover, the document is still protected but has no unlock view.
    EXPECT_EQ(bare.unlockView(), nullptr);

    WindowedDocument document;
    // Undoes the show() of the constructor, so the file is read while the window is hidden;
    // windowDidLoad() is then called by hand before showing it.
    document.window.hide();
    ASSERT_TRUE(document.readFromURL(url, nullptr));
    document.windowDidLoad();
    document.window.show();
    EXPECT_TRUE(isLocked(document));
}

TEST_F(QBDocumentLockTest, SleepLocksAPasswordDocumentEvenWithASheetOpenAndTheSheetComesBack) {
    WindowedDocument document;
    ASSERT_TRUE(document.readFromURL(protectedDocument(QStringLiteral("pw")), nullptr));
    ASSERT_TRUE(document.unlock(QStringLiteral("pw")));
    auto* sheet = new QDialog(&document.window);
    auto* input = new QLineEdit(sheet);
    // A window-modal dialog blocks input to its parent window, so a sheet left open would keep the
    // user from typing in the unlock field.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    input->setText(QStringLiteral("half typed"));

    document.workspaceWillSleep();
    EXPECT_TRUE(isLocked(document));
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(document.unlock(QStringLiteral("pw")));
    EXPECT_TRUE(sheet->isVisible());
    // The text survives because the same dialog is hidden and shown again, not closed and rebuilt.
    EXPECT_EQ(input->text(), QStringLiteral("half typed"));

    WindowedDocument open;
    // Without a password there would be nothing to unlock with, so sleep must leave this document
    // open and usable.
    ASSERT_TRUE(open.readFromURL(protectedDocument(QString()), nullptr));
    open.workspaceWillSleep();
    EXPECT_FALSE(open.isProtected());
    EXPECT_TRUE(open.action.isEnabled());
}

TEST_F(QBDocumentLockTest, TheLockViewSetsChangesAndRemovesThePassword) {
    WindowedDocument document;
    ASSERT_TRUE(document.readFromURL(protectedDocument(QString()), nullptr));
    // Fills all three fields, hidden ones included, and returns whether lock() accepted them. A
    // refused attempt leaves the view up, so its fields can be checked afterwards.
    auto attempt = [&](const QString& current, const QString& password, const QString& confirmation) {
        document.showLockView();
        QBDocumentLockView* view = document.lockView();
        view->currentPasswordField()->setText(current);
        view->newPasswordField()->setText(password);
        view->confirmPasswordField()->setText(confirmation);
        return document.lock();
    };
    // An empty new password is refused, and so is "a" confirmed as "b"; neither may set a password
    // or mark the document edited.
    EXPECT_FALSE(attempt({}, {}, {}));
    EXPECT_FALSE(attempt({}, QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_TRUE(document.lockView()->newPasswordField()->text().isEmpty());
    EXPECT_FALSE(document.hasPassword());
    EXPECT_FALSE(document.isDocumentEdited());
    // isHidden() reads the widget's own flag. With no password set there is nothing to confirm or
    // remove, so both controls are hidden.
    EXPECT_TRUE(document.lockView()->currentPasswordField()->isHidden());
    EXPECT_TRUE(document.lockView()->removeButton()->isHidden());

    EXPECT_TRUE(attempt({}, QStringLiteral("one"), QStringLiteral("one")));
    EXPECT_TRUE(document.hasPassword());
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(document.lockView(), nullptr);

    // Changing and removing need the current password.
    EXPECT_FALSE(attempt(QStringLiteral("wrong"), QStringLiteral("two"), QStringLiteral("two")));
    EXPECT_FALSE(document.lockView()->currentPasswordField()->isHidden());
    EXPECT_FALSE(document.removeLock());
    // The refused removal left the view open, so correcting the current password in place is
    // enough for the second try.
    document.lockView()->currentPasswordField()->setText(QStringLiteral("one"));
    EXPECT_TRUE(document.removeLock());
    EXPECT_FALSE(document.hasPassword());
    document.showLockView();
    EXPECT_TRUE(document.lockView()->removeButton()->isHidden());
    document.hideLockView();
    EXPECT_TRUE(document.mainController.view()->isVisible());
}

// A private bus the monitor listens on and the test signals on.
class PrivateBus {
public:
    // With --nofork the daemon stays the child process that terminate() can reach, and
    // --print-address=1 writes its address to standard output. If no line comes within five
    // seconds, the address stays empty and the test skips.
    PrivateBus() {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        // Qt keeps connections by name for the whole process, so these names must match the ones
        // given to connect().
        QDBusConnection::disconnectFromBus(QStringLiteral("monitor"));
        QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address, name); }

    QProcess daemon;
    QString address;
};

TEST(QBSessionStateMonitor, SleepLockInactiveSessionAndScreenSaverEachReport) {
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon could not start";
    const QString session = QStringLiteral("/org/freedesktop/login1/session/_7");
    // Both bus arguments get the same named connection, so login1 and screen saver signals all
    // arrive over the one private bus.
    QBSessionStateMonitor monitor(bus.connect(QStringLiteral("monitor")), bus.connect(QStringLiteral("monitor")), session);
    QSignalSpy reports(&monitor, &QBSessionStateMonitor::sessionWillResignActive);
    QDBusConnection sender = bus.connect(QStringLiteral("sender"));
    ASSERT_TRUE(sender.isConnected());
    auto send = [&](const QString& path, const QString& interface, const QString& name, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(arguments);
        sender.send(message);
    };
    // Pairs of rows differ in one thing, such as the boolean or the session path ending in _7 or
    // _8, so a monitor that ignores it fails one of the pair.
    const struct {
        const char* label;
        QString path, interface, name;
        QVariantList arguments;
        bool reports;
    } cases[] = {
        {"waking", QBSessionStateMonitor::login1ManagerPath, QBSessionStateMonitor::login1ManagerInterface, QStringLiteral("PrepareForSleep"), {false}, false},
        {"sleeping", QBSessionStateMonitor::login1ManagerPath, QBSessionStateMonitor::login1ManagerInterface, QStringLiteral("PrepareForSleep"), {true}, true},
        {"session lock", session, QBSessionStateMonitor::login1SessionInterface, QStringLiteral("Lock"), {}, true},
        {"another session's lock", QStringLiteral("/org/freedesktop/login1/session/_8"), QBSessionStateMonitor::login1SessionInterface, QStringLiteral("Lock"), {}, false},
        {"session inactive", session, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
         {QBSessionStateMonitor::login1SessionInterface, QVariantMap{{QStringLiteral("Active"), false}}, QStringList()}, true},
        {"session active", session, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
         {QBSessionStateMonitor::login1SessionInterface, QVariantMap{{QStringLiteral("Active"), true}}, QStringList()}, false},
        {"screen saver on", QBSessionStateMonitor::screenSaverPath, QBSessionStateMonitor::screenSaverInterface, QStringLiteral("ActiveChanged"), {true}, true},
        {"screen saver off", QBSessionStateMonitor::screenSaverPath, QBSessionStateMonitor::screenSaverInterface, QStringLiteral("ActiveChanged"), {false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops earlier reports so that each row is judged alone. A positive row ends as soon as
        // the signal arrives, while each of the four negative rows waits its full 300 ms, about
        // 1.2 seconds in all.
        reports.clear();
        send(c.path, c.interface, c.name, c.arguments);
        if (c.reports)
            EXPECT_TRUE(reports.wait(3000));
        else
            EXPECT_FALSE(reports.wait(300));
    }
}

} // namespace
