/*
 * Works the budgets part of the application through its real window on the household document:
 * menu commands, the budget sheet, the sidebar, the periods screen and its popovers. One test
 * makes a budget, saves and rereads it and undoes its steps; the other uses the budget the
 * document already has. Both reach the screen through the library controller and its budgets data
 * source. The helpers let the event loop turn after a user action, which lets the views catch up
 * and keeps successive actions apart as undo steps.
 */
#include "ZVHouseholdData.h"
#include "ZVWindowWalkTest.h"
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/screens/ZVBudgetCell.h"
#include "budgets/screens/ZVBudgetController.h"
#include "budgets/screens/ZVBudgetPeriodCell.h"
#include "budgets/screens/ZVBudgetPeriodsController.h"
#include "budgets/screens/ZVBudgetPeriodsNavigator.h"
#include "budgets/screens/ZVBudgetsDataSource.h"
#include "budgets/screens/ZVCreateAllocationController.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "controls/QBAlert.h"
#include "controls/QBBadgeView.h"
#include "controls/QBProgressBar.h"
#include "document/QBDocumentController.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVDocument.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVLibraryController.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBAttachedWindow.h"
#include "window/QBOutlineView.h"
#include "window/QBTreeNode.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <QFileInfo>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>

namespace {


// From the menu through the document's window to the budget editor and the
// periods screen of the household document, saved and read back, then every
// step undone.
class ZVBudgetsWalkTest : public ZVWindowWalkTest {
protected:
    void SetUp() override
    {
        // The screens show the periods around today: held on the household's last
        // day, they are the ones its transactions fill, whatever the machine's date.
        householdDay_.emplace(ZVHouseholdData::generationInstant());
        // The clock is set before the base set-up, so that whatever the base does with today's
        // date already sees the household's day.
        ZVWindowWalkTest::SetUp();
        openWindow({1200, 800});
    }
    // Runs a command as the menu would: the actions are validated first, because whether one is
    // enabled depends on the state at that moment. A failed assertion leaves this helper and not
    // the calling test.
    void choose(const QString& command)
    {
        QAction* action = document->window()->action(command);
        ASSERT_NE(action, nullptr) << command.toStdString();
        document->updateValidatedActions();
        ASSERT_TRUE(action->isEnabled()) << command.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }
    // One turn of the event loop delivers queued refreshes and, with undo grouped by event, closes
    // the step in progress. Two actions without it in between could end up as one undo step.
    static void endEvent() { QCoreApplication::processEvents(); }
    QBUndoManager* undoManager() const { return document->zvDatabaseManager()->undoManager(); }
    // Undoes the step with the given name. Steps of other names lying on top are undone on the
    // way, four at most; if the wanted name has not come up by then, the assertion fails. The
    // names are localized, so the key is translated before the comparison.
    void undoStep(const QString& key)
    {
        for (int i = 0; i < 4 && undoManager()->undoActionName() != QBLocalizedString(key); ++i)
            choose(QStringLiteral("undo:"));
        ASSERT_EQ(undoManager()->undoActionName(), QBLocalizedString(key));
        choose(QStringLiteral("undo:"));
    }
    ZVBudgetsDataSource* budgets() const
    {
        // Null when the window has no such data source, which the tests assert before they go on.
        return dynamic_cast<ZVBudgetsDataSource*>(document->libraryController()->budgetsDataSource());
    }
    // The open budget sheet of the window and its editor.
    ZVBudgetController* openEditor() const
    {
        // A closed sheet may remain a child of the window until it is deleted, so only visible
        // ones count. Null means that no budget sheet is open.
        for (QBAttachedWindow* sheet : document->window()->findChildren<QBAttachedWindow*>())
            if (sheet->isVisible())
                if (auto* editor = dynamic_cast<ZVBudgetController*>(sheet->rootViewController()))
                    return editor;
        return nullptr;
    }
    static void typeAmount(ZVBudgetController* editor, int row, const QString& text)
    {
        // Setting the text makes the table report a changed item, as the end of an edit in the
        // cell does, so the editor reads it without a cell editor being opened.
        editor->itemsTable()->item(row, ZVBudgetController::AmountColumn)->setText(text);
        endEvent();
    }
    static void chooseCategory(ZVBudgetController* editor, int row, const ZVCategory* category)
    {
        auto* popUp = qobject_cast<QComboBox*>(editor->itemsTable()->cellWidget(row, ZVBudgetController::CategoryColumn));
        ASSERT_TRUE(popUp);
        const int index = popUp->findText(category->fullName());
        ASSERT_GE(index, 0) << category->fullName().toStdString();
        popUp->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which stands for a choice by the user, so
        // the signal is sent by hand.
        emit popUp->activated(index);
        endEvent();
    }
    // The first category of that kind other than the one given.
    ZVCategory* categoryOfKind(bool income, const ZVCategory* other = nullptr) const
    {
        // Walks the tree level by level: children join the end of the queue, so a top category is
        // found before a subcategory. A category that is neither income nor expense is passed
        // over, and null means that none fits.
        QList<ZVCategory*> pending = document->zvDatabaseManager()->library()->categories();
        while (!pending.isEmpty()) {
            ZVCategory* category = pending.takeFirst();
            if ((income ? category->isIncome() : category->isExpense()) && category != other)
                return category;
            pending += category->categories();
        }
        return nullptr;
    }

private:
    // Optional because the clock is held from SetUp() on and not from construction. It lasts until
    // the fixture is destroyed, so TearDown() still runs on the household's day.
    std::optional<QBScopedClock> householdDay_;
};

TEST_F(ZVBudgetsWalkTest, NewBudgetItemsCellsSaveReopenAndUndo)
{
    ZVLibraryController* library = document->libraryController();
    ASSERT_TRUE(budgets()) << "the sidebar has no budgets tree";
    ASSERT_TRUE(library->sectionNamed(ZVLibraryController::BudgetsSection));
    // The household document may bring budgets of its own, so the new one is checked as one more
    // than before.
    const qsizetype before = document->zvDatabaseManager()->objectsOfClass<ZVBudget>().size();

    // New Budget from the menu: added, selected, its sheet open.
    choose(QStringLiteral("addBudget:"));
    ZVBudgetController* editor = openEditor();
    ASSERT_TRUE(editor) << "no budget sheet";
    auto* budget = editor->budgetNode();
    ASSERT_TRUE(budget);
    EXPECT_EQ(document->zvDatabaseManager()->objectsOfClass<ZVBudget>().size(), before + 1);
    // The new budget is selected in the sidebar, and the periods screen has followed that
    // selection.
    EXPECT_EQ(budgets()->selectedObjects(), QList<QBRuntimeObject*>{budget});
    ZVBudgetPeriodsController* screen = budgets()->budgetPeriodsController();
    EXPECT_EQ(screen->budgets(), QList<ZVAbstractBudget*>{budget});

    // An account, an expense and an income item.
    QListWidgetItem* firstAccount = editor->accountsList()->item(0);
    ASSERT_TRUE(firstAccount);
    firstAccount->setCheckState(Qt::Checked);
    // Ends the step, so that the account, the expense and the income can be undone one by one at
    // the end of the test.
    endEvent();
    EXPECT_EQ(budget->accounts().size(), 1);
    QTest::mouseClick(editor->addExpenseButton(), Qt::LeftButton);
    endEvent();
    QTest::mouseClick(editor->addIncomeButton(), Qt::LeftButton);
    endEvent();
    // The order here is also that of the table rows: row 0 is the expense and row 1 the income in
    // the helper calls below.
    ASSERT_EQ(editor->shownItems().size(), 2);
    ZVBudgetItem* expense = editor->shownItems()[0];
    ZVBudgetItem* income = editor->shownItems()[1];
    EXPECT_FALSE(expense->isIncome());
    EXPECT_TRUE(income->isIncome());
    ZVCategory* food = categoryOfKind(false);
    // Passing the expense category excludes it, so the two items cannot get the same one.
    ZVCategory* salary = categoryOfKind(true, food);
    ASSERT_TRUE(food && salary);
    chooseCategory(editor, 0, food);
    chooseCategory(editor, 1, salary);
    // Typed without a sign; the editor gives it the sign of the item's kind, so 300 becomes -300
    // for the expense and 2000 stays positive for the income.
    typeAmount(editor, 0, QStringLiteral("300"));
    typeAmount(editor, 1, QStringLiteral("2000"));
    EXPECT_EQ(expense->amount(), QBDecimal::fromString(u"-300"));
    EXPECT_EQ(income->amount(), QBDecimal::fromString(u"2000"));
    // An unreadable or empty amount changes nothing.
    typeAmount(editor, 0, QStringLiteral("abc"));
    typeAmount(editor, 0, QString());
    EXPECT_EQ(expense->amount(), QBDecimal::fromString(u"-300"));
    ASSERT_TRUE(editor->view()->window());
    auto* sheet = qobject_cast<QBAttachedWindow*>(editor->view()->window());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->validateSheet());
    endEvent();
    // Lets the closed sheet go with what it owns. The editor pointer is not used again until
    // openEditor() has returned a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The screen's tiles show the items' displayed figures.
    endEvent();
    ASSERT_EQ(screen->expenseItems(), QList<ZVBudgetItem*>{expense});
    ASSERT_EQ(screen->incomeItems(), QList<ZVBudgetItem*>{income});
    const ZVCurrency* currency = budget->currency();
    // The cells show magnitudes, so the items' signed figures are compared by their absolute
    // value.
    for (ZVBudgetPeriodCell* cell : screen->expenseCells() + screen->incomeCells()) {
        ZVBudgetItem* item = cell->item();
        EXPECT_EQ(cell->titleText(), item->title());
        EXPECT_EQ(cell->budgetedText(),
                  QBCurrencyFormatter::formatValue(item->displayedBudgetedBalance().absoluteDecimalNumber(), currency));
        EXPECT_EQ(cell->balanceText(),
                  QBCurrencyFormatter::formatValue(item->displayedBalance().absoluteDecimalNumber(), currency));
    }
    // A figure written out, because the loop above compares the cell with the item and would also
    // agree if both were wrong.
    EXPECT_EQ(screen->expenseCells()[0]->budgetedText(),
              QBCurrencyFormatter::formatValue(QBDecimal::fromString(u"300"), currency));
    EXPECT_FALSE(screen->expenseCells()[0]->imageView()->pixmap().isNull())
        << screen->expenseCells()[0]->imageName().toStdString();
    // The row's badges.
    QBTreeNode* row = budgets()->nodeWithID(QBTreeNodesDataSource::IDOfObject(budget));
    ASSERT_TRUE(row);
    auto* cell = dynamic_cast<ZVBudgetCell*>(budgets()->viewForItem(row, QString()));
    ASSERT_TRUE(cell);
    // Called directly, so the badges are filled in before they are read.
    cell->updateBadges();
    EXPECT_FALSE(cell->expenseView()->text().isEmpty());
    // In the sidebar's width the income may give its room to the name, its words going to the
    // spending badge's tool tip.
    EXPECT_TRUE(!cell->incomeView()->text().isEmpty() || cell->expenseView()->toolTip().contains(u'\n'));
    EXPECT_GE(cell->textField()->width(), 40) << "the budget's name shows";
    EXPECT_EQ(cell->badgesSpacing(), 2);

    // A double click on the sidebar row opens the editor again (one on a tile lists its
    // transactions); the amount changes.
    {
        // visualRect() is in the viewport's coordinates, so the mouse events go to the viewport
        // and not to the tree itself.
        const QRect rowRect = document->libraryController()->treeView()->visualRect(
            document->libraryController()->indexForItem(row));
        ASSERT_TRUE(rowRect.isValid());
        QWidget* viewport = document->libraryController()->treeView()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowRect.center());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowRect.center());
    }
    endEvent();
    editor = openEditor();
    ASSERT_TRUE(editor);
    // An item the sheet did not add asks whether the past periods change too.
    typeAmount(editor, 0, QStringLiteral("350"));
    // The typed amount waits for the answer: until a button is pressed the item keeps its -300.
    EXPECT_EQ(expense->amount(), QBDecimal::fromString(u"-300"));
    {
        QBAlert* question = editor->amountQuestion();
        ASSERT_TRUE(question) << "no question for an existing item's amount";
        ASSERT_EQ(question->buttons().size(), 2);
        EXPECT_EQ(question->buttons()[1]->text(), QBLocalizedString(QStringLiteral("AllPeriods")));
        QTest::mouseClick(question->buttons()[1], Qt::LeftButton);
        endEvent();
    }
    EXPECT_EQ(expense->amount(), QBDecimal::fromString(u"-350"));
    // The answer for all periods changes the period already on display too, and not just the
    // amount of the item.
    EXPECT_EQ(expense->displayedPeriods().value(0)->amount(), QBDecimal::fromString(u"-350"));
    // The end-date command over the selected item: the end of this month, one step.
    EXPECT_FALSE(editor->modifyEndDateButton()->isEnabled());
    // The command works on the selected rows, so it is off until one is selected. With row 0 alone
    // selected, the income keeps its open end below.
    editor->itemsTable()->selectRow(0);
    ASSERT_TRUE(editor->modifyEndDateButton()->isEnabled());
    QTest::mouseClick(editor->modifyEndDateButton(), Qt::LeftButton);
    endEvent();
    {
        auto* alert = document->window()->findChild<QBAlert*>(QStringLiteral("modifyDatesAlert"));
        ASSERT_TRUE(alert);
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        endEvent();
    }
    ASSERT_TRUE(expense->endDate().isValid());
    // Compared as dates, so the time of day of the end does not matter.
    EXPECT_EQ(expense->endDate().date(), QB::endOfMonth(QBClock::now()).date());
    EXPECT_FALSE(income->endDate().isValid());
    // The sheet is asked from the view again, since this is the second one and the earlier pointer
    // belonged to the first.
    ASSERT_TRUE(qobject_cast<QBAttachedWindow*>(editor->view()->window())->validateSheet());
    endEvent();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    endEvent();
    EXPECT_EQ(screen->expenseCells()[0]->budgetedText(),
              QBCurrencyFormatter::formatValue(QBDecimal::fromString(u"350"), currency));

    // The standard rows drag nowhere; the bar's switch turns them into tiles at once,
    // the same items showing the same periods.
    ZVBudgetPeriodCell* expenseTile = screen->expenseCells()[0];
    ZVBudgetPeriodCell* incomeTile = screen->incomeCells()[0];
    // The caller owns the drag data. The same object is offered again once the cells are tiles, so
    // the change in the answer is due to the presentation alone.
    std::unique_ptr<QMimeData> dragged(incomeTile->makeDragData());
    EXPECT_FALSE(expenseTile->acceptsDragFrom(incomeTile, dragged.get()));
    EXPECT_TRUE(screen->standardView()->isVisible());
    const QList<ZVBudgetItemPeriod*> shownBefore = expense->displayedPeriods();
    auto* allocationsSwitch = screen->view()->findChild<QCheckBox*>(QStringLiteral("usesAllocations"));
    ASSERT_TRUE(allocationsSwitch);
    QTest::mouseClick(allocationsSwitch, Qt::LeftButton);
    endEvent();
    // The switch stores the choice in the user defaults, from where the end of this test takes it
    // back.
    EXPECT_TRUE(QBUserDefaults::standardUserDefaults()->boolForKey(ZVBudgetPeriodsController::UsesAllocationsDefaultsKey));
    EXPECT_TRUE(screen->allocationsView()->isVisible());
    EXPECT_FALSE(screen->standardView()->isVisible());
    // The cells are kept and moved to the other view, so the pointers taken before the switch
    // remain valid.
    ASSERT_EQ(screen->expenseCells().value(0), expenseTile);
    EXPECT_EQ(expenseTile->presentation(), ZVBudgetPeriodCell::Presentation::Tile);
    EXPECT_TRUE(screen->allocationsView()->isAncestorOf(expenseTile));
    EXPECT_EQ(expense->displayedPeriods(), shownBefore);

    // The income tile dragged onto the expense tile: only this window's tiles
    // count, the IDs are looked up again, and the popover moves the typed amount.
    EXPECT_TRUE(expenseTile->acceptsDragFrom(incomeTile, dragged.get()));
    // A tile does not take itself, since an item cannot be the source and the target of the same
    // move.
    EXPECT_FALSE(expenseTile->acceptsDragFrom(expenseTile, dragged.get()));
    // Shows the same item but does not belong to the screen, so it is refused even with the right
    // data.
    ZVBudgetPeriodCell stranger;
    stranger.setItem(income);
    EXPECT_FALSE(expenseTile->acceptsDragFrom(&stranger, dragged.get()));
    QMimeData plain;
    // The right ID as plain text is not enough: without the tile's own kind of data the drop is
    // refused.
    plain.setText(income->ID());
    EXPECT_FALSE(expenseTile->acceptsDragFrom(incomeTile, &plain));
    // Lets go of the item, because this cell lives to the end of the test while the undo steps
    // below take the item out of the budget.
    stranger.setItem(nullptr);
    // An ID that matches no item opens nothing and gives null.
    EXPECT_FALSE(screen->openAllocation({QStringLiteral("no-such-item")}, expense));
    ZVCreateAllocationController* allocation = screen->openAllocation({income->ID()}, expense);
    ASSERT_TRUE(allocation);
    ASSERT_TRUE(screen->allocationPopover());
    // An unreadable amount makes no allocation and leaves the popover open, so the next entry goes
    // into the same field.
    allocation->amountField()->setText(QStringLiteral("x1"));
    QTest::mouseClick(allocation->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(allocation->made().isEmpty());
    allocation->amountField()->setText(QStringLiteral("100"));
    // Confirming closes the popover, which then goes with its controller.
    QTest::mouseClick(allocation->confirmButton(), Qt::LeftButton);
    // Copied before the event loop turns, because the controller may be gone after that.
    const QList<ZVBudgetItemPeriodAllocation*> made = allocation->made();
    endEvent();
    QBDecimal moved = QBDecimal::zero();
    // The amount may be spread over several allocations, so their sum has to be 100, and all of
    // them must have arrived in the displayed period.
    for (const ZVBudgetItemPeriodAllocation* each : made)
        moved = moved + each->amount();
    EXPECT_EQ(moved, QBDecimal::fromString(u"100"));
    EXPECT_EQ(expense->displayedPeriods().first()->receivedAllocations().size(), made.size());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen->allocationPopover() && screen->allocationPopover()->isVisible());

    // Save, then read the file back.
    choose(QStringLiteral("saveDocument:"));
    // Saving can go on after the command returns. The file is read once it has finished, and the
    // turn of the event loop lets the document's edited state follow.
    document->waitForSaving();
    QCoreApplication::processEvents();
    EXPECT_FALSE(document->isDocumentEdited());
    {
        // A second document for a separate manager, so the values come from the file and not from
        // objects in memory. It is declared before the manager that refers to it and so outlives
        // it.
        ZVTestDocument reader;
        QBError error;
        std::unique_ptr<ZVDatabaseManager> reopened
            = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &reader, true, false, &error);
        ASSERT_TRUE(reopened) << error.message().toStdString();
        auto* stored = reopened->objectWithID<ZVBudget>(budget->ID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->accounts().size(), 1);
        ASSERT_EQ(stored->items().size(), 2);
        EXPECT_EQ(stored->items()[0]->amount(), QBDecimal::fromString(u"-350"));
        ASSERT_TRUE(stored->items()[0]->category());
        // Compared by ID, since the reopened manager holds its own objects and the pointers
        // differ.
        EXPECT_EQ(stored->items()[0]->category()->ID(), food->ID());
        EXPECT_EQ(stored->items()[1]->amount(), QBDecimal::fromString(u"2000"));
        EXPECT_TRUE(stored->items()[1]->isIncome());
    }

    // Back to rows, set by the setting itself.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(ZVBudgetPeriodsController::UsesAllocationsDefaultsKey);
    EXPECT_TRUE(screen->standardView()->isVisible());
    EXPECT_FALSE(allocationsSwitch->isChecked());
    EXPECT_EQ(expenseTile->presentation(), ZVBudgetPeriodCell::Presentation::Row);

    // Every step undone, last first.
    undoStep(QStringLiteral("BudgetMoveAction"));
    EXPECT_TRUE(expense->displayedPeriods().first()->receivedAllocations().isEmpty());
    undoStep(QStringLiteral("BudgetEndDateAction"));
    EXPECT_FALSE(expense->endDate().isValid());
    // Takes the amount from -350 back to -300. The unreadable and empty entries left no step of
    // their own, so the next two undos empty the income and then the expense.
    undoStep(QStringLiteral("BudgetChangeAmountAction"));
    EXPECT_EQ(expense->amount(), QBDecimal::fromString(u"-300"));
    undoStep(QStringLiteral("BudgetChangeAmountAction"));
    EXPECT_TRUE(income->amount().isZero());
    undoStep(QStringLiteral("BudgetChangeAmountAction"));
    EXPECT_TRUE(expense->amount().isZero());
    undoStep(QStringLiteral("BudgetChangeCategoryAction"));
    EXPECT_FALSE(income->category());
    undoStep(QStringLiteral("BudgetChangeCategoryAction"));
    EXPECT_FALSE(expense->category());
    undoStep(QStringLiteral("BudgetAddIncomeAction"));
    // From here on only the budget is asked, because the undo steps take the items themselves out
    // of it.
    EXPECT_EQ(budget->items().size(), 1);
    undoStep(QStringLiteral("BudgetAddExpenseAction"));
    EXPECT_TRUE(budget->items().isEmpty());
    undoStep(QStringLiteral("BudgetAddAccountAction"));
    EXPECT_TRUE(budget->accounts().isEmpty());
    endEvent();
    // The budget is still there but has no items, so the screen follows down to an empty list.
    EXPECT_TRUE(screen->expenseCells().isEmpty());
}

} // namespace

// The household budget clicked in the sidebar: the periods screen shows its items, and two
// rows chosen in the navigator make each item display its two periods.
TEST_F(ZVBudgetsWalkTest, ASidebarBudgetShowsItsItemsAndTheNavigatorChoosesTheirPeriods)
{
    ZVLibraryController* library = document->libraryController();
    ASSERT_TRUE(budgets());
    QList<ZVBudget*> stored = document->zvDatabaseManager()->objectsOfClass<ZVBudget>();
    ASSERT_FALSE(stored.isEmpty()) << "the household document has a budget";
    ZVBudget* budget = stored.first();
    ASSERT_FALSE(budget->items().isEmpty());

    QBTreeNode* row = budgets()->nodeWithID(QBTreeNodesDataSource::IDOfObject(budget));
    ASSERT_TRUE(row);
    // The row is found through the model index of its node, and the click goes to the viewport at
    // the middle of that row.
    QBOutlineView* sidebar = library->treeView();
    const QRect rect = sidebar->visualRect(library->indexForItem(row));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, rect.center());
    endEvent();
    EXPECT_EQ(library->selectedDataSource(), budgets());
    ZVBudgetPeriodsController* screen = budgets()->budgetPeriodsController();
    ASSERT_EQ(screen->budgets(), QList<ZVAbstractBudget*>{budget});
    // Each item has one cell, in one of the two lists.
    EXPECT_EQ(screen->expenseCells().size() + screen->incomeCells().size(), budget->items().size());

    // findChild() looks below a widget and not at the widget itself, so the view is tried as the
    // tree when it has none inside.
    auto* navigator = screen->navigator()->view()->findChild<QTreeWidget*>();
    if (!navigator)
        navigator = qobject_cast<QTreeWidget*>(screen->navigator()->view());
    ASSERT_TRUE(navigator);
    ASSERT_GE(navigator->topLevelItemCount(), 2);
    // The first click selects the newest row alone, and the second one, with Control held, adds
    // the row below it.
    for (const int index : {0, 1}) {
        const QRect itemRect = navigator->visualItemRect(navigator->topLevelItem(index));
        QTest::mouseClick(navigator->viewport(), Qt::LeftButton, index ? Qt::ControlModifier : Qt::KeyboardModifiers(),
                          itemRect.center());
    }
    endEvent();
    for (ZVBudgetItem* item : budget->items())
        EXPECT_EQ(item->displayedPeriods().size(), 2) << item->title().toStdString();

    // The first tile's budgeted amount changed through its alert: both displayed periods, one step.
    {
        // Takes an expense if there is one and otherwise an income, as the household document
        // decides.
        ZVBudgetPeriodCell* cell = screen->expenseCells().isEmpty() ? screen->incomeCells().value(0)
                                                                     : screen->expenseCells().first();
        ASSERT_TRUE(cell);
        // Kept as a copy, so the same periods can be checked after the change and after the undo.
        const QList<ZVBudgetItemPeriod*> periods = cell->item()->displayedPeriods();
        const QBDecimal before = periods.first()->amount();
        ASSERT_TRUE(cell->modifyButton()->isEnabled());
        QTest::mouseClick(cell->modifyButton(), Qt::LeftButton);
        endEvent();
        auto* alert = document->window()->findChild<QBAlert*>(QStringLiteral("modifyPeriodsAlert"));
        ASSERT_TRUE(alert);
        auto* field = alert->findChild<QLineEdit*>(QStringLiteral("budgetedAmount"));
        ASSERT_TRUE(field);
        // An unreadable amount marks the field and holds OK back; it reads again once mended.
        QTest::keyClicks(field, QStringLiteral("x"));
        EXPECT_TRUE(field->property("unreadable").toBool());
        EXPECT_FALSE(alert->buttons().first()->isEnabled());
        // A click on the disabled button has no effect, so the alert stays open and the amounts
        // stay as they were.
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        endEvent();
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(periods.first()->amount(), before);
        // The sign is typed along here, unlike in the budget sheet, so an expense needs its minus.
        field->setText(cell->item()->isIncome() ? QStringLiteral("123") : QStringLiteral("-123"));
        EXPECT_FALSE(field->property("unreadable").toBool());
        ASSERT_TRUE(alert->buttons().first()->isEnabled());
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        endEvent();
        // The sign depends on the kind of item, so the magnitudes are compared; both displayed
        // periods must hold 123.
        for (const ZVBudgetItemPeriod* period : periods)
            EXPECT_EQ(period->amount().absoluteDecimalNumber(), QBDecimal::fromString(u"123"));
        undoStep(QStringLiteral("BudgetModifyPeriodsAction"));
        EXPECT_EQ(periods.first()->amount(), before);
    }

    // A split moved into a transaction of an earlier month: its tile's figure follows at once,
    // and the undo brings it back.
    {
        ZVBudgetPeriodCell* cell = nullptr;
        ZVTransactionSplit* split = nullptr;
        for (ZVBudgetPeriodCell* each : screen->expenseCells() + screen->incomeCells())
            for (ZVBudgetItemPeriod* period : each->item()->displayedPeriods())
                for (ZVTransactionSplit* candidate : period->splits())
                    if (!cell && candidate->transaction() && candidate->transaction()->account())
                        cell = each, split = candidate;
        ASSERT_TRUE(cell && split) << "a household item has a split in its displayed periods";
        ZVBudgetItem* item = cell->item();
        const QBDecimal before = item->displayedBalance();
        const QString beforeText = cell->balanceText();
        auto* from = split->transaction();
        auto* account = dynamic_cast<ZVAccount*>(from->account());
        ASSERT_TRUE(account);
        // Holds the creation, the date and both changes of splits together as one step, which the
        // single undo below takes back.
        undoManager()->beginUndoGrouping();
        auto* earlier = QBDatabaseObject::create<ZVTransaction>(document->zvDatabaseManager());
        account->addTransactions({earlier});
        // Three months before the earliest displayed period, so outside all of them: with May and
        // June on display it would be 1 February.
        earlier->setDate(item->displayedPeriods().first()->startDate().addMonths(-3));
        QList<ZVAbstractTransactionSplit*> left = from->splits();
        // The split leaves its old transaction before it joins the new one, so it is not listed in
        // both at once.
        left.removeAll(split);
        from->setSplits(left);
        earlier->setSplits({split});
        undoManager()->setActionName(QStringLiteral("Move Split"));
        undoManager()->endUndoGrouping();
        // The test does not clear the period itself: the move to a transaction of another month
        // did.
        EXPECT_EQ(split->budgetItemPeriod(), nullptr);
        // The item's figure has changed at once, while the cell's text is read after a turn of the
        // event loop.
        EXPECT_NE(item->displayedBalance(), before);
        endEvent();
        EXPECT_NE(cell->balanceText(), beforeText);
        EXPECT_EQ(cell->balanceText(), QBCurrencyFormatter::formatValue(item->displayedBalance().absoluteDecimalNumber(),
                                                                        item->budget()->currency()));
        choose(QStringLiteral("undo:"));
        endEvent();
        EXPECT_EQ(item->displayedBalance(), before);
        EXPECT_EQ(cell->balanceText(), beforeText);

        // The space bar on the tile previews those transactions; again, it closes.
        cell->setFocus();
        // The key goes to the tile as it would from the keyboard, once the tile has the focus.
        QTest::keyClick(cell, Qt::Key_Space);
        ASSERT_TRUE(screen->previewPopover());
        EXPECT_TRUE(screen->previewPopover()->isVisible());
        QTest::keyClick(cell, Qt::Key_Space);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(screen->previewPopover() && screen->previewPopover()->isVisible());
    }

    // The clock set to another month: every item's current period follows at the next check.
    {
        // The second day of next month: from any day in June this gives 2 July, well inside the
        // new period.
        const QDateTime later = QB::startOfMonth(QBClock::now()).addMonths(1).addDays(1);
        {
            QBScopedClock clock(later);
            screen->checkClock();
            // An item may have no current period at hand after the check, and then there is
            // nothing to compare.
            for (ZVBudgetItem* item : budget->items())
                if (const ZVBudgetItemPeriod* current = item->currentPeriodIfCached())
                    EXPECT_TRUE(current->startDate() <= later && later < current->endDate().addDays(1))
                        << item->title().toStdString();
            // No date was chosen in this test, so the default date has gone along with the clock.
            EXPECT_EQ(screen->defaultDate().date(), later.date());
        }
        // The inner clock has ended and the household's day is back; this check brings the screen
        // back to it before the test goes on.
        screen->checkClock();
    }

    // File > Print reaches the screen's table.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QPdfWriter pdf(folder.filePath(QStringLiteral("budget.pdf")));
    EXPECT_TRUE(library->print(&pdf));
    // The size is checked too, since a true result alone would not show that something was
    // written.
    EXPECT_GT(QFileInfo(folder.filePath(QStringLiteral("budget.pdf"))).size(), 0);

    // A tile double-clicked: the transactions screen lists just its periods' transactions.
    ZVBudgetPeriodCell* tile = nullptr;
    QSet<ZVTransaction*> expected;
    for (ZVBudgetPeriodCell* cell : screen->expenseCells() + screen->incomeCells())
        if (expected.isEmpty()) {
            tile = cell;
            expected = ZVBudgetPeriodsController::transactionsOfPeriods(cell->item()->displayedPeriods());
        }
    ASSERT_FALSE(expected.isEmpty()) << "a household item has transactions in its last two periods";
    QTest::mouseDClick(tile, Qt::LeftButton);
    endEvent();
    // The double click has also moved the sidebar from the budgets to the accounts, where the
    // transactions are listed.
    EXPECT_EQ(library->selectedDataSource(), library->accountsDataSource());
    ZVTransactionsDataSource* listed = library->transactionsController()->masterDataSource();
    ASSERT_NE(listed, nullptr);
    // Planned ones show as the list's own setting has it.
    const QList<ZVTransaction*> shownList = listed->transactions();
    // The list is held in a local so that both iterators belong to the same one.
    const QSet<ZVTransaction*> shown(shownList.cbegin(), shownList.cend());
    // The comparison goes both ways: nothing foreign is listed, and below, nothing expected is
    // absent apart from planned transactions.
    EXPECT_TRUE(expected.contains(shown));
    for (ZVTransaction* transaction : expected)
        if (transaction->status() != ZVTransactionStatus::plannedStatus())
            EXPECT_TRUE(shown.contains(transaction)) << transaction->date().toString().toStdString();
}
