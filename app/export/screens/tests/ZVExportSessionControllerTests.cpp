/*
 * Takes the export sheet from its pages to written files, using real files in the test's folder.
 * The controller works on a copy of the document's database, so handlers and configurations are
 * made in controller.databaseManager(), and the document is checked separately after the sheet has
 * ended. The fixtures build on each other: plain targets first, then a transaction with a stored
 * CSV configuration, then a second transaction for the tests of the writing itself. Much of the
 * sheet's progress arrives as posted events, so settle() follows most actions.
 */
#include "export/screens/ZVExportSessionController.h"

#include "ZVModelTestSupport.h"

#include "export/ZVExportPluginsList.h"
#include "export/ZVExportSession.h"
#include "export/ZVExportedTransaction.h"
#include "export/ZVLibraryExport.h"
#include "export/ZVURLExportDataHandler.h"
#include "export/screens/ZVExportDataHandlerStatusCell.h"
#include "export/screens/ZVExportPluginSettingsController.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "accounts/ZVAccount.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVTransaction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>

namespace {

// The sheet alone: a manager and nothing of a document or a window.
class ZVExportSessionControllerTest : public ZVModelTest {
protected:
    // The controller must have its database before this is called, since the handler is created in
    // the controller's copy. createPlugin() takes no argument, so the class has to be set before
    // it.
    void addTarget(ZVExportSessionController& controller, const QString& path)
    {
        auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(controller.databaseManager());
        handler->setName(QFileInfo(path).fileName());
        handler->setPluginClass(&ZVCSVExportPlugin::staticClass());
        handler->createPlugin();
        // Straight to the results: no settings or mapping page is asked for.
        handler->plugin()->setShowSettings(false);
        handler->plugin()->setShowMapping(false);
        handler->setDataURL(QUrl::fromLocalFile(path));
        // With no transactions given, the target only has to show whether its file can be written.
        handler->createAccountsFromTransations({});
        controller.addDataHandler(handler);
    }
    // Handling an event can post further ones, hence several passes. processEvents() leaves
    // deferred deletions alone, so they are sent explicitly, and widgets of a page already left
    // are gone before the next check.
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(ZVExportSessionControllerTest, EachTargetIsListedWithItsOutcomeAndValidationEndsTheSheet)
{
    // The folder "missing" is not created, so the second target cannot be opened, while the first
    // one can.
    const struct {
        QString path;
        bool fails;
    } targets[] = {{folder.filePath(QStringLiteral("out.csv")), false},
                   {folder.filePath(QStringLiteral("missing/out.csv")), true}};
    ZVExportSessionController controller;
    controller.setDatabaseManager(manager.get());
    ASSERT_NE(controller.databaseManager(), manager.get()) << "the session works on a copy";
    for (const auto& target : targets)
        addTarget(controller, target.path);
    settle();
    // The sheet is settled on both sides of this call, so the start and the end of the writing
    // have both been handled before the page is checked.
    controller.finishWriting();
    settle();
    ASSERT_EQ(controller.page(), ZVExportSessionController::Page::Results);
    // Checked with ASSERT because the loop below uses item(0) and item(1) without testing for
    // null.
    ASSERT_EQ(controller.handlersList()->count(), 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(targets[row].path.toStdString());
        // Rows follow the order in which the targets were added, and their user data is true for a
        // failure. The file on disk must say the opposite: it exists exactly when the target did
        // not fail.
        EXPECT_EQ(controller.handlersList()->item(row)->data(Qt::UserRole).toBool(), targets[row].fails);
        EXPECT_EQ(QFile::exists(targets[row].path), !targets[row].fails);
    }
    // Row 1 is the target that failed, so selecting it must bring its reason into the log.
    controller.handlersList()->setCurrentRow(1);
    EXPECT_FALSE(controller.logView()->toPlainText().isEmpty()) << "the failed target tells why";
    // isVisibleTo() asks whether the button would show if the view did, so it gives a useful
    // answer even while the sheet is not on screen.
    EXPECT_FALSE(controller.cancelButton()->isVisibleTo(controller.view())) << "written data is not taken back";

    controller.validateButton()->click();
    settle();
    EXPECT_TRUE(controller.hasEnded());
    EXPECT_TRUE(QFile::exists(targets[0].path));
}


// A stored CSV configuration and a new OFX one whose TRNTYPE takes the
// transaction's name, which OFX does not accept.
class ZVExportSessionPagesTest : public ZVExportSessionControllerTest {
protected:
    // The base set-up comes first because it provides the manager and the library used here.
    // Everything is made in one step(), in the document and not in a session's copy.
    void SetUp() override
    {
        ZVExportSessionControllerTest::SetUp();
        step([&] {
            ZVAccount* account = addAccount(QStringLiteral("Checking"));
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            account->addTransactions({transaction});
            // At noon UTC the calendar day stays 5 March for local offsets from -12 hours to just
            // under +12.
            transaction->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));
            transaction->setName(QStringLiteral("Groceries"));
            transaction->setAmount(decimal(QStringLiteral("-12.50")));
            transactions = {transaction};
            stored = QBDatabaseObject::create<ZVCSVExportPlugin>(manager.get());
            ZVLibraryExport::of(library).exportPluginsList(ZVCSVExportPlugin::staticClass())->addPlugins({stored});
            stored->setName(QStringLiteral("Accountant"));
        });
    }
    void TearDown() override
    {
        // The reader is static, so one left in place would make later tests behave as if Alt were
        // held.
        ZVExportSessionController::setAlternateKeyReader(nullptr);
        ZVExportSessionControllerTest::TearDown();
    }
    // The plugin must come from the controller's own database. The handler gets its configuration,
    // file and transactions before it is added, so the sheet receives it complete.
    ZVURLExportDataHandler* addHandler(ZVExportSessionController& controller, ZVExportPlugin* plugin, const QString& file)
    {
        auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(controller.databaseManager());
        handler->setName(file);
        handler->setPlugin(plugin);
        handler->setDataURL(QUrl::fromLocalFile(folder.filePath(file)));
        handler->createAccountsFromTransations(transactions);
        controller.addDataHandler(handler);
        return handler;
    }
    ZVOFXExportPlugin* newOFX(ZVExportSessionController& controller)
    {
        auto* plugin = QBDatabaseObject::create<ZVOFXExportPlugin>(controller.databaseManager());
        plugin->setShowSettings(false);
        plugin->setShowMapping(false);
        // Puts the transaction's name into TRNTYPE, so "Groceries" arrives where OFX expects one
        // of its fixed types. This is what later brings up the page for unmapped values.
        plugin->mapKeyPathWithTransactionsField(QStringLiteral("name"), QStringLiteral("TRNTYPE"));
        return plugin;
    }
    // An object has the same ID in the copy as in the document, which makes this lookup work.
    // Edits to the result stay in the copy until the session is committed.
    ZVCSVExportPlugin* storedInCopy(ZVExportSessionController& controller) const
    {
        return static_cast<ZVCSVExportPlugin*>(controller.databaseManager()->objectWithID(stored->ID()));
    }
    // The page on display and the configuration its title names.
    static std::pair<ZVExportSessionController::Page, QString> shown(const ZVExportSessionController& controller)
    {
        return {controller.page(), controller.titleLabel()->text()};
    }

    // These point into the document's database; the records a handler makes from them belong to
    // the session's copy.
    QList<ZVAbstractTransaction*> transactions;
    ZVCSVExportPlugin* stored = nullptr;
};

// Goes through an entire export with two handlers: the page order, edits on the mapping page, a
// refused value, saving a configuration, and one undo for the lot.
TEST_F(ZVExportSessionPagesTest, PagesComeInOrderOncePerHandlerAndTheExportCommitsAsOneStep)
{
    using Page = ZVExportSessionController::Page;
    // Answers that Alt is held. It is set before the controller exists, so the first page is
    // already chosen accordingly.
    ZVExportSessionController::setAlternateKeyReader([] { return true; });
    ZVExportSessionController controller;
    controller.setDatabaseManager(manager.get());
    // Needs the line above: the copy to look in exists only after setDatabaseManager().
    ZVCSVExportPlugin* csv = storedInCopy(controller);
    ZVOFXExportPlugin* ofx = newOFX(controller);
    addHandler(controller, csv, QStringLiteral("a.csv"));
    addHandler(controller, ofx, QStringLiteral("b.ofx"));
    settle();

    // Alt shows the pages the OFX configuration skips; both settings pages come before any mapping page.
    const struct {
        Page page;
        ZVExportPlugin* plugin;
    } expected[] = {{Page::Settings, csv}, {Page::Settings, ofx}, {Page::Mapping, csv}, {Page::Mapping, ofx}};
    // Each turn checks the page on display and then presses Validate to reach the next. A wrong
    // page ends the test at once, as the following turns would make no sense.
    for (const auto& next : expected) {
        ASSERT_EQ(controller.page(), next.page) << controller.titleLabel()->text().toStdString();
        EXPECT_TRUE(controller.titleLabel()->text().contains(next.plugin->title()));
        if (next.page == Page::Settings)
            EXPECT_EQ(controller.settingsController()->plugin(), next.plugin);
        if (next.page == Page::Mapping && next.plugin == csv) {
            // A CSV field: label, pop-up with the empty entry first, the stored key path selected.
            const QString field = csv->transactionsFields().first();
            // The pop-up is found by its object name, "transaction:" followed by the field's name.
            auto* button = controller.mappingView()->findChild<QComboBox*>(QStringLiteral("transaction:") + field);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->itemText(0).isEmpty());
            EXPECT_EQ(button->currentData().toString(), csv->transactionsMapping().value(field).toString());
            // Row 0 is the empty entry. The signal is emitted because setting the index from code
            // does not count as a user's choice.
            button->setCurrentIndex(0);
            emit button->activated(0);
            EXPECT_FALSE(csv->transactionsMapping().contains(field)) << "the empty entry clears the mapping";
            // An empty or listed name is refused with its reason.
            auto* name = controller.mappingView()->findChild<QLineEdit*>(QStringLiteral("add:transaction:field"));
            auto* add = controller.mappingView()->findChild<QPushButton*>(QStringLiteral("add:transaction:button"));
            ASSERT_TRUE(name && add);
            // The name field is still empty at this first click, so nothing can be added and the
            // button's tool tip gives the reason.
            add->click();
            EXPECT_FALSE(add->toolTip().isEmpty());
            name->setText(field);
            add->click();
            // Adding a field that is already listed must leave one entry, not two.
            EXPECT_EQ(csv->transactionsFields().count(field), 1);
            auto* skip = controller.mappingView()->findChild<QCheckBox*>(QStringLiteral("skipDialogButton"));
            ASSERT_NE(skip, nullptr);
            // This changes the copy's configuration only; the end of the test checks that it has
            // reached the stored one.
            skip->click();
            EXPECT_FALSE(csv->showMapping());
        }
        controller.validateButton()->click();
        settle();
    }
    controller.finishWriting();

    // The value OFX refuses: Cancel is offered, Validate maps the choice.
    ASSERT_EQ(controller.page(), Page::UnmappedValues);
    EXPECT_TRUE(controller.cancelButton()->isVisibleTo(controller.view()));
    // One value is asked for: "Groceries" in TRNTYPE, from the single transaction of the OFX
    // handler.
    ASSERT_EQ(controller.unmappedValueButtons().size(), 1);
    QComboBox* choice = controller.unmappedValueButtons().first();
    const int debit = choice->findText(QStringLiteral("DEBIT"));
    // findText gives -1 for a missing entry, and the first row is ruled out as well.
    ASSERT_GT(debit, 0);
    choice->setCurrentIndex(debit);
    emit choice->activated(debit);
    controller.validateButton()->click();
    settle();
    // The earlier call ended at the refused value. After Validate has mapped it, this one takes
    // the export to its results.
    controller.finishWriting();
    settle();

    ASSERT_EQ(controller.page(), Page::Results);
    EXPECT_FALSE(controller.cancelButton()->isVisibleTo(controller.view()));
    QFile written(folder.filePath(QStringLiteral("b.ofx")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<TRNTYPE>DEBIT"));
    // Status cells are numbered like the handlers: 0 is the stored CSV configuration, 1 the new
    // OFX one.
    ASSERT_NE(controller.statusCell(1), nullptr);
    EXPECT_EQ(controller.statusCell(1)->statusImageName(), QStringLiteral("ValidateChange"));
    EXPECT_FALSE(controller.statusCell(0)->saveButton()->isVisibleTo(controller.statusCell(0))) << "already stored";
    // Saves the OFX configuration under a name. So far it exists in the session's copy, and
    // validating the results carries it to the document.
    controller.statusCell(1)->saveConfiguration(QStringLiteral("Bank feed"));

    QList<QString> exportedSettings;
    // Must be in place before Validate. An entry joins event name and format, which gives
    // "Export:CSV" for the first handler.
    controller.session()->setAnalyticsRecorder([&](const QString& name, const QVariantMap& properties) {
        exportedSettings << name + QLatin1Char(':') + properties.value(QStringLiteral("format")).toString();
    });
    controller.validateButton()->click();
    settle();
    EXPECT_TRUE(controller.hasEnded());
    EXPECT_EQ(exportedSettings, (QList<QString>{"Export:CSV", "Export:OFX"}));
    ZVExportPluginsList* ofxList = ZVLibraryExport::of(library).exportPluginsList(ZVOFXExportPlugin::staticClass());
    ASSERT_NE(ofxList->plugin(QStringLiteral("Bank feed")), nullptr) << "the saved configuration reaches the document";
    // The one mapping is the choice made above, "Groceries" to DEBIT, saved along with the
    // configuration.
    EXPECT_EQ(ofxList->plugin(QStringLiteral("Bank feed"))->mappedValues().size(), 1);
    EXPECT_FALSE(stored->showMapping()) << "the skipped mapping page reaches the document";
    EXPECT_EQ(manager->undoManager()->undoActionName(), QStringLiteral("Export"));
    // A single undo takes back both the added OFX configuration and the changed CSV one, so the
    // commit was one step.
    manager->undoManager()->undo();
    EXPECT_EQ(ofxList->plugin(QStringLiteral("Bank feed")), nullptr);
    EXPECT_TRUE(stored->showMapping());
}

// Cancels on the second page, after an edit was made and one page validated, to show that
// validating a page commits nothing.
TEST_F(ZVExportSessionPagesTest, CancellingAPageLeavesTheDocumentAsItWas)
{
    ZVExportSessionController controller;
    controller.setDatabaseManager(manager.get());
    ZVCSVExportPlugin* csv = storedInCopy(controller);
    addHandler(controller, csv, QStringLiteral("a.csv"));
    settle();
    ASSERT_EQ(controller.page(), ZVExportSessionController::Page::Settings);
    // The date format is changed in the copy, so the stored configuration must not show it at the
    // end.
    csv->setDateFormat(QStringLiteral("dd/MM/yyyy"));
    controller.validateButton()->click();
    settle();
    ASSERT_EQ(controller.page(), ZVExportSessionController::Page::Mapping);
    controller.cancelButton()->click();
    settle();
    EXPECT_TRUE(controller.hasEnded());
    EXPECT_NE(stored->dateFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("a.csv"))));
}

// A configuration that goes straight to the writing, with a transaction more.
class ZVExportSessionWritingTest : public ZVExportSessionPagesTest {
protected:
    void SetUp() override
    {
        ZVExportSessionPagesTest::SetUp();
        step([&] {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            // The second transaction joins the account of the first, so the export has one account
            // with "Groceries" and "Rent".
            static_cast<ZVAccount*>(transactions.first()->account())->addTransactions({transaction});
            transaction->setDate(QDateTime(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC));
            transaction->setName(QStringLiteral("Rent"));
            transaction->setAmount(decimal(QStringLiteral("-800")));
            transactions.append(transaction);
        });
    }
    // Takes the database as an argument, because the test needs one such configuration in the
    // document and one in the session's copy.
    static ZVCSVExportPlugin* newCSV(QBDatabaseManager* in)
    {
        auto* plugin = QBDatabaseObject::create<ZVCSVExportPlugin>(in);
        plugin->setShowSettings(false);
        plugin->setShowMapping(false);
        return plugin;
    }
    // A file that is missing or cannot be read gives empty bytes, the same as an empty file. Where
    // that matters, the folder's listing is checked too.
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Writes the same transactions twice, directly through a handler and through the sheet's worker,
// and compares the two files byte for byte.
TEST_F(ZVExportSessionWritingTest, TheWorkerWritesWhatTheHandlerWritesAtOnceWithProgress)
{
    // At once, in the document: the reference.
    auto* direct = QBDatabaseObject::create<ZVURLExportDataHandler>(manager.get());
    direct->setPlugin(newCSV(manager.get()));
    direct->setDataURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("direct.csv"))));
    direct->createAccountsFromTransations(transactions);
    // The four stages build on each other: check values, format transactions, create the data,
    // hand it over. An empty completion handler is enough, since the status is read right after
    // the call.
    direct->checkUnmappedValues();
    direct->formatTransactions();
    direct->createData();
    direct->handleDataWithCompletionHandler({});
    ASSERT_EQ(direct->status(), ZVExportDataHandler::Handled);

    ZVExportSessionController controller;
    controller.setDatabaseManager(manager.get());
    ZVURLExportDataHandler* handler = addHandler(controller, newCSV(controller.databaseManager()), QStringLiteral("sheet.csv"));
    // The worker reads the copy's transactions, never the document's.
    for (const std::shared_ptr<ZVExportedAccount>& account : handler->accounts())
        for (const std::shared_ptr<ZVExportedTransaction>& record : account->transactions())
            ASSERT_EQ(record->transaction()->databaseManager(), controller.databaseManager());
    ASSERT_EQ(handler->transactionsCount(), transactions.size());
    // Called directly and not followed by settle(), so the sheet can be observed while the worker
    // is still busy.
    controller.run();
    ASSERT_TRUE(controller.isWriting());
    EXPECT_EQ(controller.page(), ZVExportSessionController::Page::Loading);
    EXPECT_TRUE(controller.cancelButton()->isVisibleTo(controller.view()));
    ASSERT_NE(controller.progressBar(), nullptr);
    // With two transactions the bar runs from 0 to 2.
    EXPECT_EQ(controller.progressBar()->maximum(), transactions.size()) << "determinate: one step per transaction";
    // The worker's end comes through the event loop; the check's end starts the writing.
    do {
        // Waits inside processEvents() for the worker's message instead of spinning. When the
        // check for unmapped values ends, settle() lets the sheet start the writing, isWriting()
        // turns true again and the outer loop takes another round.
        while (controller.isWriting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
    } while (controller.isWriting());

    ASSERT_EQ(controller.page(), ZVExportSessionController::Page::Results);
    EXPECT_EQ(controller.progressBar()->value(), controller.progressBar()->maximum());
    const QByteArray written = contents(folder.filePath(QStringLiteral("sheet.csv")));
    EXPECT_TRUE(written.contains("Rent"));
    EXPECT_EQ(written, contents(folder.filePath(QStringLiteral("direct.csv"))));
}

// Cancels while the worker is active, in both of its phases, and checks the folder, the undo name
// and the stored configuration afterwards.
TEST_F(ZVExportSessionWritingTest, CancellingTheWritingLeavesTheFileAndTheDocumentAsTheyWere)
{
    const struct {
        bool existing;
        bool whileWriting; // else while checking for unmapped values
    } cases[] = {{false, true}, {true, true}, {true, false}};
    for (const auto& [existing, whileWriting] : cases) {
        SCOPED_TRACE(std::string(existing ? "over an existing file" : "a new file") + (whileWriting ? ", writing" : ", checking"));
        // A folder of its own: the document's file lies in the test's.
        const QString out = folder.filePath(QStringLiteral("out"));
        // Each case starts with an empty folder, so a file left by the case before cannot hide or
        // fake a result.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const QString path = out + QStringLiteral("/a.csv");
        if (existing) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Remembered before the sheet opens, because set-up steps have already left a name on the
        // undo stack.
        const QString undoName = manager->undoManager()->undoActionName();
        {
            // The controller lives in a block of its own, so it is destroyed before the folder is
            // examined and whatever it does on the way out is checked as well.
            ZVExportSessionController controller;
            controller.setDatabaseManager(manager.get());
            ZVCSVExportPlugin* csv = storedInCopy(controller);
            csv->setShowSettings(false);
            csv->setShowMapping(false);
            // A change that would reach the document if the cancelled session were committed after
            // all.
            csv->setDateFormat(QStringLiteral("dd/MM/yyyy"));
            ZVURLExportDataHandler* handler = addHandler(controller, csv, QStringLiteral("out/a.csv"));
            // Checked already: the worker starts with the writing.
            if (whileWriting)
                handler->checkUnmappedValues();
            controller.run();
            ASSERT_TRUE(controller.isWriting());
            // No events are processed between starting and cancelling, so the worker's end cannot
            // have been handled yet, even if it was quick.
            controller.cancelButton()->click();
            // Checked before settle(): cancelling must have stopped the writing by the time the
            // click returns.
            EXPECT_FALSE(controller.isWriting());
            EXPECT_TRUE(controller.hasEnded());
            settle();
        }
        // The listing would reveal an extra file beside "a.csv". With no earlier file the folder
        // has to be empty.
        EXPECT_EQ(QDir(out).entryList(QDir::Files), existing ? QStringList{"a.csv"} : QStringList{})
            << "no half-written or temporary file";
        EXPECT_EQ(contents(path), existing ? QByteArray("old") : QByteArray());
        EXPECT_EQ(manager->undoManager()->undoActionName(), undoName) << "no undo step";
        EXPECT_NE(stored->dateFormat(), QStringLiteral("dd/MM/yyyy"));
    }
}

// Needs no database: the writers are plain local objects, and the check only looks at the format
// and the name.
TEST(ZVExportSessionFields, NewFieldsThatTheFileCannotHoldAreRefused)
{
    ZVXMLExportPlugin xml;
    ZVJSONExportPlugin json;
    ZVCSVExportPlugin csv;
    // In these cases CSV refuses only the empty name and accepts a space. XML takes a path and an
    // attribute such as "entry/@kind" but refuses a name that starts with a digit or contains a
    // space. JSON refuses empty path parts, in the middle as in "entry//kind" or at the end as in
    // "kind/".
    const struct {
        const ZVExportPlugin* plugin;
        QString field;
        bool refused;
    } cases[] = {
        {&csv, QString(), true},
        {&csv, QStringLiteral("Memo 2"), false},
        {&xml, QStringLiteral("memo"), false},
        {&xml, QStringLiteral("entry/@kind"), false},
        {&xml, QStringLiteral("2memo"), true},
        {&xml, QStringLiteral("a b"), true},
        {&json, QStringLiteral("entry/kind"), false},
        {&json, QStringLiteral("entry//kind"), true},
        {&json, QStringLiteral("kind/"), true},
    };
    // refusalOfField returns the reason as text, so an empty result means the name is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(!ZVExportSessionController::refusalOfField(c.plugin, c.field, false).isEmpty(), c.refused)
            << c.field.toStdString();
}

} // namespace
