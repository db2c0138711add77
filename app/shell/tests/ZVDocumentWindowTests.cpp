/*
 * Drives document windows as a user would, triggering menu actions and clicking sheet buttons,
 * then checks the model, the written files and the window. The fixture installs its own shared
 * document controller, whose factory makes ZVDocument subclasses that answer the save panel and
 * the closing question in code, so those steps need no person. The documents take their save path
 * from one file-level string, which is set before each test to a file in a temporary folder. No
 * main event loop runs here, so later work gets through only where a test pumps events or waits,
 * and the order of those calls and the checks matters.
 */
#include "shell/ZVDocument.h"

#include "shell/ZVDocumentWindow.h"
#include "export/screens/ZVExportSessionController.h"
#include "shell/ZVImportExportCommands.h"
#include "import/screens/ZVImportSessionController.h"
#include "shell/ZVLibraryController.h"

#include "accounts/ZVAccount.h"
#include "controls/QBModalPanelAccessoryView.h"
#include "controls/QBModalPanelBar.h"
#include "controls/QBModalPanelFrame.h"
#include "document/QBDocumentController.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "window/QBAttachedWindow.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include "transaction-list/ZVTransactionsController.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// The export sheet's settings and mapping pages (each asked once), validated as they come.
void validatePagesBeforeResults(ZVExportSessionController* controller)
{
    // The count stops a sheet that never advances after eight passes, but the limit is lifted
    // while the writers run, since waiting for them uses up passes too. If writing starts at pass
    // 3 and ends at pass 20, the loop lives through it and then stops even when Results was not
    // reached. Callers therefore check the page afterwards.
    for (int page = 0; (page < 8 || controller->isWriting()) && controller->page() != ZVExportSessionController::Page::Results; ++page) {
        if (controller->isWriting())
            // The writers' end comes through the event loop.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else if (!controller->isWaiting())
            QCoreApplication::processEvents();
        else
            controller->validateButton()->click();
        // Lets the click or the writers' last event take effect before the loop condition reads
        // the page again.
        QCoreApplication::processEvents();
    }
}

// File-level because the controller's factory builds documents without arguments, so a document
// has no other way to learn the test's folder. It is read at the moment of saving, not when the
// document is constructed.
QString saveTarget;

// Save As answers with the test's file; closing an edited untitled document is not asked here.
class WalkDocument : public ZVDocument {
public:
    WalkDocument() { setAutosaveDelay(-1); }
    QUrl chooseSaveURL() override { return QUrl::fromLocalFile(saveTarget); }
    // Turns a reported error into a test failure instead of a dialog. ADD_FAILURE is not fatal, so
    // the test carries on to its own checks.
    void presentError(const QBError& error) override { ADD_FAILURE() << error.message().toStdString(); }

protected:
    // Replaces the base class's check with nothing, so a document in these tests does not start
    // it.
    void checkBankConnections() override {}
};

// Gives each test a fresh folder and a fresh controller, and puts the earlier shared controller
// back at the end.
class ZVDocumentWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saveTarget = folder.filePath(QStringLiteral("Household.zdb"));
        // Must be read before the shared controller is replaced, or TearDown would have nothing to
        // restore.
        previous = QBDocumentController::sharedDocumentController();
        controller.setDocumentFactory([] { return std::make_unique<WalkDocument>(); });
        QBDocumentController::setSharedDocumentController(&controller);
    }
    void TearDown() override
    {
        for (QBDocument* document : controller.documents())
            document->close();
        // Objects released with deleteLater stay alive until their deferred delete event is
        // delivered, and processEvents does not deliver it without a running main loop. Sending
        // these events by hand destroys them while the test's controller is still the shared one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The fixture's controller is a member and dies right after TearDown, so the shared
        // pointer must be moved off it first.
        QBDocumentController::setSharedDocumentController(previous);
    }
    // Gives the open document only when there is exactly one; with none or two it gives null, so a
    // null check in the caller also checks the count. The static cast relies on the factories here
    // making only ZVDocument subclasses.
    static ZVDocument* only(const QBDocumentController& documents)
    {
        return documents.documents().size() == 1 ? static_cast<ZVDocument*>(documents.documents().first()) : nullptr;
    }
    // Runs a command through its action, as a menu click would. A failed ASSERT leaves only this
    // helper, and the calling test continues.
    static void choose(ZVDocument* document, const QString& command)
    {
        QAction* action = document->window()->action(command);
        ASSERT_NE(action, nullptr) << command.toStdString();
        // The enabled state may date from before the last change, so it is refreshed first. A
        // disabled action ignores trigger(), and without the check the command would silently not
        // run.
        document->updateValidatedActions();
        ASSERT_TRUE(action->isEnabled()) << command.toStdString();
        action->trigger();
    }
    // A new account as the accounts list adds it: one undo step named by the list.
    static ZVAccount* addAccount(ZVDocument* document, const QString& name)
    {
        ZVDatabaseManager* manager = document->zvDatabaseManager();
        // The group joins creating, naming and adding the account, so that a single undo takes all
        // three back. The action name is set before the group is closed, so it belongs to this
        // step.
        manager->undoManager()->beginUndoGrouping();
        auto* account = QBDatabaseObject::create<ZVAccount>(manager);
        account->setName(name);
        manager->library()->addAccounts({account});
        manager->undoManager()->setActionName(QStringLiteral("New Account"));
        manager->undoManager()->endUndoGrouping();
        return account;
    }
    static QStringList accountNames(ZVDocument* document)
    {
        QStringList names;
        // Accounts of other kinds fail the cast and are left out, so the size of this list can be
        // smaller than the library's own list.
        for (ZVAbstractAccount* account : document->zvDatabaseManager()->library()->accounts())
            if (auto* plain = dynamic_cast<ZVAccount*>(account))
                names << plain->name();
        return names;
    }

    // Members are destroyed in reverse order, so the controller goes before the folder that holds
    // its documents' files.
    QTemporaryDir folder;
    QBDocumentController controller;
    QBDocumentController* previous = nullptr;
};

TEST_F(ZVDocumentWindowTest, NewAccountTransactionSaveReopenAndUndoThroughTheWindowsMenus)
{
    // File > New: an untitled document in its three-pane window.
    {
        // This document is not opened through the controller and serves only to reach the New
        // command. It is closed and destroyed before the controller is asked for its one document.
        WalkDocument opener;
        ASSERT_TRUE(opener.initializeUntitled(nullptr));
        opener.showWindows();
        QAction* newDocument = opener.window()->action(QStringLiteral("newDocument:"));
        ASSERT_NE(newDocument, nullptr);
        newDocument->trigger();
        opener.close();
    }
    ZVDocument* document = only(controller);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->window(), nullptr);
    EXPECT_TRUE(document->window()->isVisible());
    ZVLibraryController* library = document->libraryController();
    ASSERT_NE(library->accountsDataSource(), nullptr);
    EXPECT_EQ(library->selectedDataSource(), library->accountsDataSource());
    EXPECT_EQ(document->mainViewControllerObject()->contentView(), library->transactionsController()->view());
    EXPECT_EQ(document->searchedDataSource(), library->transactionsMasterDataSource());
    // Setting up the starting content of an untitled document must not count as an edit.
    EXPECT_FALSE(document->isDocumentEdited());

    // Accounts > New Account, then the new account selected in the sidebar.
    const QStringList before = accountNames(document);
    choose(document, QStringLiteral("addAccount:"));
    QCoreApplication::processEvents();
    ASSERT_EQ(accountNames(document).size(), before.size() + 1);
    ZVAccount* account = nullptr;
    // The new account is recognised by a name missing from the earlier list. If the list was {"A"}
    // and is now {"A", "A"}, no candidate passes, and the last account is taken as the new one.
    for (ZVAbstractAccount* candidate : document->zvDatabaseManager()->library()->accounts())
        if (auto* plain = dynamic_cast<ZVAccount*>(candidate); plain && !before.contains(plain->name()))
            account = plain;
    if (!account) // the new account may share the initial account's name
        account = dynamic_cast<ZVAccount*>(document->zvDatabaseManager()->library()->accounts().last());
    ASSERT_NE(account, nullptr);
    QBTreeNode* row = library->accountsDataSource()->nodeWithID(QBTreeNodesDataSource::IDOfObject(account));
    ASSERT_NE(row, nullptr);
    // ClearAndSelect drops the earlier selection, so the transactions list covers this account
    // alone, and the transaction added next is expected to land in it.
    library->treeView()->selectionModel()->select(library->indexForItem(row),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(library->transactionsController()->accounts(), QList<ZVAbstractAccount*>{account});

    // Transactions > New Transaction.
    choose(document, QStringLiteral("addTransaction:"));
    QCoreApplication::processEvents();
    EXPECT_EQ(account->transactions().size(), 1);
    EXPECT_TRUE(document->isDocumentEdited());
    // Kept as a string because the account object goes away with its document, while the ID still
    // finds the account after reopening.
    const QString accountID = account->ID();

    // File > Import: a statement of that account through the open panel and the import sheet.
    ZVImportExportCommands* commands = document->importExportCommands();
    const QString statementPath = folder.filePath(QStringLiteral("Statement.qif"));
    {
        // The inner scope closes the file, which flushes it to disk before the import reads it.
        QFile statement(statementPath);
        ASSERT_TRUE(statement.open(QIODevice::WriteOnly));
        // The account block carries the new account's own name so that the entry joins that
        // account. It holds one transaction, which takes the count from 1 to 2.
        statement.write(QStringLiteral("!Account\nN%1\nTBank\n^\n!Type:Bank\nD01/02/2024\nT-42.00\nPGrocer\n^\n")
                            .arg(account->name()).toUtf8());
    }
    // Stands in for running the panel and returns true as if the user had accepted. The selection
    // is reported by hand, since no user is there to change it. The lambda refers to locals of
    // this test, so it must not run after the test ends.
    commands->setPanelRunner([&](QFileDialog& panel) {
        panel.selectFile(statementPath);
        commands->panelSelectionDidChange(panel.selectedFiles());
        return true;
    });
    // The new account's editor sheet is still open: the command waits for it.
    for (QBAttachedWindow* sheet : document->window()->findChildren<QBAttachedWindow*>())
        if (sheet->isVisible())
            sheet->validateSheet();
    choose(document, QStringLiteral("import:"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(commands->hasImportSessionController());
    ZVImportSessionController* importSheet = commands->importSessionController();
    // The sheet's copy may take more than one pass; its run comes on the pass after.
    ASSERT_TRUE(QTest::qWaitFor([importSheet] { return !importSheet->isCopyingDocument(); }, 5000));
    QCoreApplication::processEvents();
    // A new configuration shows its settings (and the fields it offers) first.
    for (int page = 0; page < 4 && (importSheet->page() == ZVImportSessionController::Page::Settings
                                    || importSheet->page() == ZVImportSessionController::Page::FieldMapping);
         ++page) {
        // At most four pages are passed this way, so a page that refuses to advance fails the
        // Results check below instead of looping forever.
        importSheet->validateButton()->click();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(importSheet->page(), ZVImportSessionController::Page::Results);
    // Ctrl+Shift+I's sheet in the shared frame: the title on the bar, the buttons under the line.
    EXPECT_EQ(document->window()->action(QStringLiteral("import:"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    auto* frame = qobject_cast<QBModalPanelFrame*>(importSheet->view());
    ASSERT_TRUE(frame);
    // The cast gives both sides the type QWidget*, so the comparison is between the same kind of
    // pointer.
    EXPECT_EQ(importSheet->titleLabel()->parentWidget(), static_cast<QWidget*>(frame->bar()));
    EXPECT_FALSE(importSheet->titleLabel()->text().isEmpty());
    EXPECT_EQ(importSheet->validateButton()->parentWidget(), static_cast<QWidget*>(frame->accessoryView()));
    // On the Results page the same button finishes the import; the sheet pointer must not be used
    // after the events below are handled.
    importSheet->validateButton()->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(commands->hasImportSessionController());
    // One transaction added by hand plus one from the statement.
    ASSERT_EQ(account->transactions().size(), 2);

    // File > Export: the listed transactions as a QIF file through the save panel and the export sheet.
    const QString exportPath = folder.filePath(QStringLiteral("Exported.qif"));
    commands->setPanelRunner([&](QFileDialog& panel) {
        // The exporter is found by its class name, so the choice does not depend on the order of
        // the plugin list or on a displayed title.
        for (const QBClass* writer : ZVImportExportCommands::pluginClasses(ZVImportExportCommands::Kind::Export))
            if (writer->name() == QLatin1String("ZVQIFExportPlugin"))
                commands->chooseFormat(ZVImportExportCommands::Kind::Export, writer);
        panel.selectFile(exportPath);
        return true;
    });
    choose(document, QStringLiteral("export:"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(commands->hasExportSessionController());
    ZVExportSessionController* exportSheet = commands->exportSessionController();
    ASSERT_TRUE(QTest::qWaitFor([exportSheet] { return !exportSheet->isCopyingDocument(); }, 5000));
    validatePagesBeforeResults(exportSheet);
    ASSERT_EQ(exportSheet->page(), ZVExportSessionController::Page::Results);
    exportSheet->validateButton()->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(commands->hasExportSessionController());
    QFile exported(exportPath);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // This payee came in with the imported statement, so finding it here shows that it passed
    // through the document and out again.
    EXPECT_TRUE(exported.readAll().contains("Grocer"));

    // The search field filters the transactions; the print goes to a PDF file.
    QTest::keyClicks(document->searchField(), QStringLiteral("rent"));
    EXPECT_EQ(library->transactionsMasterDataSource()->searchString(), QStringLiteral("rent"));
    // Clearing leaves no search active for the printing below. A null QString equals an empty one,
    // so the next check accepts either.
    document->searchField()->clear();
    EXPECT_EQ(library->transactionsMasterDataSource()->searchString(), QString());
    const QString pdf = folder.filePath(QStringLiteral("Transactions.pdf"));
    QBError printError;
    ASSERT_TRUE(document->printToPDF(pdf, &printError)) << printError.message().toStdString();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.read(5).startsWith("%PDF"));

    // File > Save (untitled: asks where), then File > Close.
    choose(document, QStringLiteral("saveDocument:"));
    // Saving can outlast the command, so the test waits for it and then lets its completion run
    // before looking at the file and the edited state.
    document->waitForSaving();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFileInfo::exists(saveTarget));
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(saveTarget));
    EXPECT_FALSE(document->isDocumentEdited());
    choose(document, QStringLiteral("performClose:"));
    QCoreApplication::processEvents();
    // From here on the old document, account, library and commands pointers must not be used; the
    // document and the account are looked up afresh below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.documents().isEmpty());

    // Opening the file again shows the account and its transaction in a new window.
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(saveTarget), true, {});
    // The open call was given an empty callback, so this relies on the document being there when
    // the call returns.
    document = only(controller);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->window(), nullptr);
    auto* reopened = dynamic_cast<ZVAccount*>(document->zvDatabaseManager()->objectWithID(accountID));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->transactions().size(), 2);

    // Edit > Undo names the step and takes it back; Redo brings it again.
    addAccount(document, QStringLiteral("Savings"));
    QCoreApplication::processEvents();
    QMenu* edit = nullptr;
    // The Edit menu is recognised by holding the undo action rather than by its title.
    for (QMenu* menu : document->window()->menuBar()->findChildren<QMenu*>())
        if (menu->actions().contains(document->window()->action(QStringLiteral("undo:"))))
            edit = menu;
    ASSERT_NE(edit, nullptr);
    // The menu never pops up in the test, so the signal that would come just before it opens is
    // sent by hand, ahead of the check on the undo text.
    emit edit->aboutToShow();
    EXPECT_TRUE(document->window()->action(QStringLiteral("undo:"))->text().endsWith(QStringLiteral("New Account")));
    ASSERT_TRUE(accountNames(document).contains(QStringLiteral("Savings")));
    choose(document, QStringLiteral("undo:"));
    EXPECT_FALSE(accountNames(document).contains(QStringLiteral("Savings")));
    choose(document, QStringLiteral("redo:"));
    EXPECT_TRUE(accountNames(document).contains(QStringLiteral("Savings")));
}

// Root writes any file: the document stands for an ordinary user through its writability
// check, which reads the owner's write bit; closing answers Don't Save.
class OrdinaryUserWalkDocument : public WalkDocument {
public:
    bool isFileWritable(const QString& path) const override
    {
        // Both tests must pass. For root the base check can succeed on a file without the write
        // bit, and then the owner's bit decides.
        return QFileInfo(path).permissions().testFlag(QFile::WriteOwner) && ZVDocument::isFileWritable(path);
    }
    void askToSaveReadOnlyBeforeClosing(std::function<void(CloseChoice)> answer) override
    {
        ++readOnlyQuestions;
        answer(CloseChoice::DontSave);
    }
    // Static because the factory creates the document and closing destroys it, so the count has to
    // outlive the object. It is shared by all instances.
    static inline int readOnlyQuestions = 0;
};

TEST_F(ZVDocumentWindowTest, AReadOnlyDocumentSaysSoInItsFittedWindowAndClosesWithoutItsChanges)
{
    {
        WalkDocument maker;
        ASSERT_TRUE(maker.initializeUntitled(nullptr));
        addAccount(&maker, QStringLiteral("Checking"));
        bool saved = false;
        maker.saveToURL(QUrl::fromLocalFile(saveTarget), QBDocument::SaveOperation::SaveAs, [&](const QBError&) { saved = true; });
        // The save finishes later and its callback writes to a local, so the wait must come before
        // the scope ends. The callback ignores its error; a file that was never written shows up
        // when its permissions are changed below.
        QTest::qWaitFor([&] { return saved; }, 10000);
        maker.close();
    }
    // Removes the owner's write bit only after the save, since the document that is opened next
    // reads that bit to decide whether it is read-only.
    ASSERT_TRUE(QFile::setPermissions(saveTarget, QFile::ReadOwner | QFile::ReadGroup));
    QFile file(saveTarget);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // Replaced before opening, because the factory decides which class the opened document gets.
    controller.setDocumentFactory([] { return std::make_unique<OrdinaryUserWalkDocument>(); });
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(saveTarget), true, {});
    ZVDocument* document = only(controller);
    ASSERT_NE(document, nullptr);
    ZVDocumentWindow* window = document->window();
    ASSERT_NE(window, nullptr);
    // The [*] is Qt's placeholder for the modified mark, and windowTitle() returns it unexpanded.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Household (read-only)[*]"));
    // The window lies inside the screen's free area, centred, however large it wanted to be.
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->geometry())) << window->geometry().y() << " " << window->geometry().height();
    // One pixel of slack allows for integer rounding, as a window of odd width cannot sit exactly
    // in the middle of an even one.
    EXPECT_LE(std::abs(window->geometry().center().x() - available.center().x()), 1);

    // Without a change there would be nothing to ask about on closing.
    addAccount(document, QStringLiteral("Savings"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(document->isDocumentEdited());
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(OrdinaryUserWalkDocument::readOnlyQuestions, 1);
    EXPECT_TRUE(controller.documents().isEmpty()) << "Don't Save closes it";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The same bytes as before opening, so neither the edit nor the closing reached the file.
    EXPECT_EQ(file.readAll(), before);
    // Some platforms refuse to delete a read-only file, and the temporary folder has to be removed
    // after the test.
    QFile::setPermissions(saveTarget, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace
