/*
 * Drives a CSV import end to end through real widgets: helpers trigger menu commands, answer the
 * file panel, click the validate button and pick pop-up entries, while the single test strings
 * them together page by page. The helpers act on the document window the fixture opens before the
 * test and on the import sheet that the menu command yields. Data goes from a generated file
 * through settings, accounts, fields and categories to the results, then into the library, to disk
 * and back. Order matters throughout, since each page exists only after the previous one was
 * validated, and the second import needs the configuration kept by the first.
 */
#include "ZVWindowWalkTest.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "controls/QBAlert.h"
#include "controls/QBObserverPopUpButton.h"
#include "foundation/QBCharacterSeparator.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/plugins/ZVUnmappedImportedValue.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/screens/ZVCSVImportPluginSettingsController.h"
#include "import/screens/ZVImportDataProviderStatusCell.h"
#include "import/screens/ZVImportPluginSettingsController.h"
#include "import/screens/ZVImportSessionController.h"
#include "import/screens/ZVUnmappedImportedValueCell.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVImportExportCommands.h"
#include "transaction-list/ZVExistingTransactionsController.h"
#include "transaction-list/ZVExistingTransactionsDataSource.h"
#include "transaction-list/ZVImportedTransactionsController.h"
#include "transaction-list/ZVImportedTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "window/QBAttachedWindow.h"
#include "window/QBFiltersBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using Page = ZVImportSessionController::Page;
using Action = ZVImportedTransactionAction;

// The household document in its window: a bank's semicolon CSV imported through File >
// Import Statements with a new configuration, every page answered as a user would,
// saved, reopened and undone; then again with the kept configuration.
class ZVImportWalkTest : public ZVWindowWalkTest {
protected:
    // The base set-up runs first, then the window is opened, so the test body starts with a
    // document to work on.
    void SetUp() override
    {
        ZVWindowWalkTest::SetUp();
        openWindow();
    }
    // Runs a menu command by its selector-like name. The enabled states are refreshed first
    // because a disabled action ignores trigger(), and a stale state would misreport the command.
    // A failed assertion leaves only this helper, so callers check the outcome themselves.
    void choose(const QString& command)
    {
        QAction* action = document->window()->action(command);
        ASSERT_NE(action, nullptr) << command.toStdString();
        document->updateValidatedActions();
        ASSERT_TRUE(action->isEnabled()) << command.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }
    // Forty lines of one month, decimal comma, day first; the last line's category is new.
    QString writeStatement(const QString& name)
    {
        // The header names are what the field mapping page offers later, so the picks of Date,
        // Label, Value and Kind in the test must match this line.
        QByteArray text = "Date;Label;Value;Kind\n";
        for (int line = 1; line <= 40; ++line) {
            const QByteArray day = QByteArray::number(1 + (line - 1) % 28).rightJustified(2, '0');
            text += day + "/03/2031;Walk " + QByteArray::number(line) + ";-" + QByteArray::number(line) + ",25;"
                    + (line == 40 ? "Walk Hobbies : Models" : "") + "\n";
        }
        const QString file = folder.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return file;
    }
    // Returns the sheet once it has left the loading page, or null when the command opened no
    // session. The wait ends after five seconds at the latest, so callers assert the page they
    // expect.
    ZVImportSessionController* importThroughTheMenu(const QString& file)
    {
        ZVImportExportCommands* commands = document->importExportCommands();
        // Must be set before the command is triggered: it stands in for the file dialog, selects
        // the file, reports the selection as a user's click would and accepts by returning true.
        // The file name is captured by value, so the runner stays usable after this method
        // returns.
        commands->setPanelRunner([commands, file](QFileDialog& panel) {
            panel.selectFile(file);
            commands->panelSelectionDidChange(panel.selectedFiles());
            return true;
        });
        choose(QStringLiteral("import:"));
        if (!commands->hasImportSessionController())
            return nullptr;
        ZVImportSessionController* sheet = commands->importSessionController();
        // Fixes the answer to "no", so a key held on the machine running the test can't alter the
        // import.
        sheet->setOptionKeyQuery([] { return false; });
        QTest::qWaitFor([sheet] { return sheet->page() != Page::Loading; }, 5000);
        return sheet;
    }
    // Confirms the current page and waits for the next. The page is read before the click, so a
    // change made during the click itself is still noticed. The last page has no successor, which
    // is why the end of the session also stops the wait.
    static void validate(ZVImportSessionController* sheet)
    {
        const Page from = sheet->page();
        QTest::mouseClick(sheet->validateButton(), Qt::LeftButton);
        QTest::qWaitFor([sheet, from] { return sheet->hasEnded() || sheet->page() != from; }, 5000);
    }
    static void pick(QComboBox* button, const QString& title)
    {
        ASSERT_NE(button, nullptr) << title.toStdString();
        // Matching the end of the title finds entries that carry something in front of it. Without
        // the case-sensitive flag the match ignores case, and the first hit wins.
        const int at = button->findText(title, Qt::MatchEndsWith);
        ASSERT_GE(at, 0) << title.toStdString();
        button->setCurrentIndex(at);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand to reach code that listens for it.
        emit button->activated(at);
    }
    // Takes the first real account with more than five transactions, passing over other kinds of
    // node; null if there is none. The size condition also lets the test take the first
    // transaction without checking for an empty list.
    ZVAccount* account() const
    {
        for (ZVAbstractAccount* node : document->zvDatabaseManager()->library()->accounts())
            if (auto* found = dynamic_cast<ZVAccount*>(node); found && found->transactions().size() > 5)
                return found;
        return nullptr;
    }
    // Sums the amounts that still count, leaving out transactions marked as deleted. Compared
    // before and after reopening, it shows that amounts, not just the number of transactions,
    // survive the save.
    static QBDecimal balance(const ZVAccount* account)
    {
        QBDecimal sum;
        for (const ZVTransaction* transaction : account->transactions())
            if (!transaction->isDeleted())
                sum += transaction->amount();
        return sum;
    }
};

TEST_F(ZVImportWalkTest, ABankCSVThroughEveryPageSavedReopenedUndoneAndAgainStraightToTheResults)
{
    ZVAccount* target = account();
    ASSERT_NE(target, nullptr);
    // The IDs are kept because pointers into the library don't outlive closing the document; the
    // account is looked up again by ID afterwards.
    const QString accountID = target->ID();
    const qsizetype before = target->transactions().size();
    ZVTransaction* existing = *target->transactions().begin();
    const QString existingID = existing->ID();

    ZVImportSessionController* sheet = importThroughTheMenu(writeStatement(QStringLiteral("bank.csv")));
    ASSERT_NE(sheet, nullptr);
    // Settings: the CSV pane below the common one; the separator, decimal comma, day first.
    ASSERT_EQ(sheet->page(), Page::Settings);
    ZVImportPluginSettingsController* pane = sheet->settingsController();
    auto* csv = dynamic_cast<ZVCSVImportPluginSettingsController*>(pane->customSettingsController());
    ASSERT_NE(csv, nullptr);
    pick(csv->separatorButton(), QBCharacterSeparator::semicolonSeparator()->description());
    pick(pane->decimalSeparatorButton(), QBCharacterSeparator::commaSeparator()->description());
    // The double click gives the field focus, selecting all makes the typed text replace the old
    // format, and Tab leaves the field so that the edit is finished.
    QTest::mouseDClick(pane->dateFormatField(), Qt::LeftButton);
    pane->dateFormatField()->selectAll();
    QTest::keyClicks(pane->dateFormatField(), QStringLiteral("dd/MM/yyyy"));
    QTest::keyClick(pane->dateFormatField(), Qt::Key_Tab);
    // Below the options, scrolled to as the user would: clicked where it is.
    pane->skipSettingsButton()->click();
    // This choice and the skip box on the mapping page are stored with the configuration; the
    // second import depends on them to go straight to the results.
    EXPECT_TRUE(pane->skipSettingsButton()->isChecked());
    validate(sheet);

    ASSERT_EQ(sheet->page(), Page::AccountsMapping);
    ASSERT_EQ(sheet->accountButtons().size(), 1);
    EXPECT_EQ(sheet->accountButtons().first()->itemText(0), QStringLiteral("Create a New Account"));
    pick(sheet->accountButtons().first(), target->name());
    validate(sheet);

    ASSERT_EQ(sheet->page(), Page::FieldMapping);
    // The wheel over a pop-up the user has not clicked scrolls the page: its value stays.
    QComboBox* unfocused = sheet->mappingButton(QStringLiteral("T.name"));
    ASSERT_NE(unfocused, nullptr);
    ASSERT_GT(unfocused->count(), 2);
    // Index 1 of at least three entries leaves room both ways: a wheel step that got through would
    // move to 2 for -120 or to 0 for 120, so either would show.
    unfocused->setCurrentIndex(1);
    sheet->validateButton()->setFocus();
    ASSERT_FALSE(unfocused->hasFocus());
    for (const int notches : {-120, 120}) {
        const QPointF inside = QRectF(unfocused->rect()).center();
        QWheelEvent wheel(inside, unfocused->mapToGlobal(inside), QPoint(), QPoint(0, notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(unfocused, &wheel);
        EXPECT_EQ(unfocused->currentIndex(), 1) << notches;
    }
    pick(sheet->mappingButton(QStringLiteral("T.date")), QStringLiteral("Date"));
    pick(sheet->mappingButton(QStringLiteral("T.name")), QStringLiteral("Label"));
    pick(sheet->mappingButton(QStringLiteral("T.amount")), QStringLiteral("Value"));
    pick(sheet->mappingButton(QStringLiteral("T.category")), QStringLiteral("Kind"));
    QTest::mouseClick(sheet->skipMappingButton(), Qt::LeftButton);
    validate(sheet);

    ASSERT_EQ(sheet->page(), Page::UnmappedValues);
    ASSERT_EQ(sheet->unmappedValueCells().size(), 1);
    EXPECT_EQ(sheet->unmappedValueCells().first()->objectValue()->value(), QStringLiteral("Walk Hobbies : Models"));
    // Creating the category is already the selected answer, so validating without touching the
    // cell adds it to the library.
    EXPECT_TRUE(sheet->unmappedValueCells().first()->createButton()->isChecked());
    validate(sheet);

    // Results: ignore one line, reconcile another with an existing transaction by hand.
    ASSERT_EQ(sheet->page(), Page::Results);
    auto* review = dynamic_cast<ZVImportedTransactionsController*>(sheet->reviewLists());
    ASSERT_NE(review, nullptr) << "the program gives the sheet its review lists";
    ZVImportedTransactionsDataSource* lines = review->importedDataSource();
    ASSERT_EQ(lines->transactions().size(), 40);
    ZVTransaction* ignored = lines->transactions().at(0);
    ZVTransaction* reconciled = lines->transactions().at(1);
    // The choices are built for the transaction passed in, and the buttons are read right after:
    // the first one ignores the line, the last one, used further down, reconciles it.
    review->showChoicesForTransaction(ignored, nullptr);
    ASSERT_EQ(review->choiceButtons().size(), 3);
    QTest::mouseClick(review->choiceButtons().first(), Qt::LeftButton);
    EXPECT_EQ(lines->actionOf(ignored), Action::ignoreAction());

    lines->setSelectedObjects({reconciled});
    ZVExistingTransactionsDataSource* others = review->existingTransactionsController()->existingDataSource();
    // Clearing the filters widens the list beyond the candidates proposed for the selected line;
    // the wait gives it time to fill.
    others->filtersBar()->setValues({});
    QTest::qWaitFor([others] { return !others->transactions().isEmpty(); }, 5000);
    ZVTransaction* chosen = nullptr;
    for (ZVTransaction* candidate : others->transactions())
        if (candidate->ID() == existingID)
            chosen = candidate;
    ASSERT_NE(chosen, nullptr) << "the widened list offers the account's transactions";
    // Reconciling needs a selection on both sides, the imported line set above and this existing
    // transaction, before the choices are shown again.
    others->setSelectedObjects({chosen});
    review->showChoicesForTransaction(reconciled, nullptr);
    QToolButton* reconcile = review->choiceButtons().last();
    ASSERT_TRUE(reconcile->isEnabled());
    // The amounts differ: the warning asks, and OK makes the match.
    QTimer::singleShot(0, [] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->objectName() == QLatin1String("reconcileDifferenceAlert") && shown->isVisible())
                if (auto* alert = dynamic_cast<QBAlert*>(shown))
                    QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
    });
    QTest::mouseClick(reconcile, Qt::LeftButton);
    QTest::qWaitFor([&] { return lines->actionOf(reconciled) == Action::reconcileAction(); }, 5000);
    ASSERT_EQ(lines->actionOf(reconciled), Action::reconcileAction());

    // Keep the configuration as "Bank CSV".
    ASSERT_EQ(sheet->statusCells().size(), 1);
    ZVImportDataProviderStatusCell* status = sheet->statusCells().first();
    EXPECT_FALSE(status->isFailed());
    // Answers the name question at once instead of showing a prompt, so the save click below
    // completes without further input.
    status->setNamePrompt([](const QString&, const QString&, const QString&,
                             const std::function<void(const std::optional<QString>&)>& answer) { answer(QStringLiteral("Bank CSV")); });
    QTest::mouseClick(status->saveButton(), Qt::LeftButton);
    validate(sheet);
    // A widget released with deleteLater goes away only when its deferred delete event is handled;
    // sending those events here lets the next check see the session gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(document->importExportCommands()->hasImportSessionController());

    target = document->zvDatabaseManager()->objectWithID<ZVAccount>(accountID);
    EXPECT_EQ(target->transactions().size(), before + 38) << "40 lines, one ignored, one matched";
    EXPECT_EQ(document->zvDatabaseManager()->undoManager()->undoActionName(), QStringLiteral("Import"));
    const QBDecimal expectedBalance = balance(target);
    // Comparing the whole list checks two things at once: the category was created under its
    // parent, and exactly one transaction carries it.
    QStringList hobbies;
    for (const ZVTransaction* transaction : target->transactions())
        if (transaction->category() && transaction->category()->name() == QLatin1String("Models"))
            hobbies << transaction->category()->fullName();
    EXPECT_EQ(hobbies, QStringList{QStringLiteral("Walk Hobbies : Models")});

    // One Undo removes the import; Redo brings it back.
    choose(QStringLiteral("undo:"));
    EXPECT_EQ(target->transactions().size(), before);
    choose(QStringLiteral("redo:"));
    EXPECT_EQ(target->transactions().size(), before + 38);

    choose(QStringLiteral("saveDocument:"));
    // The save must be finished before the window closes, or the reopened document could be read
    // without the import.
    document->waitForSaving();
    QCoreApplication::processEvents();
    closeAll();
    openWindow();
    target = document->zvDatabaseManager()->objectWithID<ZVAccount>(accountID);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->transactions().size(), before + 38);
    EXPECT_EQ(balance(target), expectedBalance);
    ZVImportPluginsList* list = ZVLibraryImport::of(document->zvDatabaseManager()->library())
                                    .importPluginsList(ZVCSVImportPlugin::staticClass());
    ZVImportPlugin* kept = list->plugin(QStringLiteral("Bank CSV"));
    ASSERT_NE(kept, nullptr) << "the configuration survived the import and the reopening";

    // Again with "Bank CSV", whose pages are skipped: straight to the results; the 38 lines
    // in the document match, the two left out come as new.
    document->importExportCommands()->chooseFormat(ZVImportExportCommands::Kind::Import, &ZVCSVImportPlugin::staticClass());
    document->importExportCommands()->pluginButton(ZVImportExportCommands::Kind::Import)->setSelectedRepresentedObject(kept);
    sheet = importThroughTheMenu(writeStatement(QStringLiteral("again.csv")));
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->page(), Page::Results);
    ASSERT_EQ(sheet->statusCells().size(), 1);
    // The counts add up to the 40 lines of the file. The ignored line was never stored, and the
    // reconciled one was tied to a transaction with another amount, so these two find no match.
    EXPECT_EQ(sheet->statusCells().first()->countsLabel()->text(), QStringLiteral("2 new, 38 matched, 0 ignored"));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
}

} // namespace
