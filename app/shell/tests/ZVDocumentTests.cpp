/*
 * Tests the document class from opening to export: converting legacy files, unlocking, filling the
 * window, activation, search, command validation and writing older formats. Fake readers and
 * writers are installed through static factories and follow global scripts, because the document
 * creates them itself and a test cannot reach the instances. RecordingDocument replaces alerts and
 * activation steps by lists and counters. Much of the work is queued on the event loop, so many
 * tests process events between an action and its check, and a few check the state before that pass
 * as well.
 */
#include "shell/ZVDocument.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/session/ZVImportSession.h"

#include "shell/ZVDocumentWindow.h"
#include "library/screens/ZVLegacyDocumentFormats.h"
#include "shell/ZVLibraryController.h"

#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "controls/QBAlert.h"
#include "document/QBDocumentController.h"
#include "import/ZVLibraryImport.h"
#include "library/ZVLibrary.h"
#include "foundation/QBClock.h"
#include "library/ZVDatabaseManager.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBTreeNodesDataSource.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// How the fake legacy reader behaves; one per test.
struct LegacyScript {
    // NoStore fails in open(); Throws and Refuses get past it and fail in importInto(), one by an
    // exception and the other by an error.
    enum Mode { Imports, NoStore, Throws, Refuses };
    Mode mode = Imports;
    // The password the content needs; empty: none.
    QString password;
    // The synchronizations the content had on.
    QStringList activeHandlers;
    // Counts successful imports only, as the failing modes leave importInto() before the
    // increment.
    int imports = 0;
    // Whether the watched document's progress window was up at each open.
    const QBDocument* watched = nullptr;
    QList<bool> progressAtOpen;
};

LegacyScript script;

class FakeLegacyReader : public ZVLegacyDocumentReader {
public:
    bool open(const QUrl&, const QString& password, QBError* error) override
    {
        // Nothing is recorded until a test sets the watched document, which keeps the first
        // opening out of the list.
        if (script.watched) {
            const QWidget* progress = script.watched->loadingProgressWindow();
            script.progressAtOpen << (progress && progress->isVisible());
        }
        if (script.mode == LegacyScript::NoStore) {
            QBError::set(error, QStringLiteral("Fake"), 1, QStringLiteral("no store"));
            return false;
        }
        // A wrong password is not a failure to open. With "secret" in the script, open() with
        // "wrong" returns true and leaves the reader locked, which the document must find out
        // through isLocked().
        locked_ = !script.password.isEmpty() && password != script.password;
        return true;
    }
    bool isLocked() const override { return locked_; }
    bool importInto(ZVDatabaseManager&, QBError* error) override
    {
        // This exception must not escape from the document's conversion; the tests expect it to
        // come out as an ordinary error.
        if (script.mode == LegacyScript::Throws)
            throw std::runtime_error("damaged section");
        if (script.mode == LegacyScript::Refuses) {
            QBError::set(error, QStringLiteral("Fake"), 2, QStringLiteral("unreadable"));
            return false;
        }
        ++script.imports;
        return true;
    }
    QStringList activeSynchronizationHandlers() const override { return script.activeHandlers; }

private:
    bool locked_ = false;
};

// The writer's last calls, and whether it fails.
struct WriterScript {
    QStringList versions;
    QList<QUrl> packages;
    bool fails = false;
};

WriterScript writerScript;

class FakeLegacyWriter : public ZVLegacyDocumentWriter {
public:
    std::optional<QByteArray> archiveData(ZVDatabaseManager&, const QString& version, QBError* error) override
    {
        // The version is noted before the failure check, so a failed call is recorded too.
        writerScript.versions << version;
        if (writerScript.fails) {
            QBError::set(error, QStringLiteral("Fake"), 3, QStringLiteral("cannot archive"));
            return std::nullopt;
        }
        // The version is part of the bytes, so a file's contents tell which call wrote it: "3.0"
        // gives "archive:3.0" and an empty version gives "archive:".
        return QByteArray("archive:") + version.toUtf8();
    }
    bool exportPackage(ZVDatabaseManager&, const QUrl& url, QBError*) override
    {
        writerScript.packages << url;
        return true;
    }
};

// A document whose alerts, activation steps and panels the test records.
class RecordingDocument : public ZVDocument {
public:
    RecordingDocument() { setAutosaveDelay(-1); }

    QStringList conversionAlerts;
    QList<QBError> presentedErrors;
    int launchBlockRuns = 0;
    int providerLaunches = 0;
    int connectionChecks = 0;
    int plannedUpdates = 0;

    void presentError(const QBError& error) override { presentedErrors << error; }

protected:
    // The end of the alert is not reported back, so the sequence after a conversion stops here.
    // ConversionSequenceDocument below is the one that continues it.
    void showConversionAlert(const QString& fileName) override { conversionAlerts << fileName; }
    void runLaunchBlocks() override { ++launchBlockRuns; }
    void launchImportDataProviders() override { ++providerLaunches; }
    void checkBankConnections() override { ++connectionChecks; }
    void updatePlannedTransactionsStatus() override { ++plannedUpdates; }
};

// Installs the fakes for each test and resets both scripts, so that no test sees the modes,
// passwords or counters of an earlier one.
class ZVDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = {};
        writerScript = {};
        ZVLegacyDocumentFormats::setReaderFactory([](const QString&) { return std::make_unique<FakeLegacyReader>(); });
        ZVLegacyDocumentFormats::setWriterFactory([] { return std::make_unique<FakeLegacyWriter>(); });
    }
    void TearDown() override
    {
        // The factories are static and would otherwise outlive the fixture.
        ZVLegacyDocumentFormats::setReaderFactory({});
        ZVLegacyDocumentFormats::setWriterFactory({});
        QBClock::setFixedNow({});
    }

    // A v4 archive as the type check sees it: a binary property list.
    QUrl legacyFile(const QString& name = QStringLiteral("My Ledger.zelva"))
    {
        // The default name contains a space and an extension, and the tests look for it both
        // without the extension (display name) and in full (errors and alerts).
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bplist00 some archived sections");
        // The file object is destroyed on return, which flushes and closes it before the caller
        // opens the path.
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir folder;
};

TEST_F(ZVDocumentTest, ALegacyArchiveOpensLockedUntilItsPasswordConvertsIt)
{
    script.password = QStringLiteral("secret");
    QBDocumentController controller;
    // The factory makes the controller open a RecordingDocument, which is what permits the static
    // cast in the callback.
    controller.setDocumentFactory([] { return std::make_unique<RecordingDocument>(); });
    RecordingDocument* document = nullptr;
    controller.openDocumentWithContentsOfURL(legacyFile(), false, [&](QBDocument* opened, bool, const QBError& error) {
        EXPECT_TRUE(error.isNull()) << error.message().toStdString();
        document = static_cast<RecordingDocument*>(opened);
    });
    // The callback has to have run by now; no events are processed in between.
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->displayName(), QStringLiteral("My Ledger"));
    EXPECT_TRUE(document->isProtected());
    EXPECT_FALSE(document->oldURL().isEmpty());
    EXPECT_EQ(document->oldType(), QStringLiteral("com.tressock.zelvano.zelva"));
    // The legacy file is never the document's file.
    EXPECT_TRUE(document->fileURL().isEmpty());

    // Each retry decodes the file again under the progress window.
    script.watched = document;
    EXPECT_FALSE(document->unlock(QStringLiteral("wrong")));
    // A wrong password leaves the document locked and ready for another attempt, with nothing
    // imported.
    EXPECT_TRUE(document->isProtected());
    EXPECT_EQ(script.imports, 0);

    ASSERT_TRUE(document->unlock(QStringLiteral("secret")));
    EXPECT_EQ(script.imports, 1);
    // One entry for the wrong password and one for the right one, both with the progress window
    // visible.
    EXPECT_EQ(script.progressAtOpen, (QList<bool>{true, true}));
    EXPECT_EQ(document->loadingProgressWindow(), nullptr);
    // The old URL and type exist only while the conversion is pending, and success clears them.
    EXPECT_TRUE(document->oldURL().isEmpty());
    EXPECT_TRUE(document->oldType().isEmpty());
    // The legacy password becomes the password of the converted document, so an empty one is now
    // rejected.
    EXPECT_TRUE(document->databaseManager()->checkPassword(QStringLiteral("secret")));
    EXPECT_FALSE(document->databaseManager()->checkPassword(QString()));
    // The edited state and the alert are checked after an event pass, because they may be queued
    // rather than set by unlock().
    QCoreApplication::processEvents();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->conversionAlerts, QStringList{QStringLiteral("My Ledger.zelva")});
}

TEST_F(ZVDocumentTest, ALegacyFileWithoutPasswordConvertsAtOnceAndStaysWithoutPassword)
{
    RecordingDocument document;
    ASSERT_TRUE(document.readFromURL(legacyFile(), nullptr));
    EXPECT_FALSE(document.isProtected());
    EXPECT_EQ(script.imports, 1);
    // An empty password being accepted means that the new database has none.
    EXPECT_TRUE(document.databaseManager()->checkPassword(QString()));
    EXPECT_TRUE(document.oldURL().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(document.conversionAlerts.size(), 1);
}

TEST_F(ZVDocumentTest, AConversionThatFailsForAnotherReasonOpensNothingAndNamesTheFile)
{
    const struct {
        const char* name;
        LegacyScript::Mode mode;
        bool registered;
    } cases[] = {
        {"no reader for the format", LegacyScript::Imports, false},
        {"no store", LegacyScript::NoStore, true},
        {"exception halfway", LegacyScript::Throws, true},
        {"unreadable archive", LegacyScript::Refuses, true},
    };
    // Whatever the cause, the result must be the same: one answer without a document, an error
    // naming the file and no document left in the controller.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        script = {};
        script.mode = testCase.mode;
        // Without a factory there is no reader for the type, so the script's mode plays no part in
        // this case.
        if (!testCase.registered)
            ZVLegacyDocumentFormats::setReaderFactory({});
        QBDocumentController controller;
        controller.setDocumentFactory([] { return std::make_unique<RecordingDocument>(); });
        QBError error;
        bool answered = false;
        controller.openDocumentWithContentsOfURL(legacyFile(), false, [&](QBDocument* opened, bool, const QBError& failure) {
            EXPECT_EQ(opened, nullptr);
            error = failure;
            // Tells a callback that reported an error from one that never came.
            answered = true;
        });
        EXPECT_TRUE(answered);
        EXPECT_TRUE(error.message().contains(QStringLiteral("My Ledger.zelva"))) << error.message().toStdString();
        EXPECT_TRUE(controller.documents().isEmpty());
        // Puts back the factory that the first case removed, or the later cases would fail for its
        // reason rather than their own.
        ZVLegacyDocumentFormats::setReaderFactory([](const QString&) { return std::make_unique<FakeLegacyReader>(); });
    }
}

TEST_F(ZVDocumentTest, AConversionFailingAfterThePasswordShowsTheErrorAndClosesTheDocument)
{
    script.password = QStringLiteral("secret");
    RecordingDocument document;
    ASSERT_TRUE(document.readFromURL(legacyFile(), nullptr));
    ASSERT_TRUE(document.isProtected());
    QSignalSpy closed(&document, &QBDocument::didClose);
    // The mode changes after the file was opened locked, so the failure happens during the unlock
    // and not during the reading.
    script.mode = LegacyScript::Throws;
    EXPECT_FALSE(document.unlock(QStringLiteral("secret")));
    QCoreApplication::processEvents();
    ASSERT_EQ(document.presentedErrors.size(), 1);
    EXPECT_TRUE(document.presentedErrors.first().message().contains(QStringLiteral("My Ledger.zelva")));
    // The document is already open here, unlike in the failures at opening, so it must show the
    // error itself and then close.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(document.conversionAlerts.isEmpty());
}

TEST_F(ZVDocumentTest, TheSidebarGetsANewManagerOnTheNextPass)
{
    RecordingDocument document;
    ASSERT_TRUE(document.initializeUntitled(nullptr));
    // Checked before the event pass on purpose: the sidebar still has no manager right after the
    // document got one.
    EXPECT_EQ(document.libraryController()->databaseManager(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(document.libraryController()->databaseManager(), document.databaseManager());
}

// Answers the configuration question of an opened statement with a new configuration.
class StatementDocument : public ZVDocument {
public:
    void chooseStatementConfiguration(const QString&, const QBClass*, StatementConfigurationAnswer answer) override
    {
        // Answers at once, so the import goes on without a dialog.
        answer(true, QString());
    }
};

TEST_F(ZVDocumentTest, StatementFilesAndStoredProvidersJoinOneImportSession)
{
    StatementDocument document;
    ASSERT_TRUE(document.initializeUntitled(nullptr));
    ZVImportSession* session = document.importSession();
    ASSERT_TRUE(session);
    EXPECT_NE(session->databaseManager(), document.databaseManager()) << "the session works on a copy";
    const QString path = folder.filePath(QStringLiteral("statement.qif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("!Type:Bank\nD01/02/2024\nT-5\n^\n");
    // The import reads the path while this object is still in scope, so the bytes must be written
    // out first.
    file.close();
    // A file type without an importer is refused, and the provider count below shows that it added
    // nothing.
    EXPECT_FALSE(document.importStatementFile(folder.filePath(QStringLiteral("notes.pdf"))));
    EXPECT_TRUE(document.importStatementFile(path));
    ASSERT_EQ(session->dataProviders().size(), 1);
    EXPECT_EQ(session->dataProviders().first()->pluginClass()->name(), "ZVQIFImportPlugin");
    // The session is kept by the document, so a later import joins the same one.
    EXPECT_EQ(document.importSession(), session);
}

TEST_F(ZVDocumentTest, TheWindowSetUpFillsThePanesTheToolbarAndThePrintSettings)
{
    RecordingDocument document;
    ASSERT_TRUE(document.initializeUntitled(nullptr));
    document.showWindows();
    ZVDocumentWindow* window = document.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), ZVDocument::WindowNibName);
    QBMainViewController* main = document.mainViewControllerObject();
    // Showing the window delivers the manager without a separate event pass in the test.
    EXPECT_EQ(document.libraryController()->databaseManager(), document.databaseManager());
    EXPECT_EQ(main->leftView(), document.libraryController()->view());
    EXPECT_EQ(main->leftBarView(), document.libraryController()->barView());
    QWidget* item = window->toolBarItemWithTag(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(main->viewControl()->parentWidget(), item);
    // Minimum and maximum both equal the size hint, which fixes the toolbar item to the size of
    // its control.
    EXPECT_EQ(item->minimumSize(), main->viewControl()->sizeHint());
    EXPECT_EQ(item->maximumSize(), main->viewControl()->sizeHint());
    EXPECT_EQ(window->centralWidget(), main->view());
    EXPECT_EQ(document.printInfo().orientation(), QBPrintInfo::Orientation::Landscape);
    EXPECT_DOUBLE_EQ(document.printInfo().scalingFactor(), 0.8);

    // A separate print setup for invoices starts from the defaults: it must become portrait at
    // full size, and not take over the document's landscape at 0.8.
    QBPrintInfo invoices;
    document.configureDefaultPrintInfo(invoices, QStringLiteral("Invoices"));
    EXPECT_EQ(invoices.orientation(), QBPrintInfo::Orientation::Portrait);
    EXPECT_DOUBLE_EQ(invoices.scalingFactor(), 1.0);
}

TEST_F(ZVDocumentTest, ADirectBankProviderWithChosenAccountsWarnsOnceWithTheWayToTheProviders)
{
    int sheets = 0;
    const QString command = QStringLiteral("manageImportDataProviders:");
    // The program's own sheet comes back for the tests after this one.
    const auto restore = qScopeGuard(
        [&, program = ZVDocument::registerSheet(command, [&sheets](ZVDocument*) { ++sheets; })] {
            // The capture ran registerSheet() when the guard was built, which installed the
            // counting sheet and returned the previous one. That one is registered again here.
            ZVDocument::registerSheet(command, program);
        });
    struct Case {
        bool direct;
        bool accounts;
        bool warns;
    };
    // A direct provider alone is not enough for the warning; it also needs chosen accounts.
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
        // The trace reads 0, 10 or 11: the tens digit is direct, the units digit is accounts.
        SCOPED_TRACE(c.direct * 10 + c.accounts);
        RecordingDocument document;
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        if (c.direct) {
            // The provider must be in the library before showWindows(), since the warning is
            // expected as soon as the window is shown.
            auto* provider = QBDatabaseObject::create<ZVLinxoImportDataProvider>(document.zvDatabaseManager());
            auto info = std::make_shared<ZVLinxoAccountInfo>();
            info->setName(QStringLiteral("Cheque"));
            if (c.accounts)
                provider->setAccountInfos(ZVLinxoAccountInfoList{info});
            ZVLibraryImport::of(document.zvDatabaseManager()->library()).addImportDataProviders({provider});
        }
        document.showWindows();
        QList<QBAlert*> alerts;
        // Hidden alerts are ignored; only what the user would see counts.
        for (QBAlert* alert : document.window()->findChildren<QBAlert*>())
            if (alert->isVisible())
                alerts << alert;
        ASSERT_EQ(alerts.size(), c.warns ? 1 : 0);
        if (!c.warns)
            continue;
        EXPECT_EQ(alerts[0]->informativeText(), QBLocalizedString(QStringLiteral("LinxoWarning")));
        ASSERT_EQ(alerts[0]->buttons().size(), 2);
        // Index 1 is the second button, the one leading to the providers.
        alerts[0]->buttons().at(1)->click();
        QCoreApplication::processEvents();
        // The counter runs over the whole loop, so 1 also means that the silent cases opened no
        // sheet.
        EXPECT_EQ(sheets, 1) << "the second button shows the providers";
    }
}

TEST_F(ZVDocumentTest, ActivationRunsAtOnceAndTwoSecondsLaterButNotAfterAShortAbsence)
{
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    // With a fixed clock, the length of an absence is decided by the test and not by its running
    // time.
    QBClock::setFixedNow(start);
    RecordingDocument document;
    ASSERT_TRUE(document.initializeUntitled(nullptr));
    document.showWindows();
    // Never in the background yet: the steps run.
    EXPECT_EQ(document.plannedUpdates, 1);
    // Planned transactions are updated at once, while the launch blocks wait for the delay.
    EXPECT_EQ(document.launchBlockRuns, 0);
    // At least one run, not exactly one, because the platform may add an activation of its own.
    QTRY_VERIFY_WITH_TIMEOUT(document.launchBlockRuns >= 1, 5000);
    // Bank connections are checked in the same delayed step as the launch blocks, so both counters
    // move together.
    EXPECT_EQ(document.connectionChecks, document.launchBlockRuns);
    // The preference that launches providers is not set yet.
    EXPECT_EQ(document.providerLaunches, 0);
    // The platform may activate the application by itself once the window shows, which (never in
    // the background yet) runs the steps again: let that settle before counting.
    QTest::qWaitForWindowActive(document.window(), 1000);
    QTest::qWait(ZVDocument::activationDelayMs + 300);
    // Later checks compare with these counts, as the number of activations so far can differ
    // between platforms.
    const int planned = document.plannedUpdates;
    const int launches = document.launchBlockRuns;

    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Simulates an absence: the clock is set before each signal, so the document sees the given
    // number of minutes between leaving and returning. Real window focus is not involved.
    const auto awayFor = [&](int minutes) {
        QBClock::setFixedNow(start);
        emit application->applicationStateChanged(Qt::ApplicationInactive);
        QBClock::setFixedNow(start.addSecs(minutes * 60));
        emit application->applicationStateChanged(Qt::ApplicationActive);
    };
    awayFor(3);
    // Waits past the delay, so that a wrongly started delayed step would show up in the counts.
    QTest::qWait(ZVDocument::activationDelayMs + 300);
    EXPECT_EQ(document.plannedUpdates, planned);
    EXPECT_EQ(document.launchBlockRuns, launches);

    QBUserDefaults::standardUserDefaults()->setBool(true, ZVDocument::ZVLaunchImportDataProvidersOnOpen);
    // Three minutes away started nothing and five do, so the limit lies above three minutes and at
    // five at most.
    awayFor(5);
    EXPECT_EQ(document.plannedUpdates, planned + 1);
    QTRY_COMPARE_WITH_TIMEOUT(document.launchBlockRuns, launches + 1, 5000);
    EXPECT_EQ(document.connectionChecks, launches + 1);
    EXPECT_EQ(document.providerLaunches, 1);
    // Defaults are shared by the process, so the key is removed for later tests.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(ZVDocument::ZVLaunchImportDataProvidersOnOpen);
}

TEST_F(ZVDocumentTest, TheSidebarStateTravelsUnderItsKey)
{
    RecordingDocument document;
    ASSERT_TRUE(document.initializeUntitled(nullptr));
    document.showWindows();
    const QVariantMap state = document.encodeRestorableState();
    ASSERT_TRUE(state.contains(ZVDocument::LibraryControllerStateKey));
    // The sidebar's state is a nested map under its own key, apart from the document's other
    // state.
    EXPECT_TRUE(state.value(ZVDocument::LibraryControllerStateKey).canConvert<QVariantMap>());
    document.restoreState(state);
}

// Shows a document window with a search menu that offers two plain lists, so switching between
// them can be followed in the text and in the check marks.
class SearchCommandsTest : public ZVDocumentTest {
protected:
    void SetUp() override
    {
        ZVDocumentTest::SetUp();
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        document.showWindows();
        auto* menu = new QMenu;
        for (QBTreeNodesDataSource* list : {&accounts, &transactions}) {
            QAction* item = menu->addAction(list->name());
            item->setCheckable(true);
            // Each item carries the address of its list as a number, which ties the menu item to
            // the data source.
            item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(list)));
        }
        document.window()->setSearchMenu(menu);
    }
    QList<bool> menuStates() const
    {
        QList<bool> states;
        // The states come in menu order: accounts first, then transactions.
        for (QAction* item : document.searchMenu()->actions())
            states << item->isChecked();
        return states;
    }

    // The lists are declared after the document and are therefore destroyed before it.
    RecordingDocument document;
    QBTreeNodesDataSource accounts{QStringLiteral("Accounts")};
    QBTreeNodesDataSource transactions{QStringLiteral("Transactions")};
};

TEST_F(SearchCommandsTest, SwitchingTheSearchedListMovesTheTextAndTheMenuState)
{
    document.setSearchedDataSource(&accounts);
    document.searchField()->setText(QStringLiteral("rent"));
    // Text typed into the field goes straight to the searched list.
    EXPECT_EQ(accounts.searchString(), QStringLiteral("rent"));
    // Choosing the list already searched changes nothing.
    document.setSearchedDataSource(&accounts);
    EXPECT_EQ(accounts.searchString(), QStringLiteral("rent"));

    document.setSearchedDataSource(&transactions);
    // The text moves rather than being copied: the old list loses its filter and the new one takes
    // it over.
    EXPECT_EQ(accounts.searchString(), QString());
    EXPECT_EQ(transactions.searchString(), QStringLiteral("rent"));
    EXPECT_EQ(document.searchField()->placeholderText(), QStringLiteral("Transactions"));
    EXPECT_EQ(menuStates(), (QList<bool>{false, true}));

    document.search(QStringLiteral("food"));
    EXPECT_EQ(transactions.searchString(), QStringLiteral("food"));
    document.selectSearchField();
    EXPECT_EQ(document.window()->focusWidget(), document.searchField());
    // Detaches the list, because the document outlives both lists and would keep a pointer to a
    // destroyed one.
    document.setSearchedDataSource(nullptr);
}

TEST_F(SearchCommandsTest, ALockedDocumentDisablesEveryCommand)
{
    const QStringList commands = {QStringLiteral("saveDocument:"), QStringLiteral("addAccount:"),
                                  QStringLiteral("addTransaction:"), QStringLiteral("printDocument:"),
                                  QStringLiteral("undo:"), QStringLiteral("selectSearchField:")};
    // Shows that saving is allowed before the lock, so the refusal below comes from the unlock
    // view.
    EXPECT_TRUE(document.validateCommand(QStringLiteral("saveDocument:")));
    // Without data providers or listed transactions, their commands are off.
    EXPECT_FALSE(document.validateCommand(QStringLiteral("launchImportDataProviders:")));
    EXPECT_FALSE(document.validateCommand(QStringLiteral("export:")));
    document.showUnlockView();
    for (const QString& command : commands) {
        EXPECT_FALSE(document.validateCommand(command)) << command.toStdString();
        // Some commands may have no action in the window; where there is one, it must be disabled
        // as well.
        if (QAction* action = document.window()->action(command))
            EXPECT_FALSE(action->isEnabled()) << command.toStdString();
    }
}

class LegacyExportTest : public ZVDocumentTest {
protected:
    void SetUp() override
    {
        ZVDocumentTest::SetUp();
        ASSERT_TRUE(document.initializeUntitled(nullptr));
    }
    QByteArray contents(const QString& path) const
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so missing and empty files look the same to
        // the callers.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    RecordingDocument document;
};

TEST_F(LegacyExportTest, TheTwoArchiveTagsDifferOnlyByVersionAndTheThirdWritesAPackage)
{
    const QString first = folder.filePath(QStringLiteral("old.zelva"));
    const QString second = folder.filePath(QStringLiteral("current.zelva"));
    // Tag 1 asks the writer for version "3.0", tag 2 passes an empty version, and tag 3 hands the
    // URL to the package export.
    ASSERT_TRUE(document.exportInOlderFormat(1, QUrl::fromLocalFile(first)));
    ASSERT_TRUE(document.exportInOlderFormat(2, QUrl::fromLocalFile(second)));
    EXPECT_EQ(writerScript.versions, (QStringList{QStringLiteral("3.0"), QString()}));
    EXPECT_EQ(contents(first), QByteArray("archive:3.0"));
    EXPECT_EQ(contents(second), QByteArray("archive:"));
    const QUrl package = QUrl::fromLocalFile(folder.filePath(QStringLiteral("ledger.zelvadb")));
    ASSERT_TRUE(document.exportInOlderFormat(3, package));
    // The fake writes no package, so the recorded URL is what shows that the call arrived.
    EXPECT_EQ(writerScript.packages, QList<QUrl>{package});
}

TEST_F(LegacyExportTest, AFailedExportKeepsTheOldFileAndReportsTheError)
{
    const QString existing = folder.filePath(QStringLiteral("kept.zelva"));
    {
        // The inner scope closes the file, so its contents are on disk before the export runs.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("previous export");
    }
    writerScript.fails = true;
    QBError error;
    EXPECT_FALSE(document.exportInOlderFormat(2, QUrl::fromLocalFile(existing), &error));
    EXPECT_FALSE(error.isNull());
    // The archive must exist before the target is touched, or a failed export would cost the user
    // the earlier file.
    EXPECT_EQ(contents(existing), QByteArray("previous export"));

    // A target that cannot be written: its folder is a file.
    writerScript.fails = false;
    // The path treats a regular file as a folder, so opening the target fails although the writer
    // succeeds.
    const QString blocked = existing + QStringLiteral("/inside.zelva");
    EXPECT_FALSE(document.exportInOlderFormat(1, QUrl::fromLocalFile(blocked), &error));
    // The error must name the target, as this time it comes from writing the file and not from the
    // writer.
    EXPECT_TRUE(error.message().contains(QStringLiteral("inside.zelva"))) << error.message().toStdString();
    EXPECT_EQ(contents(existing), QByteArray("previous export"));
}

// The conversion alert, then the notice naming the synchronizations that were on
// (none: no notice), then Save As.
class ConversionSequenceDocument : public RecordingDocument {
public:
    QStringList steps;

protected:
    void showConversionAlert(const QString& fileName) override
    {
        steps << QStringLiteral("alert ") + fileName;
        // Reports the alert as ended right away, which lets the document go on to the next step.
        conversionAlertDidEnd();
    }
    void showInactiveHandlersNotice(const QStringList& activeHandlers, std::function<void()> done) override
    {
        steps << QStringLiteral("notice ") + activeHandlers.join(QLatin1Char(','));
        // Save As waits for this callback; without it the sequence would end at the notice.
        done();
    }
    QUrl chooseSaveURL() override
    {
        steps << QStringLiteral("save");
        // An empty URL stands for no choice, so nothing is saved and the recorded step is all the
        // test needs.
        return {};
    }
};

TEST_F(ZVDocumentTest, AfterAConversionTheSynchronizationsThatWereOnAreNamedBeforeSaveAs)
{
    const struct {
        QStringList activeHandlers;
        QStringList steps;
    } cases[] = {
        {{}, {QStringLiteral("alert My Ledger.zelva"), QStringLiteral("save")}},
        {{QStringLiteral("Folder"), QStringLiteral("Dropbox")},
         {QStringLiteral("alert My Ledger.zelva"), QStringLiteral("notice Folder,Dropbox"), QStringLiteral("save")}},
    };
    for (const auto& c : cases) {
        script.activeHandlers = c.activeHandlers;
        ConversionSequenceDocument document;
        ASSERT_TRUE(document.readFromURL(legacyFile(), nullptr));
        // The handler names are known as soon as the file is read, before the alert is shown.
        EXPECT_EQ(document.synchronizationHandlersTurnedOff(), c.activeHandlers);
        QCoreApplication::processEvents();
        // A second pass lets steps run that were queued during the first one.
        QCoreApplication::processEvents();
        EXPECT_EQ(document.steps, c.steps);
    }
    // The text is checked for the names only, so its wording and language may change.
    const QString notice = ZVDocument::inactiveHandlersNotice({QStringLiteral("Folder"), QStringLiteral("Dropbox")});
    EXPECT_TRUE(notice.contains(QStringLiteral("Folder")) && notice.contains(QStringLiteral("Dropbox"))) << notice.toStdString();
}

} // namespace
