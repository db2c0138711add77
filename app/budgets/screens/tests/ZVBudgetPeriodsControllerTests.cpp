/*
 * Builds budgets and items in the fixture's database, hands them to a ZVBudgetPeriodsController
 * and reads back its cells, texts, exports, printed lines and previews. The set-up keeps one
 * order: the database manager, then the view, then the budgets. What the parts share is an item's
 * list of displayed periods: the screen fills it from its default date, the tile's menu or the
 * test itself may replace it, and double clicks, amounts and previews read it. Time comes from
 * QBClock, so a test moves the fixed clock and then tells the screen through dayDidChange() or
 * checkClock().
 */
#include "budgets/tests/ZVBudgetComputationsTestSupport.h"

#include "budgets/screens/ZVBudgetPeriodCell.h"
#include "budgets/screens/ZVBudgetPeriodsController.h"
#include "library/screens/ZVTransactionsPreviews.h"
#include "window/QBViewController.h"
#include "foundation/QBCurrencyFormatter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QFile>
#include <QLayout>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The fixture's scoped clock puts "now" back after each test.
class ZVBudgetPeriodsControllerTest : public ZVBudgetComputationsTest {
protected:
    // Gives an invalid QDateTime for an item that displays nothing, so a comparison with a day
    // fails as an ordinary expectation where first() on an empty list would be undefined.
    static QDateTime shownStart(const ZVBudgetItem* item)
    {
        return item->displayedPeriods().isEmpty() ? QDateTime() : item->displayedPeriods().first()->startDate();
    }
};

// The lists show each item's period of the default date, which follows today
// across midnight until the user sets it; an emptied date is today again.
TEST_F(ZVBudgetPeriodsControllerTest, DefaultDateFollowsTodayUnlessChosen)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* food_ = addItem(budget, food, QStringLiteral("-100"));
    // This item has no category, yet it is expected among the incomes with its 900, while the -100
    // item is expected among the expenses.
    ZVBudgetItem* pay = addItem(budget, nullptr, QStringLiteral("900"));
    ZVBudgetPeriodsController screen;
    screen.setDatabaseManager(manager.get());
    // The result is dropped: the call is made so that the view is there before the budgets arrive.
    screen.view();
    screen.setBudgets({budget});
    EXPECT_EQ(screen.expenseItems(), QList<ZVBudgetItem*>{food_});
    EXPECT_EQ(screen.incomeItems(), QList<ZVBudgetItem*>{pay});
    // With today at 15 June, the monthly period around it starts on 1 June.
    EXPECT_EQ(shownStart(food_), day(2026, 6, 1));
    // A search and not an equality, so the wording around the figure is left open; the amount
    // looked for is 100 although the item holds -100.
    EXPECT_TRUE(screen.expenseTotalsText().contains(QBCurrencyFormatter::formatValue(decimal(QStringLiteral("100")), euro)))
        << screen.expenseTotalsText().toStdString();

    // Moving the fixed clock is not taken to reach the screen, so the day change is reported by
    // hand. From 15 June to 2 July both lists go on to the period of 1 July.
    QBClock::setFixedNow(day(2026, 7, 2));
    screen.dayDidChange();
    EXPECT_EQ(shownStart(food_), day(2026, 7, 1));
    EXPECT_EQ(shownStart(pay), day(2026, 7, 1));

    // A chosen date wins over today: 10 May displays the period of 1 May, and the later move of
    // the clock to 3 August leaves it there.
    screen.setDefaultDate(day(2026, 5, 10));
    QBClock::setFixedNow(day(2026, 8, 3));
    screen.dayDidChange();
    EXPECT_EQ(shownStart(food_), day(2026, 5, 1));

    // An invalid date takes the choice back and applies at once: 1 August is displayed without
    // another dayDidChange().
    screen.setDefaultDate(QDateTime());
    EXPECT_EQ(shownStart(food_), day(2026, 8, 1));
    // No budgets: empty lists.
    screen.setBudgets({});
    // Both lists held a cell until now, so this also shows that existing cells are taken away.
    EXPECT_TRUE(screen.expenseCells().isEmpty());
    EXPECT_TRUE(screen.incomeCells().isEmpty());
}

// A double-clicked tile hands on the transactions with a split in the
// periods it displays, whichever they are, and nothing else.
TEST_F(ZVBudgetPeriodsControllerTest, DoubleClickedTileShowsTheTransactionsOfItsDisplayedPeriods)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-100"));
    // book() returns the split, because it is the split that is tied to an item's period; the
    // transaction is reached through it.
    ZVTransactionSplit* june = book(day(2026, 6, 3), QStringLiteral("-30"), food);
    june->setBudgetItemPeriod(periodOf(item, day(2026, 6, 3)));
    ZVTransactionSplit* may = book(day(2026, 5, 3), QStringLiteral("-20"), food);
    may->setBudgetItemPeriod(periodOf(item, day(2026, 5, 3)));
    // Dated within June but tied to no period, so it must stay out of the sets handed on below.
    book(day(2026, 6, 4), QStringLiteral("-5"), restaurant);
    ZVBudgetPeriodsController screen;
    screen.setDatabaseManager(manager.get());
    screen.view();
    screen.setBudgets({budget});
    QList<QSet<ZVTransaction*>> shown;
    // Each call adds an entry of its own, so size() counts the calls and last() is the latest
    // answer.
    screen.setShowTransactions([&shown](const QSet<ZVTransaction*>& transactions) { shown.append(transactions); });
    ASSERT_EQ(screen.expenseCells().size(), 1);

    // Today's June period is the one on display, so May's transaction stays out although it
    // belongs to the same item.
    QTest::mouseDClick(screen.expenseCells().first(), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1);
    // transaction() returns a base type; the cast gives the pointer type that the set holds.
    EXPECT_EQ(shown.last(), QSet<ZVTransaction*>{dynamic_cast<ZVTransaction*>(june->transaction())});

    // The displayed periods decide and not the default date: with May added by the test, both
    // transactions are handed on.
    item->setDisplayedPeriods({periodOf(item, day(2026, 5, 3)), periodOf(item, day(2026, 6, 3))});
    QTest::mouseDClick(screen.expenseCells().first(), Qt::LeftButton);
    EXPECT_EQ(shown.last(), (QSet<ZVTransaction*>{dynamic_cast<ZVTransaction*>(june->transaction()),
                                                  dynamic_cast<ZVTransaction*>(may->transaction())}));
    // The all-periods row: every listed expense item's displayed periods.
    ZVBudgetItem* other = addItem(budget, restaurant, QStringLiteral("-40"));
    ZVTransactionSplit* dinner = book(day(2026, 6, 5), QStringLiteral("-25"), restaurant);
    dinner->setBudgetItemPeriod(periodOf(other, day(2026, 6, 5)));
    // The second item was added after setBudgets(), so the screen has to read its budget again to
    // list it. It then displays June, the period of the default date, which holds the dinner.
    screen.reload();
    // Done after the reload so that this choice is the one in force at the double click. The first
    // item now gives May and the other June, so the June purchase of the first item is left out of
    // the union.
    item->setDisplayedPeriods({periodOf(item, day(2026, 5, 3))});
    auto* allPeriods = screen.view()->findChild<QLabel*>(QStringLiteral("expenseAllPeriods"));
    ASSERT_TRUE(allPeriods);
    QTest::mouseDClick(allPeriods, Qt::LeftButton);
    EXPECT_EQ(shown.last(), (QSet<ZVTransaction*>{dynamic_cast<ZVTransaction*>(may->transaction()),
                                                  dynamic_cast<ZVTransaction*>(dinner->transaction())}));

    // The previous answer held two transactions, so an empty last() proves that the double click
    // did report, with an empty set, and was not just ignored.
    item->setDisplayedPeriods({});
    QTest::mouseDClick(screen.expenseCells().first(), Qt::LeftButton);
    EXPECT_TRUE(shown.last().isEmpty());
}

// The sheet leaves as CSV (incomes then expenses, figures as stored) in a
// file named after the budgets, never over an earlier export, and prints as
// titles, both totals and the items, expenses as positive amounts.
TEST_F(ZVBudgetPeriodsControllerTest, SheetExportsAsCSVAndPrintsBothLists)
{
    // The name carries path separators and a step to the parent folder, which the export must not
    // take over into its file name.
    ZVBudget* budget = addBudget(QStringLiteral("Home/../Trip"), {account});
    ZVBudgetItem* food_ = addItem(budget, food, QStringLiteral("-100"));
    ZVBudgetItem* rest = addItem(budget, restaurant, QStringLiteral("-50"));
    // Added last on purpose: the income still has to come first in the CSV and in the printed
    // list.
    ZVBudgetItem* pay = addItem(budget, nullptr, QStringLiteral("900"));
    book(day(2026, 6, 3), QStringLiteral("-30"), food)->setBudgetItemPeriod(periodOf(food_, day(2026, 6, 3)));
    ZVBudgetPeriodsController screen;
    screen.setDatabaseManager(manager.get());
    screen.view();
    screen.setBudgets({budget});
    // Asked from the period and not written out, so the expectations below do not depend on how a
    // period's title is worded.
    const QString june = periodOf(food_, day(2026, 6, 1))->title();

    // Skipping empty parts drops the piece after a closing line break, which leaves the titles and
    // three items, four lines.
    const QStringList csv = screen.CSVData(QStringLiteral(";")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 4);
    EXPECT_TRUE(csv[0].startsWith(QBLocalizedString(QStringLiteral("Columns.BudgetItems.Category")))) << csv[0].toStdString();
    // The CSV holds the bare number, 900 without currency, and below it keeps the minus of -30;
    // the printed lines show that same expense as a formatted 30.
    EXPECT_TRUE(csv[1].contains(QStringLiteral(";900"))) << csv[1].toStdString();
    EXPECT_TRUE(csv[2].startsWith(food->fullName() + QLatin1Char(';') + june)) << csv[2].toStdString();
    EXPECT_TRUE(csv[2].contains(QStringLiteral(";-30;"))) << csv[2].toStdString();
    EXPECT_TRUE(csv[3].startsWith(restaurant->fullName())) << csv[3].toStdString();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The return value is the file's name within the folder and not a path, hence the check for a
    // slash and the filePath() call below. An empty name counts as a failure.
    const QString first = screen.writeCSVFile(folder.path());
    const QString second = screen.writeCSVFile(folder.path());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(first.contains(QLatin1Char('/')));
    EXPECT_NE(first, second);
    // Different names alone would not show that the first export survived; two files in the folder
    // do.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    QFile written(QDir(folder.path()).filePath(first));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Comparing the decoded bytes with the whole CSV text settles the separator, the encoding and
    // the line breaks together; the file is opened without text mode, so no line end is
    // translated.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), screen.CSVData(QStringLiteral(";")));

    // 1 income and 2 expense items: titles, empty, income total, 1 item, empty, expense total, 2 items.
    const QList<QStringList> lines = screen.printedLines();
    ASSERT_EQ(lines.size(), 8);
    // Formats in euro as the sheet does, so the comparisons hold in whatever form the formatter
    // gives an amount.
    const auto money = [this](const char* amount) { return QBCurrencyFormatter::formatValue(decimal(QString::fromLatin1(amount)), euro); };
    EXPECT_EQ(lines[2][0], QBLocalizedString(QStringLiteral("Income")));
    // Column 4 holds the budgeted amount and column 2 what was booked, as the line of the food
    // item below shows in full.
    EXPECT_EQ(lines[3][4], money("900"));
    EXPECT_EQ(lines[5][0], QBLocalizedString(QStringLiteral("Expense")));
    EXPECT_EQ(lines[5][2], money("30"));
    // The total budgeted is 100 + 50 = 150. The 30 above is the single booked expense, since
    // nothing was booked for the restaurant item.
    EXPECT_EQ(lines[5][4], money("150"));
    EXPECT_EQ(lines[6], (QStringList{food->fullName(), june, money("30"), money("0"), money("100")}));
    // A PDF writer is a paged paint device, so printing runs without a printer. It is declared
    // after the folder and therefore destroyed before the folder is removed.
    QPdfWriter pdf(QDir(folder.path()).filePath(QStringLiteral("sheet.pdf")));
    EXPECT_TRUE(screen.print(&pdf));

    // No budgets: the titles and zero totals only.
    screen.setBudgets({});
    // The eight lines less the three items leave five, and the zero is still formatted in euro
    // with no budget on the screen.
    EXPECT_EQ(screen.printedLines().size(), 5);
    EXPECT_EQ(screen.printedLines()[2][2], QBCurrencyFormatter::formatValue(QBDecimal::zero(), euro));
}

// The tile's periods menu turns periods on and off, all or none at once; the
// item displays the checked ones in its own order and the button says so.
TEST_F(ZVBudgetPeriodsControllerTest, PeriodsMenuChoosesTheDisplayedPeriods)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-100"));
    ZVBudgetItemPeriod* may = periodOf(item, day(2026, 5, 3));
    ZVBudgetItemPeriod* june = periodOf(item, day(2026, 6, 3));
    ZVBudgetPeriodsController screen;
    screen.setDatabaseManager(manager.get());
    screen.view();
    screen.setBudgets({budget});
    ZVBudgetPeriodCell* cell = screen.expenseCells().value(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->periodsButton()->text(), june->title());
    // Called directly because the menu is not opened by a click here; the entries are read right
    // after it.
    cell->updatePeriodsMenu();
    const QList<QAction*> entries = cell->periodsMenu()->actions();
    // Three entries come on top of the periods. The period entries stand first, in the order of
    // item->periods(), and entryOf relies on that.
    ASSERT_EQ(entries.size(), item->periods().size() + 3);
    // Finds the action by the period's position in the item. The const_cast only satisfies the
    // list's element type, and a period that is not in the list gives index -1, for which value()
    // returns null.
    const auto entryOf = [&](const ZVBudgetItemPeriod* period) {
        return entries.value(item->periods().indexOf(const_cast<ZVBudgetItemPeriod*>(period)));
    };
    EXPECT_TRUE(entryOf(june)->isChecked());
    EXPECT_FALSE(entryOf(may)->isChecked());

    // May is checked after June but comes out before it: the order is that of the item's periods
    // and not of the clicks.
    entryOf(may)->trigger();
    EXPECT_EQ(item->displayedPeriods(), (QList<ZVBudgetItemPeriod*>{may, june}));
    // One displayed period shows its title; with two the button shows a count, put in place of the
    // %@ of the localized text.
    EXPECT_EQ(cell->periodsButton()->text(),
              QBLocalizedString(QStringLiteral("DisplayedPeriods")).replace(QStringLiteral("%@"), QStringLiteral("2")));
    entryOf(june)->trigger();
    EXPECT_EQ(item->displayedPeriods(), QList<ZVBudgetItemPeriod*>{may});

    // Found by object name, since the visible text depends on the language.
    cell->periodsMenu()->findChild<QAction*>(QStringLiteral("SelectAll"))->trigger();
    EXPECT_EQ(item->displayedPeriods(), item->periods());
    cell->periodsMenu()->findChild<QAction*>(QStringLiteral("DeselectAll"))->trigger();
    EXPECT_TRUE(item->displayedPeriods().isEmpty());
    EXPECT_TRUE(cell->periodsButton()->text().isEmpty());
}

// The tile's budgeted amount goes into every displayed period as one undo
// step; it proposes the periods' shared amount, else the item's. An empty or
// unreadable entry changes nothing.
TEST_F(ZVBudgetPeriodsControllerTest, ModifiedBudgetedAmountGoesIntoEveryDisplayedPeriodAsOneStep)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-100"));
    ZVBudgetItemPeriod* may = periodOf(item, day(2026, 5, 3));
    ZVBudgetItemPeriod* june = periodOf(item, day(2026, 6, 3));
    ZVBudgetPeriodsController screen;
    screen.setDatabaseManager(manager.get());
    screen.view();
    screen.setBudgets({budget});
    ZVBudgetPeriodCell* cell = screen.expenseCells().value(0);
    ASSERT_TRUE(cell);
    item->setDisplayedPeriods({may, june});
    // Both periods still hold -100, so this is their shared amount.
    EXPECT_EQ(cell->proposedBudgetedAmount(), decimal(QStringLiteral("-100")));
    // Now -80 and -100 differ and the proposal falls back to the item's -100, not to the -80 of
    // the first period.
    may->setAmount(decimal(QStringLiteral("-80")));
    EXPECT_EQ(cell->proposedBudgetedAmount(), decimal(QStringLiteral("-100"))) << "the item's when they differ";

    QBUndoManager* undo = manager->undoManager();
    // Without grouping by event, the steps counted below are the ones the cell opens and closes
    // itself. The stack is emptied because the set-up changes may have been recorded too.
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    // The result tells whether the entry could be accepted, not whether anything changed: a blank
    // one gives true, an unreadable one false, and both leave the amounts and the undo stack as
    // they were.
    EXPECT_TRUE(cell->applyBudgetedAmount(QStringLiteral("  ")));
    EXPECT_FALSE(cell->applyBudgetedAmount(QStringLiteral("12,x")));
    EXPECT_EQ(may->amount(), decimal(QStringLiteral("-80")));
    EXPECT_FALSE(undo->canUndo());

    EXPECT_TRUE(cell->applyBudgetedAmount(QStringLiteral("-250")));
    EXPECT_EQ(may->amount(), decimal(QStringLiteral("-250")));
    EXPECT_EQ(june->amount(), decimal(QStringLiteral("-250")));
    EXPECT_EQ(undo->undoActionName(), QBLocalizedString(QStringLiteral("BudgetModifyPeriodsAction")));
    // A single undo gives each period its own former amount back, -80 and -100, so the step
    // records them separately.
    undo->undo();
    EXPECT_EQ(may->amount(), decimal(QStringLiteral("-80")));
    EXPECT_EQ(june->amount(), decimal(QStringLiteral("-100")));

    // With no displayed period there is nothing to write an amount to, so the button is off.
    // refresh() is called directly to have the cell take this in at once.
    item->setDisplayedPeriods({});
    cell->refresh();
    EXPECT_FALSE(cell->modifyButton()->isEnabled());
}

} // namespace

namespace {

// A new day, by midnight or by a clock set forward: every budget of the
// document, shown or not, drops its current period and announces its totals;
// a date the user chose stays. The same day again announces nothing.
TEST_F(ZVBudgetPeriodsControllerTest, ANewDayAnnouncesEveryBudgetsTotals)
{
    ZVBudget* shown = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* groceries = addItem(shown, food, QStringLiteral("-100"));
    // Stays out of setBudgets() below but lives in the same database, so it stands for a budget
    // that the screen does not show.
    ZVBudget* hidden = addBudget(QStringLiteral("Trip"), {account});
    ZVBudgetItem* dining = addItem(hidden, restaurant, QStringLiteral("-40"));
    book(day(2026, 6, 3), QStringLiteral("-30"), food)->setBudgetItemPeriod(periodOf(groceries, day(2026, 6, 3)));
    ZVBudgetPeriodsController screen;
    screen.setDatabaseManager(manager.get());
    screen.view();
    screen.setBudgets({shown});
    screen.setDefaultDate(day(2026, 5, 10));
    // Both totals are read while it is still June, so there are June figures for the new day to
    // replace.
    EXPECT_EQ(shown->expense(), decimal(QStringLiteral("-30")));
    EXPECT_EQ(hidden->budgetedExpense(), decimal(QStringLiteral("-40")));
    int announced = 0;
    const auto count = [&announced](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++announced; };
    // The two observations are declared after the counter that their callback refers to, so they
    // are destroyed before it.
    QBObservation first = shown->observe(QStringLiteral("expense"), count);
    QBObservation second = hidden->observe(QStringLiteral("budgetedExpense"), count);

    screen.checkClock();
    EXPECT_EQ(announced, 0);
    QBClock::setFixedNow(day(2026, 7, 2));
    screen.checkClock();
    // A lower bound, because a budget may announce a total more than once while it is worked out
    // again.
    EXPECT_GE(announced, 2);
    ASSERT_TRUE(groceries->currentPeriodIfCached());
    // The cached current period has moved from June to July, and with it the spending falls to
    // zero, since the -30 belongs to June.
    EXPECT_EQ(groceries->currentPeriodIfCached()->startDate(), day(2026, 7, 1));
    ASSERT_TRUE(dining->currentPeriodIfCached());
    EXPECT_EQ(dining->currentPeriodIfCached()->startDate(), day(2026, 7, 1));
    EXPECT_TRUE(shown->expense().isZero());
    // Displayed and current periods are separate: the chosen 10 May keeps May on display while the
    // current period moves on.
    EXPECT_EQ(shownStart(groceries), day(2026, 5, 1));
    const int before = announced;
    screen.checkClock();
    EXPECT_EQ(announced, before);
}

// The preview lists the transactions behind the displayed periods by date;
// none behind them gives no preview; asking again closes it.
TEST_F(ZVBudgetPeriodsControllerTest, PreviewListsTheDisplayedPeriodsTransactions)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-100"));
    // Nothing is booked for this item, which makes it the one without a preview.
    ZVBudgetItem* other = addItem(budget, restaurant, QStringLiteral("-50"));
    ZVTransactionSplit* late = book(day(2026, 6, 9), QStringLiteral("-30"), food);
    late->transaction()->setName(QStringLiteral("Market"));
    late->setBudgetItemPeriod(periodOf(item, day(2026, 6, 9)));
    ZVTransactionSplit* early = book(day(2026, 6, 2), QStringLiteral("-12"), food);
    early->transaction()->setName(QStringLiteral("Bakery"));
    early->setBudgetItemPeriod(periodOf(item, day(2026, 6, 2)));
    ZVBudgetPeriodsController screen;
    screen.setDatabaseManager(manager.get());
    QWidget* view = screen.view();
    view->resize(900, 600);
    // Shown for real, because the popover is opened against a cell and its list is compared with
    // that cell's width.
    view->show();
    screen.setBudgets({budget});
    ASSERT_EQ(screen.expenseCells().size(), 2);

    // The transactions screen's list stands above the screens: a stand-in records what it is given.
    const ZVTransactionsPreviews::Factory registered = ZVTransactionsPreviews::currentFactory();
    QSet<ZVTransaction*> previewed;
    ZVTransactionsPreviews::setFactory([&previewed](QBDatabaseManager*, const QSet<ZVTransaction*>& transactions) {
        previewed = transactions;
        return std::make_unique<QBViewController>();
    });
    // False stands for both outcomes that leave no preview: here there is nothing to list, and
    // further down the open preview is closed.
    EXPECT_FALSE(screen.togglePreview({other}, screen.expenseCells()[1]));
    EXPECT_FALSE(screen.previewPopover());
    // Goes through the cell's own key handling, so the way from the space bar to the preview is
    // covered as well as the method.
    QTest::keyClick(screen.expenseCells()[0], Qt::Key_Space);
    ASSERT_TRUE(screen.previewPopover());
    EXPECT_EQ(previewed, (QSet<ZVTransaction*>{dynamic_cast<ZVTransaction*>(late->transaction()), dynamic_cast<ZVTransaction*>(early->transaction())}));
    auto* list = screen.previewPopover()->findChild<QWidget*>(QStringLiteral("ZVTransactionsPreview"));
    ASSERT_TRUE(list);
    EXPECT_GT(list->width(), screen.expenseCells()[0]->width());
    EXPECT_FALSE(screen.togglePreview({item}, screen.expenseCells()[0]));
    // Objects released with deleteLater() are not destroyed by a plain processEvents() here, so
    // their events are sent by hand. The check then accepts a popover that is gone or merely
    // hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen.previewPopover() && screen.previewPopover()->isVisible());
    ZVTransactionsPreviews::setFactory(registered);
}

// In a list barely wider than the navigator, and in a tile, an item with a long
// name keeps the whole name (wrapped) and the whole button within its cell.
TEST_F(ZVBudgetPeriodsControllerTest, NarrowCellsKeepTheirWholeNameAndButton)
{
    ZVCategory* insurance = addCategory(QStringLiteral("Home and contents insurance"), food);
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    // Nine digits and a long name compete for the same width, in the row as in the tile.
    addItem(budget, insurance, QStringLiteral("-1234567.89"));
    for (const bool tiles : {false, true}) {
        SCOPED_TRACE(tiles ? "tile" : "row");
        // Set before the screen is made, so its cells come up in the wanted presentation from the
        // start.
        setDefault(ZVBudgetPeriodsController::UsesAllocationsDefaultsKey, tiles);
        ZVBudgetPeriodsController screen;
        screen.setDatabaseManager(manager.get());
        screen.view()->resize(900, 600);
        screen.view()->show();
        screen.setBudgets({budget});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.view()));
        ZVBudgetPeriodCell* cell = screen.expenseCells().value(0);
        ASSERT_TRUE(cell);
        ASSERT_EQ(cell->presentation(), tiles ? ZVBudgetPeriodCell::Presentation::Tile : ZVBudgetPeriodCell::Presentation::Row);
        // Forces pending layout work through, so the sizes read below are the final ones.
        cell->window()->layout()->activate();
        QCoreApplication::processEvents();
        // Rows take the list's width (the grid of tiles scrolls sideways instead).
        auto* list = cell->parentWidget()->parentWidget();
        ASSERT_TRUE(list);
        if (!tiles)
            EXPECT_LE(cell->mapTo(list, QPoint(cell->width(), 0)).x(), list->width()) << "the row leaves its list";
        const auto* title = cell->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_TRUE(title);
        // Wraps the text at the label's real width, with 10000 as a height it will not reach. A
        // text that needs two lines must find a label at least two lines high; the width check
        // catches one long word, which word wrap does not break.
        const QRect needed = title->fontMetrics().boundingRect(QRect(0, 0, title->width(), 10000), Qt::TextWordWrap,
                                                               title->text());
        EXPECT_GE(title->height(), needed.height()) << title->text().toStdString();
        EXPECT_GE(title->width(), needed.width());
        for (const QWidget* button : {static_cast<QWidget*>(cell->modifyButton()), static_cast<QWidget*>(cell->periodsButton())}) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
            // geometry() is in the parent's coordinates, so the comparison holds because the
            // buttons sit directly in the cell.
            EXPECT_TRUE(cell->rect().contains(button->geometry())) << button->objectName().toStdString();
        }
    }
    // Takes back the setting that the last pass left on, so that it does not carry over to other
    // tests.
    setDefault(ZVBudgetPeriodsController::UsesAllocationsDefaultsKey, QVariant());
}

} // namespace
