/*
 * Drives a document's import and export commands from the format pop-ups through the file panels
 * and session sheets to what ends up in the library. A test picks a format, hands over files, then
 * steps the sheet's controller by clicking its own buttons. The sheets work through queued events,
 * so the event loop has to run between a click and its check, and a sheet is gone only once
 * settle() has delivered deferred deletions. A sheet works on its own copy of the database, so
 * objects are matched across the two by ID, not by pointer. Panels, alerts and the verification
 * gate are answered by lambdas.
 */
#include "shell/ZVImportExportCommands.h"

#include "export/ZVLibraryExport.h"
#include "import/ZVLibraryImport.h"
#include "shell/ZVDocument.h"
#include "export/screens/ZVExportSessionController.h"
#include "import/screens/ZVImportSessionController.h"

#include "accounts/ZVAccount.h"
#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVUser.h"
#include "controls/QBObserverPopUpButton.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVExportSession.h"
#include "export/ZVURLExportDataHandler.h"
#include "foundation/QBObserver.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedTransaction.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVTransaction.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// The export sheet's settings and mapping pages (each asked once), validated as they come.
void validatePagesBeforeResults(ZVExportSessionController* controller)
{
    // Eight turns bound a sheet that never reaches its results, but the bound is lifted while
    // files are being written, since that lasts an unknown number of turns. Turns spent writing
    // still count, so the callers assert the page afterwards instead of relying on the loop.
    for (int page = 0; (page < 8 || controller->isWriting()) && controller->page() != ZVExportSessionController::Page::Results; ++page) {
        // A click is sent only while the sheet says it is waiting. In the other two states the
        // loop just feeds it events: blocking for one during writing, and returning at once when
        // the sheet is busy with something else.
        if (controller->isWriting())
            // The writers' end comes through the event loop.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else if (!controller->isWaiting())
            QCoreApplication::processEvents();
        else
            controller->validateButton()->click();
        // Whatever the click queued runs before the loop condition reads the page again.
        QCoreApplication::processEvents();
    }
}

using Kind = ZVImportExportCommands::Kind;

// Copies in slices of a few objects each, for the test's length.
struct SmallestCopySlices {
    // The member initializer runs before the constructor body, so this holds the budget that was
    // in force earlier. The budget is static and shared by the sheets; the destructor puts it back
    // even when a failed ASSERT leaves the test early.
    std::chrono::nanoseconds kept = ZVSessionSheetController::copySliceBudget();
    // One nanosecond is used up by the first piece of work, so a copy yields to the event loop
    // after almost nothing.
    SmallestCopySlices() { ZVSessionSheetController::setCopySliceBudget(std::chrono::nanoseconds(1)); }
    ~SmallestCopySlices() { ZVSessionSheetController::setCopySliceBudget(kept); }
};

// Looks a format up by its class name within one kind: "ZVQIFImportPlugin" is looked for among the
// imports, "ZVQIFExportPlugin" among the exports. The result is null when no class has the name,
// so callers assert it before use.
const QBClass* pluginClassNamed(Kind kind, const QString& name)
{
    for (const QBClass* pluginClass : ZVImportExportCommands::pluginClasses(kind))
        if (pluginClass->name() == name)
            return pluginClass;
    return nullptr;
}

// A provider that keeps fetching until the test lets it finish.
class SlowProvider : public ZVImportDataProvider {
public:
    // Only an idle provider starts. A request that comes while it fetches, or after it has failed,
    // returns without keeping or calling its handler.
    void getDataWithCompletionHandler(const DataHandler& handler) override
    {
        if (status() != Idle)
            return;
        setStatus(GettingData);
        // Keeping the handler instead of calling it is what holds the session on this provider
        // until finish().
        pending = handler;
    }
    void finish()
    {
        // The status changes before the handler runs, so the handler finds a provider that has
        // ended and not one still fetching.
        setStatus(Failed);
        // The exchange empties pending before the call, so a second finish() cannot run the same
        // handler twice. When nothing was requested, only the status changes.
        if (DataHandler handler = std::exchange(pending, {}))
            handler(this);
    }
    DataHandler pending;
};

// Gives a test an untitled document, a temporary folder and the two import formats used most. The
// helpers change the document itself, never a sheet's copy of it.
class ZVImportExportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes googletest skip the test body, so tests can use the document,
        // the commands and both formats without checking them again.
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        QCoreApplication::processEvents(); // the pop-ups take the manager
        commands = document.importExportCommands();
        qif = pluginClassNamed(Kind::Import, QStringLiteral("ZVQIFImportPlugin"));
        ofx = pluginClassNamed(Kind::Import, QStringLiteral("ZVOFXImportPlugin"));
        ASSERT_TRUE(qif && ofx);
    }
    // Runs before the members are destroyed, so a sheet cancelled on a test's last line is deleted
    // while its document still exists.
    void TearDown() override { settle(); }
    // Past the configuration's settings and field pages, which a new configuration asks.
    static void passAskedPages(ZVImportSessionController* controller)
    {
        // Returns at the first page that is neither of the two, so calling it when nothing is
        // asked does no harm. The bound of eight stops a page that refuses validation from looping
        // forever; the caller's check of the page then fails.
        for (int page = 0; page < 8; ++page) {
            const auto shown = controller->page();
            if (shown != ZVImportSessionController::Page::Settings && shown != ZVImportSessionController::Page::FieldMapping)
                return;
            controller->validateButton()->click();
            QCoreApplication::processEvents();
        }
    }
    // Deferred deletions are sent explicitly because processEvents() called outside a running
    // event loop leaves them undelivered. It takes several passes since a deletion can post new
    // events, and those can lead to further deletions.
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    ZVLibrary* library() const { return document.zvDatabaseManager()->library(); }
    // Writes a QIF statement with one transaction of -5.00 on an account named Checking and
    // returns its path. Whether the import has to ask for an account depends on whether the test
    // added a Checking account first.
    QString statement(const QString& name, const QString& payee = QStringLiteral("Rent"))
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return a path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The account block comes before the transaction so that the line belongs to a named
        // account; payee "Gas" gives the line "PGas". The file is closed when it goes out of
        // scope, so the returned path names a fully written statement.
        file.write(QStringLiteral("!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/02/2024\nT-5.00\nP%1\n^\n").arg(payee).toUtf8());
        return path;
    }
    // Returns the document's own object. Its counterpart in a sheet's copy is another object with
    // the same ID.
    ZVAccount* addAccount(const QString& name)
    {
        auto* account = QBDatabaseObject::create<ZVAccount>(document.zvDatabaseManager());
        account->setName(name);
        library()->addAccounts({account});
        return account;
    }
    // Creates a configuration of the given import format in the document and puts it in that
    // format's list, which the configuration pop-up observes.
    ZVImportPlugin* storedConfiguration(const QBClass* format, const QString& name)
    {
        auto* configuration = dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::create(*format, document.zvDatabaseManager()));
        ZVLibraryImport::of(library()).importPluginsList(*format)->addPlugins({configuration});
        // The name arrives once the configuration is already in the list, so an order by name
        // cannot count on it being there at the moment of joining.
        configuration->setName(name);
        return configuration;
    }
    // Adds up the accounts' own lists in the document. An import still held in a sheet's copy does
    // not show here, which lets tests tell validated work from pending work.
    qsizetype transactionCount() const
    {
        qsizetype count = 0;
        for (ZVAbstractAccount* account : library()->accounts())
            count += account->transactions().size();
        return count;
    }

    // Declared before the document so that it is destroyed after it: the files stay on disk as
    // long as the document lives.
    QTemporaryDir folder;
    ZVDocument document;
    // Borrowed from the document, so it must not be deleted here or used after the document.
    ZVImportExportCommands* commands = nullptr;
    const QBClass* qif = nullptr;
    const QBClass* ofx = nullptr;
};

TEST_F(ZVImportExportCommandsTest, FormatPopUpsListTheRegistryAndTheSelectionsCommonExtensionChoosesTheFormat)
{
    for (Kind kind : {Kind::Import, Kind::Export}) {
        const QList<const QBClass*> classes = ZVImportExportCommands::pluginClasses(kind);
        QComboBox* button = commands->formatButton(kind);
        ASSERT_EQ(button->count(), classes.size());
        // The rows must follow the registry's order, since a row is matched to its class by index
        // alone.
        for (qsizetype at = 0; at < classes.size(); ++at)
            EXPECT_EQ(button->itemText(int(at)), ZVImportExportCommands::formatDescription(classes[at], kind));
        // The first class is chosen by default. value(0) yields null for an empty list, so this
        // line can run before the check that the list has entries.
        EXPECT_EQ(commands->chosenFormat(kind), classes.value(0));
        ASSERT_FALSE(classes.isEmpty());
        // The two lists have different types; casting one branch to the base class gives the
        // conditional a common type.
        QBRuntimeObject* firstList = kind == Kind::Import
                                         ? static_cast<QBRuntimeObject*>(ZVLibraryImport::of(library()).importPluginsList(*classes[0]))
                                         : ZVLibraryExport::of(library()).exportPluginsList(*classes[0]);
        // The configuration pop-up must observe the list of the chosen format, or it would offer
        // configurations of another one.
        EXPECT_EQ(commands->pluginButton(kind)->observer()->observedObject(), firstList);
    }
    struct Case {
        QStringList files;
        const QBClass* before;
        const QBClass* after;
    };
    // The extension is compared without regard to case, and only one shared by the whole selection
    // changes the format: "a.QIF" with "b.qif" moves OFX to QIF, while "a.ofx" with "b.qif" stays.
    // An extension without a matching import format and an empty selection also leave the choice
    // alone. The paths are never opened.
    const QList<Case> cases = {
        {{QStringLiteral("/tmp/a.QIF"), QStringLiteral("/tmp/b.qif")}, ofx, qif},
        {{QStringLiteral("/tmp/a.ofx"), QStringLiteral("/tmp/b.qif")}, ofx, ofx},
        {{QStringLiteral("/tmp/a.pdf")}, ofx, ofx},
        {{}, qif, qif},
        {{QStringLiteral("/tmp/a.OFX")}, qif, ofx},
    };
    for (const Case& test : cases) {
        // Sets the starting format for this case, so that it does not inherit the result of the
        // one before.
        commands->chooseFormat(Kind::Import, test.before);
        commands->panelSelectionDidChange(test.files);
        EXPECT_EQ(commands->chosenFormat(Kind::Import), test.after) << test.files.join(u' ').toStdString();
        // Changing the format through the selection must also move the configuration pop-up to the
        // new format's list.
        EXPECT_EQ(commands->pluginButton(Kind::Import)->observer()->observedObject(),
                  ZVLibraryImport::of(library()).importPluginsList(*test.after));
    }
}

TEST_F(ZVImportExportCommandsTest, ConfigurationPopUpSortsByNameAndSelectsTheLastChoiceOfAnotherList)
{
    ZVImportPlugin* zeta = storedConfiguration(qif, QStringLiteral("Zeta"));
    ZVImportPlugin* alpha = storedConfiguration(qif, QStringLiteral("alpha"));
    // Zeta sorts second, so selecting the first row by habit would not pass the check below.
    ZVLibraryImport::of(library()).importPluginsList(*qif)->setLastSelectedPlugin(zeta);
    // Goes through another format first, because the last choice is applied only when the pop-up
    // changes to a different list.
    commands->chooseFormat(Kind::Import, ofx);
    EXPECT_EQ(commands->selectedConfiguration(Kind::Import), nullptr);
    commands->chooseFormat(Kind::Import, qif);
    QBObserverPopUpButton* button = commands->pluginButton(Kind::Import);
    EXPECT_EQ(button->selectedRepresentedObject(), zeta);
    // The order ignores case. Compared by character code, "Zeta" would come first, as Z is 90 and
    // a is 97.
    EXPECT_EQ(button->observer()->objects(), (QList<QBRuntimeObject*>{alpha, zeta}));
    // The same list again keeps what the user picked.
    button->setSelectedRepresentedObject(nullptr);
    commands->chooseFormat(Kind::Import, qif);
    EXPECT_EQ(button->selectedRepresentedObject(), nullptr);
}

// Three files share one configuration; their account, unknown to the document,
// is asked for; only a finished import records the configuration as the last choice.
TEST_F(ZVImportExportCommandsTest, ThreeFilesShareOneConfigurationAndOnlyAFinishedImportRecordsIt)
{
    // The cancelled round runs first and must leave the document's accounts and transactions as
    // they were; the finished round then imports the same three files into an account made for it.
    for (const bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finished" : "cancelled");
        ZVAccount* savings = finish ? addAccount(QStringLiteral("Savings")) : nullptr;
        ZVImportPlugin* stored = storedConfiguration(qif, finish ? QStringLiteral("Bank B") : QStringLiteral("Bank A"));
        ZVImportPluginsList* list = ZVLibraryImport::of(library()).importPluginsList(*qif);
        // Clears the last choice, so that what the list holds at the end was written by this
        // round.
        list->setLastSelectedPlugin(nullptr);
        commands->chooseFormat(Kind::Import, qif);
        commands->pluginButton(Kind::Import)->setSelectedRepresentedObject(stored);
        const qsizetype before = transactionCount();
        // Counted after Savings was added, so an equal count at the end means that the import
        // created no account, even though the statements name one the document lacks.
        const qsizetype accountsBefore = library()->accounts().size();
        commands->importURLs({QUrl::fromLocalFile(statement(QStringLiteral("one.qif"), QStringLiteral("Rent"))),
                              QUrl::fromLocalFile(statement(QStringLiteral("two.qif"), QStringLiteral("Gas"))),
                              QUrl::fromLocalFile(statement(QStringLiteral("three.qif"), QStringLiteral("Food")))});
        ZVImportSessionController* controller = commands->importSessionController();
        const QList<ZVImportDataProvider*>& providers = controller->session()->dataProviders();
        ASSERT_EQ(providers.size(), 3);
        for (ZVImportDataProvider* provider : providers) {
            // The same pointer, not just the same ID: answering the configuration's pages once
            // serves the three files.
            EXPECT_EQ(provider->plugin(), providers.first()->plugin());
            EXPECT_EQ(provider->databaseManager(), controller->databaseManager());
        }
        // Compared by ID because the providers use the sheet's copy of the configuration, whereas
        // stored belongs to the document.
        EXPECT_EQ(providers.first()->plugin()->ID(), stored->ID());
        EXPECT_EQ(providers[1]->name(), QStringLiteral("two.qif"));
        QCoreApplication::processEvents();
        passAskedPages(controller);
        ASSERT_EQ(controller->page(), ZVImportSessionController::Page::AccountsMapping);
        // There is one button per file, although the three statements name the same account.
        ASSERT_EQ(controller->accountButtons().size(), 3);
        for (QComboBox* button : controller->accountButtons()) {
            EXPECT_EQ(button->currentIndex(), 0) << "a new account by default";
            if (savings)
                button->setCurrentIndex(button->findText(QStringLiteral("Savings")));
        }
        controller->validateButton()->click();
        // Settings or field pages may also follow the accounts page; if none does, this returns at
        // once.
        passAskedPages(controller);
        ASSERT_EQ(controller->page(), ZVImportSessionController::Page::Results);
        EXPECT_EQ(transactionCount(), before) << "nothing reaches the document before validation";
        (finish ? controller->validateButton() : controller->cancelButton())->click();
        settle();
        EXPECT_FALSE(commands->hasImportSessionController());
        // The recorded choice must be the document's own object, not the copy the sheet worked
        // with.
        EXPECT_EQ(list->lastSelectedPlugin(), finish ? stored : nullptr);
        // Each statement holds one transaction, so finishing adds exactly 3 and cancelling adds 0.
        EXPECT_EQ(transactionCount(), before + (finish ? 3 : 0));
        EXPECT_EQ(library()->accounts().size(), accountsBefore);
        if (savings)
            EXPECT_EQ(savings->transactions().size(), 3);
    }
}

TEST_F(ZVImportExportCommandsTest, TheOpenPanelListsEveryImportExtensionOnceAndNoEmptyPattern)
{
    QString filter;
    // Stands in for the user: it reads the filters while the panel is there and returns false,
    // which cancels it.
    commands->setPanelRunner([&](QFileDialog& panel) {
        filter = panel.nameFilters().join(u';');
        return false;
    });
    commands->importStatements();
    settle();
    ASSERT_FALSE(filter.isEmpty());
    EXPECT_TRUE(filter.contains(QStringLiteral("*.qif"))) << filter.toStdString();
    EXPECT_TRUE(filter.contains(QStringLiteral("*.csv"))) << filter.toStdString();
    EXPECT_EQ(filter.count(QStringLiteral("*.csv")), 1) << filter.toStdString();
    // Finds a pattern whose extension is empty, that is "*." directly followed by a space or a
    // closing parenthesis, as in "(*.qif *.)".
    EXPECT_FALSE(filter.contains(QRegularExpression(QStringLiteral("\\*\\.[ )]")))) << filter.toStdString();
    EXPECT_FALSE(commands->hasImportSessionController());
}

TEST_F(ZVImportExportCommandsTest, TheEmptyChoiceOrAConfigurationDeletedMeanwhileGivesANewOne)
{
    addAccount(QStringLiteral("Checking"));
    ZVImportPlugin* doomed = storedConfiguration(qif, QStringLiteral("Doomed"));
    commands->chooseFormat(Kind::Import, qif);
    for (const bool deleted : {false, true}) {
        // The first round chooses the empty entry. The second chooses a configuration that is
        // still in the document's list but will be missing from the sheet's copy.
        commands->pluginButton(Kind::Import)->setSelectedRepresentedObject(deleted ? doomed : nullptr);
        // Asking for the controller creates the sheet with its copy before any file is handed
        // over, which leaves room to change that copy first.
        ZVImportSessionController* controller = commands->importSessionController();
        if (deleted)
            controller->databaseManager()->objectWithID(doomed->ID())->deleteObject();
        commands->importURLs({QUrl::fromLocalFile(statement(QStringLiteral("one.qif")))});
        ZVImportPlugin* used = controller->session()->dataProviders().last()->plugin();
        ASSERT_NE(used, nullptr);
        // A new configuration is used in both rounds, of the chosen format but in no list yet.
        EXPECT_NE(used->ID(), doomed->ID());
        EXPECT_EQ(&used->objectClass(), qif);
        EXPECT_EQ(used->list(), nullptr);
        // Escape ends the sheet like its cancel button: the next import gets a new sheet.
        if (deleted)
            controller->attachedWindow()->reject();
        else
            controller->cancelButton()->click();
        settle();
        EXPECT_FALSE(commands->hasImportSessionController());
    }
}

TEST_F(ZVImportExportCommandsTest, TheImportSheetCountsTheProvidersNotFetchingAndAlertsOnUndecidedLines)
{
    addAccount(QStringLiteral("Checking"));
    ZVImportSessionController* controller = commands->importSessionController();
    // The providers live on this test's stack and not in the database, so the sheet has to be
    // cancelled and settled before the test returns.
    SlowProvider first;
    SlowProvider second;
    controller->addDataProvider(&first);
    controller->addDataProvider(&second);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->page(), ZVImportSessionController::Page::Loading);
    // The title counts the providers that are not fetching: the first fetches and the second still
    // waits its turn, which makes 1 of 2.
    EXPECT_TRUE(controller->titleLabel()->text().endsWith(QStringLiteral(" : 1 / 2")));
    EXPECT_TRUE(controller->cancelButton()->isVisibleTo(controller->view()));
    EXPECT_FALSE(controller->validateButton()->isVisibleTo(controller->view()));
    // The count stays the same after this: the first has ended and the second fetches, so again 1
    // of 2 is not fetching.
    first.finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->titleLabel()->text().endsWith(QStringLiteral(" : 1 / 2"))) << "the second one fetches now";
    // A real statement joins meanwhile; the failed ones are listed with it.
    commands->chooseFormat(Kind::Import, qif);
    // The file joins the open sheet instead of starting another, which the count of three
    // providers below confirms.
    commands->importURLs({QUrl::fromLocalFile(statement(QStringLiteral("one.qif")))});
    second.finish();
    QCoreApplication::processEvents();
    passAskedPages(controller);
    ASSERT_EQ(controller->page(), ZVImportSessionController::Page::Results);
    // Two failed providers and one read statement: failures stay listed and do not keep the sheet
    // from its results.
    EXPECT_EQ(controller->providersList()->count(), 3);

    QStringList alerts;
    // Collects the messages in place of an alert that would wait for an answer.
    controller->setAlertPresenter([&alerts](const QString&, const QString& message) { alerts << message; });
    ASSERT_FALSE(controller->session()->transactions().isEmpty());
    // Takes the decision away from one line, which is enough to hold back validation: one alert,
    // the same page, and a sheet that has not ended.
    controller->session()->importedTransaction(controller->session()->transactions().first())
        ->setAction(ZVImportedTransactionAction::noAction());
    controller->validateButton()->click();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(controller->page(), ZVImportSessionController::Page::Results);
    EXPECT_FALSE(controller->hasEnded());
    controller->cancelButton()->click();
    settle();
}

TEST_F(ZVImportExportCommandsTest, TheExportPanelTakesTheChosenExtensionAtOnceAndAFinishedExportRecordsTheConfiguration)
{
    const QBClass* csv = pluginClassNamed(Kind::Export, QStringLiteral("ZVCSVExportPlugin"));
    const QBClass* qifWriter = pluginClassNamed(Kind::Export, QStringLiteral("ZVQIFExportPlugin"));
    ASSERT_TRUE(csv && qifWriter);
    auto* stored = dynamic_cast<ZVExportPlugin*>(QBDatabaseObject::create(*qifWriter, document.zvDatabaseManager()));
    ZVLibraryExport::of(library()).exportPluginsList(*qifWriter)->addPlugins({stored});
    ZVLibraryExport::of(library()).exportPluginsList(*qifWriter)->setLastSelectedPlugin(nullptr);
    commands->chooseFormat(Kind::Export, csv);
    const QString target = folder.filePath(QStringLiteral("out.qif"));
    QStringList filters;
    // The format changes while the panel is up, so the filters are read from the same panel before
    // and after: first CSV, then QIF.
    commands->setPanelRunner([&](QFileDialog& panel) {
        filters << panel.nameFilters().join(u';');
        commands->chooseFormat(Kind::Export, qifWriter);
        filters << panel.nameFilters().join(u';');
        // Has to follow the change of format, since the pop-up offers this configuration only once
        // it shows the QIF list.
        commands->pluginButton(Kind::Export)->setSelectedRepresentedObject(stored);
        panel.selectFile(target);
        return true;
    });
    commands->exportTransactions();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].contains(QStringLiteral("*.csv")));
    EXPECT_TRUE(filters[1].contains(QStringLiteral("*.qif")));
    ASSERT_TRUE(commands->hasExportSessionController());
    ZVExportSessionController* controller = commands->exportSessionController();
    QCoreApplication::processEvents();
    validatePagesBeforeResults(controller);
    ASSERT_EQ(controller->page(), ZVExportSessionController::Page::Results);
    // By now the file is written, so the page offers no way to cancel, only to close.
    EXPECT_FALSE(controller->cancelButton()->isVisibleTo(controller->view()));
    EXPECT_TRUE(QFile::exists(target));
    controller->validateButton()->click();
    settle();
    EXPECT_FALSE(commands->hasExportSessionController());
    EXPECT_EQ(ZVLibraryExport::of(library()).exportPluginsList(*qifWriter)->lastSelectedPlugin(), stored);
}

TEST_F(ZVImportExportCommandsTest, AnUnwritableExportTargetIsListedAsFailedWithItsLog)
{
    const QBClass* csv = pluginClassNamed(Kind::Export, QStringLiteral("ZVCSVExportPlugin"));
    ASSERT_NE(csv, nullptr);
    commands->chooseFormat(Kind::Export, csv);
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString target = folder.filePath(QStringLiteral("missing/out.csv"));
    commands->exportToURL(QUrl::fromLocalFile(target));
    ZVExportSessionController* controller = commands->exportSessionController();
    QCoreApplication::processEvents();
    // A failed write does not stop the sheet: it still arrives at its results, where the failure
    // is shown.
    validatePagesBeforeResults(controller);
    ASSERT_EQ(controller->page(), ZVExportSessionController::Page::Results);
    ASSERT_EQ(controller->handlersList()->count(), 1);
    EXPECT_TRUE(controller->handlersList()->item(0)->data(Qt::UserRole).toBool()) << "shown as failed";
    // The first log is laid out in a pass of its own, after the page shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->logView()->toPlainText().isEmpty(); }, 5000));
    EXPECT_FALSE(QFile::exists(target));
    controller->validateButton()->click();
    settle();
    EXPECT_FALSE(commands->hasExportSessionController());
}

TEST_F(ZVImportExportCommandsTest, WhileTheExportSheetRunsItsCopyKeepsTheDocumentsManager)
{
    const QBClass* csv = pluginClassNamed(Kind::Export, QStringLiteral("ZVCSVExportPlugin"));
    ASSERT_NE(csv, nullptr);
    commands->chooseFormat(Kind::Export, csv);
    commands->exportToURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("out.csv"))));
    ZVExportSessionController* controller = commands->exportSessionController();
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->page(), ZVExportSessionController::Page::Settings);
    // The copy remembers the manager it was taken from, and that must stay the document's current
    // one until the sheet ends.
    EXPECT_EQ(controller->databaseManager()->originalDatabaseManager(), document.databaseManager());
    // Replacing the manager now would leave the sheet's copy committing into the old one.
    for (const char* command : {"duplicateDocument:", "revertDocumentToSaved:"})
        EXPECT_FALSE(document.validateCommand(QString::fromLatin1(command))) << command;
    controller->cancelButton()->click();
    settle();
    EXPECT_FALSE(commands->hasExportSessionController());
    EXPECT_TRUE(document.validateCommand(QStringLiteral("duplicateDocument:")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("out.csv"))));
}

// A document copied in several slices: the files chosen for an import or an export join
// the sheet once its copy is there, made in that copy.
TEST_F(ZVImportExportCommandsTest, FilesChosenWhileTheSheetCopiesTheDocumentJoinOnceTheCopyIsThere)
{
    const SmallestCopySlices smallest;
    // Forty accounts at one tiny slice each keep the copy unfinished when importURLs() returns,
    // which the next checks rely on.
    for (int at = 0; at < 40; ++at)
        addAccount(QStringLiteral("Account %1").arg(at));
    commands->chooseFormat(Kind::Import, qif);
    commands->importURLs({QUrl::fromLocalFile(statement(QStringLiteral("copied.qif")))});
    ZVImportSessionController* importer = commands->importSessionController();
    ASSERT_TRUE(importer->isCopyingDocument());
    // No provider exists yet: the file waits, because a provider has to be created in the copy and
    // not in the document.
    EXPECT_TRUE(importer->session()->dataProviders().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([importer] { return !importer->isCopyingDocument(); }, 5000));
    ASSERT_EQ(importer->session()->dataProviders().size(), 1);
    EXPECT_EQ(importer->session()->dataProviders().first()->databaseManager(), importer->databaseManager());
    importer->cancelButton()->click();
    settle();
    EXPECT_FALSE(commands->hasImportSessionController());

    const QBClass* csv = pluginClassNamed(Kind::Export, QStringLiteral("ZVCSVExportPlugin"));
    ASSERT_NE(csv, nullptr);
    commands->chooseFormat(Kind::Export, csv);
    // The export sheet follows the same rule: its data handler appears only when the copy is
    // complete, and cancelling writes no file.
    commands->exportToURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("copied.csv"))));
    ZVExportSessionController* exporter = commands->exportSessionController();
    ASSERT_TRUE(exporter->isCopyingDocument());
    EXPECT_TRUE(exporter->session()->dataHandlers().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([exporter] { return !exporter->isCopyingDocument(); }, 5000));
    ASSERT_EQ(exporter->session()->dataHandlers().size(), 1);
    EXPECT_EQ(exporter->session()->dataHandlers().first()->databaseManager(), exporter->databaseManager());
    exporter->cancelButton()->click();
    settle();
    EXPECT_FALSE(commands->hasExportSessionController());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("copied.csv"))));
}

// The import sheet's copy is taken while the open panel shows, of the document as the
// panel leaves it: the sheet that follows has it at once.
TEST_F(ZVImportExportCommandsTest, TheImportSheetsCopyIsTakenWhileTheOpenPanelShows)
{
    const SmallestCopySlices smallest;
    for (int at = 0; at < 40; ++at)
        addAccount(QStringLiteral("Account %1").arg(at));
    commands->chooseFormat(Kind::Import, qif);
    const QString file = statement(QStringLiteral("ahead.qif"));
    ZVAccount* late = nullptr;
    commands->setPanelRunner([&](QFileDialog& panel) {
        // A slice per pass, an object or the listing of them each at this budget; the
        // change in the third pass starts the copy over. Enough passes for both copies.
        const qsizetype passes = 4 * document.databaseManager()->objects().count();
        for (qsizetype pass = 0; pass < passes; ++pass) {
            QCoreApplication::processEvents();
            if (pass == 2)
                late = addAccount(QStringLiteral("Late"));
        }
        panel.selectFile(file);
        return true;
    });
    commands->importStatements();
    // The sheet may open only after importStatements() has returned, so the loop runs until it is
    // there.
    ASSERT_TRUE(QTest::qWaitFor([this] { return commands->hasImportSessionController(); }, 5000));
    ZVImportSessionController* importer = commands->importSessionController();
    EXPECT_FALSE(importer->isCopyingDocument());
    ASSERT_NE(importer->databaseManager(), nullptr);
    ASSERT_NE(late, nullptr);
    // Late was added when a copy was already under way; finding it in the sheet's manager shows
    // that the copy was started over.
    EXPECT_NE(importer->databaseManager()->objectWithID<ZVAccount>(late->ID()), nullptr);
    EXPECT_EQ(importer->session()->dataProviders().size(), 1);
    importer->cancelButton()->click();
    settle();
    EXPECT_FALSE(commands->hasImportSessionController());
}

TEST_F(ZVImportExportCommandsTest, StoredProvidersLaunchThroughTheVerificationGateWhenOneIsRelayed)
{
    int gates = 0;
    bool letThrough = false;
    // Counts the requests and runs the step only when told to, so the test can see a launch that
    // is held at the gate.
    commands->setVerificationGate([&](std::function<void()> step) {
        ++gates;
        if (letThrough)
            step();
    });
    // Without a stored provider the gate is not even asked.
    commands->launchImportDataProviders();
    EXPECT_FALSE(commands->hasImportSessionController()) << "no provider: nothing happens";
    EXPECT_EQ(gates, 0);

    auto* relayed = QBDatabaseObject::create<ZVLinxo2ImportDataProvider>(document.zvDatabaseManager());
    ZVLibraryImport::of(library()).addImportDataProviders({relayed});
    // The gate is asked but keeps the step, so no sheet may appear.
    commands->launchImportDataProviders();
    EXPECT_EQ(gates, 1);
    EXPECT_FALSE(commands->hasImportSessionController());
    letThrough = true;
    commands->launchImportDataProviders();
    EXPECT_EQ(gates, 2);
    ASSERT_TRUE(commands->hasImportSessionController());
    ZVImportSession* session = commands->importSessionController()->session();
    ASSERT_EQ(session->dataProviders().size(), 1);
    // The ID matches the stored provider while the pointer differs: the session works with the
    // copy's object.
    EXPECT_EQ(session->dataProviders().first()->ID(), relayed->ID());
    EXPECT_NE(session->dataProviders().first(), relayed) << "the copy's provider";
    commands->importSessionController()->cancelButton()->click();
    settle();

    // Without a gate of its own the account-service user decides: a verified one goes through.
    commands->setVerificationGate({});
    // The user is shared by the whole process, so the verified flag is remembered here and put
    // back before the test ends.
    ZVUser* user = ZVUser::currentUser();
    const bool wasVerified = user->isVerified();
    user->setVerified(true);
    commands->launchImportDataProviders();
    EXPECT_TRUE(commands->hasImportSessionController());
    user->setVerified(wasVerified);
    commands->importSessionController()->cancelButton()->click();
}

// The configuration question of a statement file handed over by the system.
class AnsweringDocument : public ZVDocument {
public:
    // Answers at once with the fields below, as a user would through the question, and notes what
    // was asked, for example "Statement.QIF ZVQIFImportPlugin".
    void chooseStatementConfiguration(const QString& path, const QBClass* format, StatementConfigurationAnswer answer) override
    {
        asked << QStringLiteral("%1 %2").arg(QFileInfo(path).fileName(), format->name());
        answer(import, configurationID);
    }
    QStringList asked;
    bool import = true;
    // Names the configuration to use; left without an ID, the import gets a new one.
    QString configurationID;
};

TEST_F(ZVImportExportCommandsTest, AnOpenedStatementJoinsTheImportSheetWithTheAnsweredConfiguration)
{
    AnsweringDocument opened;
    ASSERT_TRUE(opened.initializeUntitled(nullptr));
    ZVLibrary* root = opened.zvDatabaseManager()->library();
    auto* stored = dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::create(*qif, opened.zvDatabaseManager()));
    ZVLibraryImport::of(root).importPluginsList(*qif)->addPlugins({stored});
    const QString path = statement(QStringLiteral("Statement.QIF"));
    struct Case {
        bool import;
        QString configurationID;
        qsizetype providers;
        bool stored;
    };
    // The order matters, because the sheet stays open between rounds. Declining gives no sheet,
    // the stored configuration gives the first provider, and an answer without an ID adds a second
    // provider with a new configuration to the same sheet.
    for (const Case& test : {Case{false, {}, 0, false}, Case{true, stored->ID(), 1, true}, Case{true, {}, 2, false}}) {
        opened.import = test.import;
        opened.configurationID = test.configurationID;
        // True even when the answer declines the import: it says that the file was taken for a
        // statement, not that it was imported.
        EXPECT_TRUE(opened.importStatementFile(path));
        ZVImportExportCommands* own = opened.importExportCommands();
        ASSERT_EQ(own->hasImportSessionController(), test.providers > 0);
        if (!test.providers)
            continue;
        const QList<ZVImportDataProvider*>& providers = own->importSessionController()->session()->dataProviders();
        ASSERT_EQ(providers.size(), test.providers);
        // The newest provider is the one this round added.
        ZVImportDataProvider* provider = providers.last();
        EXPECT_EQ(provider->name(), QStringLiteral("Statement.QIF"));
        EXPECT_EQ(provider->plugin()->ID() == stored->ID(), test.stored);
        EXPECT_EQ(&provider->plugin()->objectClass(), qif);
        EXPECT_TRUE(provider->finalizationHandler());
    }
    EXPECT_EQ(opened.asked.first(), QStringLiteral("Statement.QIF ZVQIFImportPlugin"));
    // A file whose extension belongs to no import format is refused without a question, so the
    // count of questions stays at 3.
    EXPECT_FALSE(opened.importStatementFile(folder.filePath(QStringLiteral("notes.pdf"))));
    EXPECT_EQ(opened.asked.size(), 3);
    opened.importExportCommands()->importSessionController()->cancelButton()->click();
}

} // namespace
