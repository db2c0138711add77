/*
 * Checks the application delegate: its settings, launch and reopening, error texts, preferences
 * window and update check. Each test gets its own temporary folder, settings, controller and
 * delegate from DelegateFixture, and sets the delegate's answer, modal window or update address
 * before the call under test. Alerts and opened URLs are recorded by the fixture, and the tests
 * read them afterwards. The clock, the application palette and the URL opener are shared by the
 * whole process, so they have to be put back. Update tests talk to a local server and wait for the
 * check to end before looking at the results.
 */
#include "document/QBAppDelegate.h"

#include "QBAppDelegateTestSupport.h"
#include "ZVTestHTTPServer.h"
#include "document/QBPreferencesWindow.h"
#include "document/QBWelcomeWindow.h"
#include "foundation/QBClock.h"
#include "platform/QBNotificationCenter.h"
#include "store/QBSQLiteDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

using Response = ZVTestHTTPServer::Response;

class QBAppDelegateTest : public ::testing::Test, public DelegateFixture {
protected:
    // The fixed time is static, so it would otherwise carry over into the next test.
    void TearDown() override { QBClock::setFixedNow({}); }
};

TEST_F(QBAppDelegateTest, RegistersTheFrameworkDefaults)
{
    const QVariantMap registered = defaults.registeredDefaults();
    EXPECT_TRUE(registered.value(QBAppDelegate::QBShowWelcomeWindow).toBool());
    EXPECT_EQ(registered.value(QBAppDelegate::QBUserInterfaceSize).toInt(), 2);
    EXPECT_TRUE(registered.value(QBAppDelegate::QBSynchronizeInBackground).toBool());
    // Appearance mode has no registered value, so a user who never chose one can be told from a
    // user who did.
    EXPECT_FALSE(registered.contains(QBAppDelegate::QBAppearanceMode));
    // Nothing is stored in the new settings file, so this 2 comes from the registered defaults.
    EXPECT_EQ(delegate.userInterfaceSize(), 2);
}

TEST_F(QBAppDelegateTest, FontTableGrowsTheBadgeByTwoAtTheLargeSizeAndKnowsNoOtherSizes)
{
    const QVariantMap large = delegate.defaultsForUserInterfaceSize(3);
    EXPECT_EQ(large.value(QStringLiteral("QBLibraryCellBadgeFontSize")).toInt(), 12);
    EXPECT_EQ(large.value(QStringLiteral("QBStandardTableCellViewFontSize")).toInt(), 13);
    // The count pins the whole table: a font added or dropped has to be matched here.
    EXPECT_EQ(large.size(), 8);
    EXPECT_EQ(delegate.defaultsForUserInterfaceSize(1).value(QStringLiteral("QBBottomBarFontSize")).toInt(), 10);
    // 0 and 4 lie just outside the known sizes 1 to 3; an unknown size gives an empty table, not
    // the nearest one.
    for (qint64 size : {0, 4, 7, -1})
        EXPECT_TRUE(delegate.defaultsForUserInterfaceSize(size).isEmpty()) << size;
}

TEST_F(QBAppDelegateTest, SettingTheSizeStoresItRegistersItsFontsAndPostsBothNotificationsInOrder)
{
    QStringList heard;
    auto sizeToken = QBNotificationCenter::defaultCenter().addObserver(
        QBAppDelegate::QBUserInterfaceSizeDidChangeNotification, &delegate, [&](const QBNotification& n) {
            heard.append(n.name);
            // Checked inside the observer: the new fonts must already be registered when the first
            // notification arrives, because listeners read them at that moment.
            EXPECT_EQ(defaults.integerForKey(QStringLiteral("QBLibraryCellBadgeFontSize")), 12);
        });
    auto updateToken = QBNotificationCenter::defaultCenter().addObserver(
        QBAppDelegate::QBUpdateUserInterfaceNotification, &delegate, [&](const QBNotification& n) { heard.append(n.name); });

    delegate.setUserInterfaceSize(3);

    EXPECT_EQ(delegate.userInterfaceSize(), 3);
    // Both observers append to one list, so this comparison checks the order as well as the
    // delivery.
    EXPECT_EQ(heard, (QStringList{QBAppDelegate::QBUserInterfaceSizeDidChangeNotification,
                                  QBAppDelegate::QBUpdateUserInterfaceNotification}));
}

TEST_F(QBAppDelegateTest, SizesOfTheWrongTypeGiveNoFontsAndNoCrash)
{
    // Two numbers without a font table and one text that is no number; each must lead to an empty
    // table.
    for (const QVariant& stored : {QVariant(0), QVariant(7), QVariant(QStringLiteral("x"))}) {
        defaults.setObject(stored, QBAppDelegate::QBUserInterfaceSize);
        EXPECT_TRUE(delegate.defaultsForUserInterfaceSize(delegate.userInterfaceSize()).isEmpty()) << stored.toString().toStdString();
        // Launching with the bad size still stored must work too. The welcome window is closed so
        // that the next value starts without one.
        delegate.launch({});
        delegate.closeWelcomeWindow();
    }
}

TEST_F(QBAppDelegateTest, MinutesInBackgroundRoundHalvesUp)
{
    // -1 means that the application has not yet left the foreground, which differs from 0 minutes
    // away.
    EXPECT_EQ(delegate.numberOfMinutesInBackground(), -1);
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
    QBClock::setFixedNow(start);
    // Takes its start time from the fixed clock, so the clock has to be set first.
    delegate.applicationDidResignActive();
    const struct {
        int seconds;
        // The values sit on both sides of each half minute: 29 s gives 0 and 30 s gives 1, while
        // 89 s is still 1 and 90 s gives 2.
        qint64 minutes;
    } cases[] = {{0, 0}, {29, 0}, {30, 1}, {89, 1}, {90, 2}};
    for (const auto& c : cases) {
        // Each case counts from the same start, not from the case before it.
        QBClock::setFixedNow(start.addSecs(c.seconds));
        EXPECT_EQ(delegate.numberOfMinutesInBackground(), c.minutes) << c.seconds;
    }
}

TEST_F(QBAppDelegateTest, LeavingTheActiveStateStartsTheBackgroundTime)
{
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
    QBClock::setFixedNow(start);
    // Emitting the signal by hand drives the delegate's own connection without any real change of
    // window focus. Becoming active must not start the count.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(delegate.numberOfMinutesInBackground(), -1);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(delegate.backgroundDate(), start);
    // 120 seconds after the recorded date is exactly 2 minutes, so rounding plays no part here.
    QBClock::setFixedNow(start.addSecs(120));
    EXPECT_EQ(delegate.numberOfMinutesInBackground(), 2);
}

TEST_F(QBAppDelegateTest, DatabaseErrorsBeneathAnErrorAddTheirDescription)
{
    const QBError database(QBDatabaseErrorDomain, 3, QStringLiteral("disk I/O error"));
    // The extra key "k" shows that the returned error keeps the rest of the user info.
    const QVariantMap info{{QBAppDelegate::QBUnderlyingErrorKey, QVariant::fromValue(database)}, {QStringLiteral("k"), 1}};
    const QBError shown = delegate.willPresentError(QBError(QStringLiteral("Doc"), 5, QStringLiteral("Not saved."), info));
    EXPECT_EQ(shown.domain(), QStringLiteral("Doc"));
    EXPECT_EQ(shown.code(), 5);
    // The database text follows the original message after one blank line; domain and code stay
    // those of the outer error.
    EXPECT_EQ(shown.message(), QStringLiteral("Not saved.\n\ndisk I/O error"));
    EXPECT_EQ(shown.userInfo().value(QStringLiteral("k")).toInt(), 1);

    // The same shape with an underlying error from another domain: only database errors add their
    // text, so the message stays as it was.
    const QBError other(QStringLiteral("Doc"), 5, QStringLiteral("Not saved."),
                        {{QBAppDelegate::QBUnderlyingErrorKey, QVariant::fromValue(QBError(QStringLiteral("Net"), 1, QStringLiteral("x")))}});
    EXPECT_EQ(delegate.willPresentError(other).message(), QStringLiteral("Not saved."));
    EXPECT_EQ(delegate.willPresentError(QBError(QStringLiteral("Doc"), 1, QStringLiteral("plain"))).message(), QStringLiteral("plain"));
}

TEST_F(QBAppDelegateTest, LaunchWithTheWelcomeWindowOnShowsItOnceAndMakesNoUntitledDocument)
{
    // No arguments and nothing to reopen, so the default setting brings up the welcome window.
    delegate.launch({});
    ASSERT_NE(delegate.welcomeWindow(), nullptr);
    QBWelcomeWindow* shown = delegate.welcomeWindow();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_EQ(delegate.launches, 1);
    // A second request must keep the window that exists and not make another.
    delegate.showWelcomeWindow();
    EXPECT_EQ(delegate.welcomeWindow(), shown);
}

TEST_F(QBAppDelegateTest, LaunchOpensCommandLineFilesAndHandsURLsOnWithoutTheWelcomeWindow)
{
    const QUrl file = makeFile(QStringLiteral("a.zdb"));
    // One argument of each kind: a path to an existing file becomes a document, an address with a
    // scheme goes to handleOpenURL(), and the last text is neither and reaches neither list.
    delegate.launch({file.toLocalFile(), QStringLiteral("zelvano://auth?code=1"), QStringLiteral("not a url at all")});
    ASSERT_EQ(controller.documents().size(), 1);
    EXPECT_EQ(controller.documents().first()->fileURL(), file);
    EXPECT_EQ(delegate.openedURLs, QList<QUrl>{QUrl(QStringLiteral("zelvano://auth?code=1"))});
    // The welcome setting is still on; having something to open is what keeps the window away.
    EXPECT_EQ(delegate.welcomeWindow(), nullptr);
}

TEST_F(QBAppDelegateTest, DocumentsOpenAtQuitAreReopenedAtTheNextLaunch)
{
    const QUrl a = makeFile(QStringLiteral("a.zdb"));
    controller.openDocumentWithContentsOfURL(a, false, {});
    // Writes the list of open documents to the settings, which are all that the second controller
    // and delegate below share with the first pair.
    delegate.applicationWillTerminate();

    QBDocumentController nextController(&defaults);
    nextController.setDocumentFactory([] { return std::make_unique<FakeDocument>(); });
    TestAppDelegate next(&defaults, &nextController);
    next.launch({});
    ASSERT_EQ(nextController.documents().size(), 1);
    EXPECT_EQ(nextController.documents().first()->fileURL(), a);
    // A reopened document takes the place of the welcome window, just as a file on the command
    // line does.
    EXPECT_EQ(next.welcomeWindow(), nullptr);
}

TEST_F(QBAppDelegateTest, WithoutTheWelcomeWindowTheMostRecentDocumentOpensElseAnUntitledOne)
{
    defaults.setBool(false, QBAppDelegate::QBShowWelcomeWindow);
    // True tells the caller to make an untitled document, since there is no recent one to open.
    EXPECT_TRUE(delegate.applicationShouldOpenUntitledFile());
    delegate.launch({});
    ASSERT_EQ(controller.documents().size(), 1);
    EXPECT_TRUE(controller.documents().first()->fileURL().isEmpty());
    controller.documents().first()->close();
    // Deferred deletions wait for an event loop, and none runs in this test, so they are delivered
    // by hand before documents are counted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QUrl recent = makeFile(QStringLiteral("recent.zdb"));
    // The document noted last counts as the most recent, so "older" has to go in first.
    controller.noteNewRecentDocumentURL(makeFile(QStringLiteral("older.zdb")));
    controller.noteNewRecentDocumentURL(recent);
    // False because the call has itself opened the recent document; answering true would add an
    // untitled one beside it.
    EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
    ASSERT_EQ(controller.documents().size(), 1);
    EXPECT_EQ(controller.documents().first()->fileURL(), recent);
}

TEST_F(QBAppDelegateTest, AModalWindowKeepsTheRecentDocumentClosedAndNoUntitledOneOpens)
{
    defaults.setBool(false, QBAppDelegate::QBShowWelcomeWindow);
    controller.noteNewRecentDocumentURL(makeFile(QStringLiteral("recent.zdb")));
    QDialog modal;
    // The dialog is never shown: the delegate's activeModalWindow() simply returns this pointer.
    delegate.modal = &modal;
    // False although nothing was opened, so neither the recent document nor an untitled one
    // appears behind the modal window.
    EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(QBAppDelegateTest, ARecentDocumentWhoseFileIsGoneSaysSoAndLeavesTheList)
{
    const QUrl gone = makeFile(QStringLiteral("gone.zdb"));
    const QUrl kept = makeFile(QStringLiteral("kept.zdb"));
    controller.noteNewRecentDocumentURL(kept);
    // Noted last, so this is the document that will be tried.
    controller.noteNewRecentDocumentURL(gone);
    // Removed only after it was noted, so the list still names a file that no longer exists.
    QFile::remove(gone.toLocalFile());
    defaults.setBool(false, QBAppDelegate::QBShowWelcomeWindow);

    // The failed attempt still answers false: the user gets the alert and not an unexpected
    // untitled document.
    EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
    EXPECT_TRUE(controller.documents().isEmpty());
    ASSERT_EQ(delegate.alerts.size(), 1);
    EXPECT_TRUE(delegate.alerts.first().title.contains(gone.toLocalFile()));
    // Only the missing entry goes; the other one stays and is not opened in its place.
    EXPECT_EQ(controller.recentDocumentURLs(), QList<QUrl>{kept});
}

TEST_F(QBAppDelegateTest, ADocumentThatDoesNotReadIsReportedAndStaysInTheList)
{
    const QUrl damaged = makeFile(QStringLiteral("damaged.zdb"));
    QFile file(damaged.toLocalFile());
    file.open(QIODevice::WriteOnly);
    // makeFile() leaves an empty file, which FakeDocument reads without error; this content is
    // what makes it fail.
    file.write("damaged");
    // Closing writes out the buffered bytes, so the read that follows sees them.
    file.close();
    controller.noteNewRecentDocumentURL(damaged);
    delegate.openDocument(damaged);
    EXPECT_TRUE(controller.documents().isEmpty());
    ASSERT_EQ(delegate.alerts.size(), 1);
    EXPECT_EQ(delegate.alerts.first().title, QStringLiteral("The document could not be read."));
    // The file is still there, unlike in the test before, so its entry is kept and the user can
    // try again.
    EXPECT_EQ(controller.recentDocumentURLs(), QList<QUrl>{damaged});
}

// The user's own Cancel of a read needs no alert (the damaged file above shares its code, not its domain).
TEST_F(QBAppDelegateTest, ACancelledOpenShowsNoAlert)
{
    const QUrl cancelled = makeFile(QStringLiteral("cancelled.zdb"));
    QFile file(cancelled.toLocalFile());
    file.open(QIODevice::WriteOnly);
    file.write("cancelled");
    file.close();
    delegate.openDocument(cancelled);
    // The open did fail, so the missing alert below is not due to a document having opened.
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(delegate.alerts.isEmpty());
}

TEST_F(QBAppDelegateTest, CreatingADocumentClosesTheWelcomeWindow)
{
    delegate.showWelcomeWindow();
    // A QPointer turns null when its object is destroyed, so the last check can tell a deleted
    // window from a hidden one.
    QPointer<QBWelcomeWindow> window = delegate.welcomeWindow();
    ASSERT_TRUE(controller.openUntitledDocumentAndDisplay(true, nullptr));
    // The delegate lets go of the window at once, while the object itself lives until the deferred
    // deletion is delivered.
    EXPECT_EQ(delegate.welcomeWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(QBAppDelegateTest, URLEventsReachTheHandlerOnlyWhenTheyParse)
{
    delegate.handleURLEvent(QStringLiteral("db-key://1/connect?code=abc"));
    // An empty text, one without a scheme, and one with a space in the host and a broken percent
    // escape: none of them may reach the handler.
    for (const QString& bad : {QString(), QStringLiteral("no scheme here"), QStringLiteral("http://exa mple.com/%zz")})
        delegate.handleURLEvent(bad);
    EXPECT_EQ(delegate.openedURLs, QList<QUrl>{QUrl(QStringLiteral("db-key://1/connect?code=abc"))});
}

TEST_F(QBAppDelegateTest, UserActivityReloadsTheMatchingLogInWindowAndAnswersNo)
{
    // A stand-in with a "reload" slot: reloading sets the source again.
    struct LogInWindow : QTextBrowser {
        // QTextBrowser's reload() ends in this virtual method, so counting here counts reloads
        // without loading a page.
        void doSetSource(const QUrl&, QTextDocument::ResourceType) override { ++reloads; }
        int reloads = 0;
    } window;
    // The window names the address it waits for in this property, and the delegate compares the
    // activity's address with it.
    window.setProperty("reloadURL", QUrl(QStringLiteral("https://login.example.com/done")));
    delegate.modal = &window;
    EXPECT_FALSE(delegate.continueUserActivity(QStringLiteral("NSUserActivityTypeBrowsingWeb"),
                                               QUrl(QStringLiteral("https://other.example.com/"))));
    // Another address leaves the window alone, so being modal is not enough for a reload.
    EXPECT_EQ(window.reloads, 0);
    // The answer is false here as well, although the reload took place.
    EXPECT_FALSE(delegate.continueUserActivity(QStringLiteral("NSUserActivityTypeBrowsingWeb"),
                                               QUrl(QStringLiteral("https://login.example.com/done"))));
    EXPECT_EQ(window.reloads, 1);
}

TEST_F(QBAppDelegateTest, AppearanceModeSwitchesThePaletteAndBack)
{
    // Read before any mode is set, as the colour to come back to.
    const QColor platformWindow = QApplication::palette().color(QPalette::Window);
    defaults.setInteger(2, QBAppDelegate::QBAppearanceMode);
    // Lightness runs from 0 to 255, so 128 divides dark from light: mode 2 must fall below it and
    // mode 1 above.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    defaults.setInteger(1, QBAppDelegate::QBAppearanceMode);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    // A value that is no known mode brings back the platform's palette, which also leaves the
    // shared application palette as later tests expect it.
    defaults.setObject(QStringLiteral("x"), QBAppDelegate::QBAppearanceMode);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), platformWindow);
}

// The sample document: a new untitled document is asked for its sample data.
TEST_F(QBAppDelegateTest, SampleDocumentIsANewUntitledDocument)
{
    delegate.openSampleDocument();
    ASSERT_EQ(controller.documents().size(), 1);
    // Having no file address, the sample has to be given a place when it is first saved.
    EXPECT_TRUE(controller.documents().first()->fileURL().isEmpty());
}

// Preferences.

// The pane views are properties of the subclass, read by name.
class PaneDelegate : public TestAppDelegate {
public:
    using TestAppDelegate::TestAppDelegate;
    // The order matters: the first pane is the one shown when no usable choice is stored.
    QStringList preferencesPanes() const override { return {QStringLiteral("General"), QStringLiteral("Display")}; }
};

class QBPreferencesTest : public QBAppDelegateTest {
protected:
    QBPreferencesTest()
        : panes(&defaults, &controller)
    {
        // Fixed sizes make the expected window sizes easy to work out: the second pane is 150
        // taller and 100 wider.
        general.setFixedSize(400, 200);
        display.setFixedSize(500, 350);
        // The delegate finds a pane by property name and expects a QWidget pointer, so both
        // properties are set before the window is first asked for.
        panes.setProperty("generalView", QVariant::fromValue<QWidget*>(&general));
        panes.setProperty("displayView", QVariant::fromValue<QWidget*>(&display));
    }
    ~QBPreferencesTest() override
    {
        // The window goes first: the panes are the subclass's.
        panes.preferencesWindow()->close();
    }

    // Declared before the delegate, so the panes are destroyed after it.
    QWidget general;
    QWidget display;
    PaneDelegate panes;
};

TEST_F(QBPreferencesTest, PanesAreFoundByTheirViewPropertyAndTheirActionsExclusive)
{
    // The key is the pane's name with a small first letter and "View" added.
    EXPECT_EQ(QBAppDelegate::preferencesPaneViewKey(QStringLiteral("Display")), QStringLiteral("displayView"));
    EXPECT_EQ(panes.viewForPreferencesPane(QStringLiteral("Display")), &display);
    // A pane without such a property gives null.
    EXPECT_EQ(panes.viewForPreferencesPane(QStringLiteral("Missing")), nullptr);

    QBPreferencesWindow* window = panes.preferencesWindow();
    EXPECT_EQ(window->selectedPane(), QStringLiteral("General"));
    // Triggering the action takes the same path as a click on the pane's button.
    window->actionForPane(QStringLiteral("Display"))->trigger();
    EXPECT_EQ(window->paneView(), &display);
    EXPECT_TRUE(window->actionForPane(QStringLiteral("Display"))->isChecked());
    EXPECT_FALSE(window->actionForPane(QStringLiteral("General"))->isChecked());
    // The choice is stored at once, without waiting for the window to close.
    EXPECT_EQ(defaults.stringForKey(QBAppDelegate::QBLastPreferencesPane), QStringLiteral("Display"));
}

TEST_F(QBPreferencesTest, ATallerPaneGrowsTheWindowDownwardsKeepingItsTopEdge)
{
    panes.showPreferencesWindow();
    QBPreferencesWindow* window = panes.preferencesWindow();
    window->move(100, 120);
    // Lets the events of showing and moving be handled, so that the geometry read next is the
    // settled one.
    QTest::qWait(10);
    const int top = window->geometry().top();
    const int height = window->height();
    panes.selectPreferencesPane(QStringLiteral("Display"));
    EXPECT_EQ(window->geometry().top(), top);
    // The panes differ by 350 - 200 = 150, and whatever height the toolbar takes is in both
    // values, so it cancels out.
    EXPECT_EQ(window->height(), height + 150);
    EXPECT_EQ(window->width(), 500);
}

TEST_F(QBPreferencesTest, AStoredPaneThatIsNoLongerThereFallsBackToTheFirst)
{
    // Stored before the window is first made; the name matches no pane of this delegate.
    defaults.setObject(QStringLiteral("Accounts"), QBAppDelegate::QBLastPreferencesPane);
    EXPECT_EQ(panes.preferencesWindow()->selectedPane(), QStringLiteral("General"));
}

TEST_F(QBPreferencesTest, TheLastPaneIsShownAgainAndClosingCommitsTheEditAndOnlyHides)
{
    defaults.setObject(QStringLiteral("Display"), QBAppDelegate::QBLastPreferencesPane);
    // A child of the pane, so it is shown with the pane, and the pane deletes it.
    auto* field = new QLineEdit(&display);
    QString committed;
    QObject::connect(field, &QLineEdit::editingFinished, [&] { committed = field->text(); });
    panes.showPreferencesWindow();
    QBPreferencesWindow* window = panes.preferencesWindow();
    EXPECT_EQ(window->selectedPane(), QStringLiteral("Display"));
    // Keyboard focus is given only within an active window, and without focus the field would have
    // no edit to finish.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field->setFocus();
    // setText() does not emit editingFinished, so the committed text can only come from closing
    // the window.
    field->setText(QStringLiteral("typed"));
    QPointer<QBPreferencesWindow> alive(window);
    window->close();
    EXPECT_EQ(committed, QStringLiteral("typed"));
    EXPECT_FALSE(window->isVisible());
    // Closing hides the window without deleting it, and the next request returns the same object.
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(panes.preferencesWindow(), window);
}

// Update check.

class QBUpdateCheckTest : public QBAppDelegateTest {
protected:
    // Lets Qt finish the closed TLS sessions and deferred deletions before the next test.
    void TearDown() override
    {
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A second round catches deletions that were scheduled while the first one was handled.
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QBAppDelegateTest::TearDown();
    }

    void serve(const Response& response)
    {
        // The reply is captured by value because the route is called long after this function has
        // returned.
        server.route("/updates", [response](const ZVTestHTTPServer::Request&) { return response; });
        delegate.updates = server.url(QStringLiteral("/updates"));
    }
    void check(bool notify)
    {
        delegate.checkForUpdatesAndNotify(notify);
        // The request is asynchronous, so the event loop runs until the check reports its end; a
        // check that takes over 10 seconds fails the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate.isCheckingForUpdates(); }, 10000));
    }

    ZVTestHTTPServer server;
};

TEST_F(QBUpdateCheckTest, AVersionAndAnAddressOfferTheDownloadInTheBrowser)
{
    // The newline at the end is allowed and does not become part of the address.
    serve(Response::text(200, "2.5 https://downloads.example.com/zelvano-2.5.deb\n"));
    delegate.answer = 0; // Download
    check(false);
    ASSERT_EQ(delegate.alerts.size(), 1);
    EXPECT_TRUE(delegate.alerts.first().message.contains(QStringLiteral("2.5")));
    // Accepting hands the address to the URL opener, which the fixture records; the application
    // does not download the package itself.
    EXPECT_EQ(browsed, QList<QUrl>{QUrl(QStringLiteral("https://downloads.example.com/zelvano-2.5.deb"))});
    // The query tells the server which program and system versions are asking.
    const QUrl sent = server.requests().first().url();
    EXPECT_TRUE(sent.query().contains(QStringLiteral("currentVersion=")));
    EXPECT_TRUE(sent.query().contains(QStringLiteral("systemVersion=")));
}

TEST_F(QBUpdateCheckTest, IgnoringTheOfferOpensNothing)
{
    serve(Response::text(200, "2.5 https://downloads.example.com/z.deb"));
    // The answer is still -1, which TestAppDelegate turns into the last button, the cancel one.
    check(false);
    ASSERT_EQ(delegate.alerts.size(), 1);
    EXPECT_TRUE(browsed.isEmpty());
}

TEST_F(QBUpdateCheckTest, RepliesThatAreNoOfferReportNoUpdateOnlyWhenAsked)
{
    // An offer is a version, one space and an https address. These replies break that in turn:
    // nothing, no address, a third word, two spaces, bytes that are not UTF-8, two other schemes,
    // a control character, and a text far too long.
    const QByteArray replies[] = {
        "", "2.5", "2.5 https://a.example.com/x extra", "2.5  https://a.example.com/x", "\xff\xfe https://a.example.com/x",
        "2.5 http://a.example.com/x", "2.5 file:///usr/bin/x", "<b>2.5</b>\x01 https://a.example.com/x",
        QByteArray(5000, 'a') + " https://a.example.com/x",
    };
    for (const QByteArray& reply : replies) {
        delegate.alerts.clear();
        serve(Response::text(200, reply));
        // Each reply is checked twice: a check the user asked for reports with a single OK button,
        // and a silent one shows nothing.
        check(true);
        ASSERT_EQ(delegate.alerts.size(), 1) << reply.left(40).constData();
        EXPECT_EQ(delegate.alerts.first().buttons, QStringList{QStringLiteral("OK")});
        delegate.alerts.clear();
        check(false);
        EXPECT_TRUE(delegate.alerts.isEmpty());
    }
    EXPECT_TRUE(browsed.isEmpty());
}

TEST_F(QBUpdateCheckTest, MarkupInTheVersionIsShownAsPlainText)
{
    // The markup contains no space, since a space would end the version.
    const auto offer = QBAppDelegate::updateOfferFromReply("<img/src=x>2.5 https://a.example.com/x");
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->version, QStringLiteral("<img/src=x>2.5"));
    serve(Response::text(200, "<b>2.5</b> https://a.example.com/x"));
    check(false);
    ASSERT_EQ(delegate.alerts.size(), 1);
    // The tags arrive in the message as they were sent, neither removed nor interpreted.
    EXPECT_TRUE(delegate.alerts.first().message.contains(QStringLiteral("<b>2.5</b>")));
}

TEST_F(QBUpdateCheckTest, AFailedServerOrAnErrorStatusMeansNoUpdate)
{
    // The body is a valid offer, so only the status can be the reason for refusing it.
    serve(Response::text(500, "2.5 https://a.example.com/x"));
    check(true);
    ASSERT_EQ(delegate.alerts.size(), 1);
    EXPECT_EQ(delegate.alerts.first().buttons, QStringList{QStringLiteral("OK")});
    delegate.alerts.clear();
    Response cut = Response::text(200, "2.5 https://a.example.com/x");
    // Here the status is good but the connection ends early, so part of a reply must not be taken
    // for an offer.
    cut.dropAfter = 3;
    serve(cut);
    check(true);
    EXPECT_EQ(delegate.alerts.size(), 1);
}

TEST_F(QBUpdateCheckTest, AnHTTPEndpointIsRefusedWithoutARequest)
{
    ZVTestHTTPServer plain(ZVTestHTTPServer::Security::Plain);
    // This server would answer with a valid offer, so the OK alert below shows that it was not
    // asked.
    plain.route("/updates", [](const ZVTestHTTPServer::Request&) { return Response::text(200, "2.5 https://a.example.com/x"); });
    delegate.updates = plain.url(QStringLiteral("/updates"));
    check(true);
    // Gives a request sent by mistake time to arrive before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(plain.requests().size(), 0);
    ASSERT_EQ(delegate.alerts.size(), 1);
    EXPECT_EQ(delegate.alerts.first().buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(QBUpdateCheckTest, ASecondCheckWhileOneRunsDoesNothing)
{
    Response slow = Response::text(200, "2.5 https://a.example.com/x");
    // The delay keeps the first check running while the second one is started.
    slow.delayMs = 200;
    serve(slow);
    delegate.checkForUpdatesAndNotify(false);
    EXPECT_TRUE(delegate.isCheckingForUpdates());
    // Asks for a notice, so a second check that did run would show up as another request and
    // another alert.
    delegate.checkForUpdatesAndNotify(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate.isCheckingForUpdates(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(delegate.alerts.size(), 1);
}

TEST_F(QBUpdateCheckTest, ARedirectToPlainHTTPIsNotFollowed)
{
    ZVTestHTTPServer plain(ZVTestHTTPServer::Security::Plain);
    plain.route("/updates", [](const ZVTestHTTPServer::Request&) { return Response::text(200, "2.5 https://a.example.com/x"); });
    // The first request goes to the usual server, which passes the client on to an unencrypted
    // address.
    serve(Response::redirect(302, plain.url(QStringLiteral("/updates")).toEncoded()));
    check(false);
    QTest::qWait(50);
    EXPECT_EQ(plain.requests().size(), 0);
    // The plain server holds a valid offer, so following the redirect would have raised an alert
    // even in this silent check.
    EXPECT_TRUE(delegate.alerts.isEmpty());
}

} // namespace
