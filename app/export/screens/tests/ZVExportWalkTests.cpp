/*
 * Walks a real document window through two exports of one account and checks both the files
 * written and what the library keeps. The CSV walk drives the export sheet from its settings page
 * through the mapping page to the results, saves the configuration there, then undoes, redoes,
 * saves and reopens the document to find it again. The QIF walk follows in the reopened window and
 * compares the transfer lines with the library. Copying and writing end through the event loop, so
 * the test must wait for each before it reads the sheet's next page. The expected values are read
 * from what the transactions screen lists, so the account must be selected before an export is
 * chosen.
 */
#include "ZVWindowWalkTest.h"

#include "accounts/ZVAccount.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVLibraryExport.h"
#include "export/screens/ZVCSVExportPluginSettingsController.h"
#include "export/screens/ZVExportDataHandlerStatusCell.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "export/screens/ZVExportPluginSettingsController.h"
#include "export/screens/ZVExportPluginsController.h"
#include "export/screens/ZVExportPluginsDataSource.h"
#include "export/screens/ZVExportSessionController.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "foundation/QBCharacterSeparator.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVImportExportCommands.h"
#include "shell/ZVLibraryController.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "window/QBAttachedWindow.h"
#include "window/QBOutlineView.h"
#include "window/QBSection.h"
#include "window/QBTreeNode.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QTest>

namespace {

// The helpers that use ASSERT_* return void because GoogleTest's fatal assertions need it.
// selectBusiestAccount() has a result to give, so it reports failure as null and leaves the
// assertion to the test.
class ZVExportWalkTest : public ZVWindowWalkTest {
protected:
    void SetUp() override
    {
        ZVWindowWalkTest::SetUp();
        openWindow({1200, 800});
    }
    void choose(const QString& command)
    {
        QAction* action = document->window()->action(command);
        ASSERT_NE(action, nullptr) << command.toStdString();
        // The enabled state is refreshed first, because a selection or an undo step just before
        // may have changed it. QAction::trigger() does nothing on a disabled action, so without
        // the assertion below a refused command would pass unnoticed and fail somewhere later.
        document->updateValidatedActions();
        ASSERT_TRUE(action->isEnabled()) << command.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // A household's copy may take more than one pass; the sheet's run comes on the pass after.
    static void awaitCopy(ZVExportSessionController* sheet)
    {
        // qWaitFor runs the event loop while it waits and gives up after 5000 ms, so a copy that
        // never ends fails here and does not hang the test.
        ASSERT_TRUE(QTest::qWaitFor([sheet] { return !sheet->isCopyingDocument(); }, 5000));
        QCoreApplication::processEvents();
    }
    // The writers run on a worker: their end comes through the event loop.
    static void awaitWriting(ZVExportSessionController* sheet)
    {
        // The check's end starts the writing on the next pass.
        do {
            // WaitForMoreEvents sleeps until an event arrives and so avoids a busy loop; there is
            // no time limit here. A single false from isWriting() may be the gap between the check
            // and the writing, which is why the outer loop lets one more pass run and asks again.
            while (sheet->isWriting())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
        } while (sheet->isWriting());
    }
    static void type(QLineEdit* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        // Selecting everything makes the typed keys replace the old text instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        // Tab commits the text only if the field really has the keyboard focus, which a window
        // that is not active may not give it. Emitting the signal by hand makes the commit
        // certain, at the price that a slot may run twice with the same text.
        emit field->editingFinished();
    }
    static void pick(QComboBox* button, const void* constant)
    {
        ASSERT_NE(button, nullptr);
        // The row is found by the constant it carries, not by its title, so the choice does not
        // depend on the language. findData() gives -1 when the constant is not offered.
        const int row = button->findData(ZVExportPaneBinder::constantData(constant));
        ASSERT_GE(row, 0);
        button->setCurrentIndex(row);
        // setCurrentIndex() from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so it is emitted here for the slots that listen to it.
        emit button->activated(row);
    }
    // The account with the most transactions, selected in the sidebar.
    ZVAccount* selectBusiestAccount()
    {
        ZVAccount* busiest = nullptr;
        // Accounts of another kind fail the cast and are passed over. The comparison is strict, so
        // with 12, 30 and 30 transactions the first account with 30 wins.
        for (ZVAbstractAccount* account : document->zvDatabaseManager()->library()->accounts())
            if (auto* real = dynamic_cast<ZVAccount*>(account);
                real && (!busiest || real->transactions().size() > busiest->transactions().size()))
                busiest = real;
        ZVLibraryController* library = document->libraryController();
        QBTreeNode* row = busiest ? library->accountsDataSource()->nodeWithID(QBTreeNodesDataSource::IDOfObject(busiest)) : nullptr;
        if (row)
            library->treeView()->selectionModel()->select(library->indexForItem(row),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        // Null means either that there is no such account or that the sidebar has no row for it;
        // in both cases nothing was selected.
        return row ? busiest : nullptr;
    }
    ZVExportPluginsList* csvList() const
    {
        // Looked up again on each call, so it stays right after the document has been closed and
        // reopened.
        return ZVLibraryExport::of(document->zvDatabaseManager()->library()).exportPluginsList(ZVCSVExportPlugin::staticClass());
    }
    static QBDecimal parsed(const QString& amount)
    {
        // Turns a written cell back into a number: quotes are dropped and the decimal comma
        // becomes a point, so "-12,50" is read as -12.50. Grouping separators are not handled, so
        // the amounts must be written without them.
        return QBDecimal::fromString(QString(amount).remove(QLatin1Char('"')).replace(QLatin1Char(','), QLatin1Char('.')));
    }
};

TEST_F(ZVExportWalkTest, AnAccountExportedAsCSVWithANewConfigurationThatIsSavedAndListed)
{
    ZVAccount* account = selectBusiestAccount();
    ASSERT_NE(account, nullptr);
    const QString target = folder.filePath(QStringLiteral("Accountant.csv"));
    ZVImportExportCommands* commands = document->importExportCommands();
    // Takes the place of the user in the file panel: picks the format, leaves no saved
    // configuration selected so that a new one is made, names the file and accepts by returning
    // true. It captures locals by reference, so it may only run while this test is on the stack.
    commands->setPanelRunner([&](QFileDialog& panel) {
        commands->chooseFormat(ZVImportExportCommands::Kind::Export, &ZVCSVExportPlugin::staticClass());
        commands->pluginButton(ZVImportExportCommands::Kind::Export)->setSelectedRepresentedObject(nullptr);
        panel.selectFile(target);
        return true;
    });
    choose(QStringLiteral("export:"));
    QCoreApplication::processEvents();
    ZVExportSessionController* sheet = commands->exportSessionController();
    ASSERT_NE(sheet, nullptr);
    awaitCopy(sheet);

    // Settings: decimal comma, day first, the account column.
    ASSERT_EQ(sheet->page(), ZVExportSessionController::Page::Settings);
    ZVExportPluginSettingsController* settings = sheet->settingsController();
    pick(settings->decimalSeparatorButton(), QBCharacterSeparator::commaSeparator());
    type(settings->dateFormatField(), QStringLiteral("dd/MM/yyyy"));
    // static_cast checks nothing at run time; it holds because the panel runner chose the CSV
    // class. The same goes for the plugin cast further down.
    auto* csvPane = static_cast<ZVCSVExportPluginSettingsController*>(settings->customSettingsController());
    // With a decimal comma, a semicolon between the cells keeps an amount such as -12,50 in one
    // piece when the lines are split below.
    pick(csvPane->separatorButton(), QBCharacterSeparator::semicolonSeparator());
    type(csvPane->accountNameColumnField(), QStringLiteral("Account"));
    click(sheet->validateButton());

    // Mapping: only date, name, amount and category stay, and no split field.
    ASSERT_EQ(sheet->page(), ZVExportSessionController::Page::Mapping);
    const QStringList kept{QBLocalizedString(QStringLiteral("date")), QBLocalizedString(QStringLiteral("name")),
                           QBLocalizedString(QStringLiteral("amount")), QBLocalizedString(QStringLiteral("category"))};
    // A click may change the set of buttons, so the list just fetched is dropped after one removal
    // and the search starts again. The loop ends when a whole scan finds nothing to remove.
    for (bool removed = true; removed;) {
        removed = false;
        for (QPushButton* remove : sheet->mappingView()->findChildren<QPushButton*>()) {
            const QString name = remove->objectName();
            // The field follows the prefix in the object name: "remove:transaction:" has 19
            // characters, so mid(19) of "remove:transaction:amount" gives "amount". Split fields
            // go without a look at their name, which later leaves one row per transaction.
            if (name.startsWith(QLatin1String("remove:split:"))
                || (name.startsWith(QLatin1String("remove:transaction:")) && !kept.contains(name.mid(19)))) {
                click(remove);
                removed = true;
                break;
            }
        }
    }
    auto* csv = static_cast<ZVCSVExportPlugin*>(settings->plugin());
    ASSERT_EQ(csv->transactionsFields(), kept);
    ASSERT_TRUE(csv->splitsFields().isEmpty());
    click(sheet->validateButton());
    awaitWriting(sheet);

    // Results: the configuration is saved under its name.
    ASSERT_EQ(sheet->page(), ZVExportSessionController::Page::Results);
    ZVExportDataHandlerStatusCell* cell = sheet->statusCell(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->statusImageName(), QStringLiteral("ValidateChange"));
    click(cell->saveButton());
    QBAlert* alert = cell->openAlert();
    ASSERT_NE(alert, nullptr);
    auto* name = alert->findChild<QLineEdit*>(QStringLiteral("configurationNameField"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->size(), QSize(180, 20));
    name->setText(QStringLiteral("Accountant CSV"));
    click(alert->buttons().first());
    click(sheet->validateButton());
    // Objects given to deleteLater() are not freed by a plain processEvents() call outside a
    // running event loop. Their deletion is delivered by hand, so that the check below sees the
    // session controller gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(commands->hasExportSessionController());

    // The file: a header, one row per listed transaction, the amounts summing to theirs.
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text ends with a line break, and skipping empty parts keeps that from counting as one
    // more row.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QStringList header = lines.first().trimmed().split(QLatin1Char(';'));
    EXPECT_EQ(header, (QStringList{"Account"} + kept));
    // The account column comes first, then date, name, amount and category, so this is 3 when the
    // header is as expected.
    const qsizetype amountColumn = header.indexOf(kept[2]);
    QBDecimal sum;
    QBDecimal expected;
    qsizetype rows = 0;
    // What the transactions screen lists for the account is what goes out.
    for (QBRuntimeObject* object : document->libraryController()->transactionsMasterDataSource()->observer()->objects())
        if (auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object)) {
            EXPECT_EQ(transaction->account(), account);
            expected = expected + transaction->amount();
            ++rows;
        }
    for (qsizetype line = 1; line < lines.size(); ++line)
        sum = sum + parsed(lines[line].trimmed().split(QLatin1Char(';')).value(amountColumn));
    // The first line is the header and is not counted. Comparing the count as well as the sum
    // catches a lost or doubled row whose amount is zero.
    EXPECT_EQ(lines.size() - 1, rows);
    EXPECT_EQ(sum, expected);
    EXPECT_TRUE(lines.value(1).contains(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d{4}"))));

    // One step, "Export", that Undo takes back.
    ASSERT_NE(csvList()->plugin(QStringLiteral("Accountant CSV")), nullptr);
    QBUndoManager* undo = document->zvDatabaseManager()->undoManager();
    EXPECT_EQ(undo->undoActionName(), QBLocalizedString(QStringLiteral("Export")));
    choose(QStringLiteral("undo:"));
    EXPECT_EQ(csvList()->plugin(QStringLiteral("Accountant CSV")), nullptr);
    // The configuration has to be back in the library before the document is saved, or the
    // reopened window would have nothing to list.
    choose(QStringLiteral("redo:"));
    ASSERT_NE(csvList()->plugin(QStringLiteral("Accountant CSV")), nullptr);

    // Saved and reopened, the configurations sheet lists it under CSV with its settings.
    choose(QStringLiteral("saveDocument:"));
    // The save may still be running when the command returns, so it is waited for before the
    // window closes. After closeAll() the test fetches the account, commands, sheet and undo
    // manager afresh where it needs them and uses no earlier pointer.
    document->waitForSaving();
    closeAll();
    openWindow({1200, 800});
    choose(QStringLiteral("manageExportPlugins:"));
    ZVExportPluginsController* plugins = nullptr;
    // The sheet is told apart from other attached windows by the type of its root controller.
    for (QBAttachedWindow* window : document->window()->findChildren<QBAttachedWindow*>())
        if (auto* root = dynamic_cast<ZVExportPluginsController*>(window->rootViewController()))
            plugins = root;
    ASSERT_NE(plugins, nullptr);
    ZVExportPluginsDataSource* list = plugins->pluginsDataSource();
    list->observer()->makeUpdates();
    QStringList groups;
    for (const QBSection* group : list->groups())
        groups << group->title();
    ASSERT_TRUE(groups.contains(QStringLiteral("CSV")));
    ZVExportPlugin* saved = csvList()->plugin(QStringLiteral("Accountant CSV"));
    ASSERT_NE(saved, nullptr);
    // The settings controller follows the selection, so it is asked for only after the saved
    // configuration has been selected.
    list->setSelectedObjects({saved});
    ASSERT_NE(list->settingsController(), nullptr);
    EXPECT_EQ(list->settingsController()->dateFormatField()->text(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(list->settingsController()->decimalSeparatorButton()->currentData(),
              ZVExportPaneBinder::constantData(QBCharacterSeparator::commaSeparator()));
    EXPECT_EQ(plugins->accessoryView()->contentView(), list->settingsController()->view());
    click(plugins->view()->findChild<QPushButton*>(QStringLiteral("validateButton")));

    // In QIF a transfer names the other account in brackets where the category stands,
    // so that it comes back as a transfer, not as an expense.
    ASSERT_NE(selectBusiestAccount(), nullptr);
    const QString qifTarget = folder.filePath(QStringLiteral("Transfers.qif"));
    ZVImportExportCommands* reopened = document->importExportCommands();
    reopened->setPanelRunner([&](QFileDialog& panel) {
        reopened->chooseFormat(ZVImportExportCommands::Kind::Export, &ZVQIFExportPlugin::staticClass());
        reopened->pluginButton(ZVImportExportCommands::Kind::Export)->setSelectedRepresentedObject(nullptr);
        panel.selectFile(qifTarget);
        return true;
    });
    choose(QStringLiteral("export:"));
    QCoreApplication::processEvents();
    ZVExportSessionController* qifSheet = reopened->exportSessionController();
    ASSERT_NE(qifSheet, nullptr);
    awaitCopy(qifSheet);
    // The settings page is passed only if the sheet stops there; should it stop at any other page,
    // the check for the results page fails.
    if (qifSheet->page() == ZVExportSessionController::Page::Settings)
        click(qifSheet->validateButton());
    awaitWriting(qifSheet);
    ASSERT_EQ(qifSheet->page(), ZVExportSessionController::Page::Results);
    click(qifSheet->validateButton());
    QStringList transfers;
    // A transfer counts here when the transaction has exactly one split and that split is linked
    // to an account. A link to an account with the full name Card is expected as the line L[Card].
    for (QBRuntimeObject* object : document->libraryController()->transactionsMasterDataSource()->observer()->objects())
        if (auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object); transaction && transaction->splits().size() == 1)
            if (const ZVAbstractAccount* other = transaction->splits().first()->linkedAccount())
                transfers << QStringLiteral("L[%1]").arg(other->fullName());
    // Two empty lists would compare equal, so the comparison below means something only if the
    // household has at least one transfer.
    ASSERT_FALSE(transfers.isEmpty()) << "the household's card is paid from its busiest account";
    QFile qif(qifTarget);
    ASSERT_TRUE(qif.open(QIODevice::ReadOnly));
    QStringList written;
    // Lines are compared untrimmed, so a carriage return before the line break would make them
    // differ.
    for (const QString& line : QString::fromUtf8(qif.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("L[")))
            written << line;
    // The file need not follow the order of the screen. Sorted lists still count duplicates, so
    // two transfers to one account must give two lines.
    transfers.sort();
    written.sort();
    EXPECT_EQ(written, transfers);
}

} // namespace
