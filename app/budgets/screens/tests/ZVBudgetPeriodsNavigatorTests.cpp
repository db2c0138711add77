/*
 * Checks how the navigator turns a list of items into rows, newest first, where a row groups the
 * items' periods of one span. Most tests set the items, call reloadData() and compare groups();
 * the last one selects rows in the tree and looks at the periods the items then display. The span
 * runs from the earliest start to today or to the items' end. Where an item already in the
 * navigator is altered, the list is emptied and set again.
 */
#include "budgets/tests/ZVBudgetComputationsTestSupport.h"

#include "budgets/ZVBudgetItemPeriodsGroup.h"
#include "budgets/screens/ZVBudgetPeriodsNavigator.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// "Now" is 15 June 2026 (the fixture's).
class ZVBudgetPeriodsNavigatorTest : public ZVBudgetComputationsTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the budget needs its database and account.
        ZVBudgetComputationsTest::SetUp();
        budget = addBudget(QStringLiteral("Home"), {account});
    }
    // The rows' periods' start months, newest first.
    QList<int> rowMonths() const
    {
        QList<int> months;
        // A row without periods gives 0, which is no month, so it stands out in a comparison. The
        // first period alone speaks for its row.
        for (ZVBudgetItemPeriodsGroup* group : navigator.groups())
            months.append(group->periods().isEmpty() ? 0 : group->periods().first()->startDate().date().month());
        return months;
    }

    ZVBudget* budget = nullptr;
    ZVBudgetPeriodsNavigator navigator;
};

// From 1 March to 15 May there are two whole months and half of a third, and that remainder counts
// as a row: May, April, March. Its budgeted amount is the full -500 and not a share for 15 days.
TEST_F(ZVBudgetPeriodsNavigatorTest, RowsNewestFirstWithTheRemainderAsOneMore)
{
    ZVBudgetItem* rent = addItem(budget, food, QStringLiteral("-500"), day(2026, 3, 1));
    rent->setEndDate(day(2026, 5, 15));
    navigator.setItems({rent});
    navigator.reloadData();
    EXPECT_EQ(rowMonths(), (QList<int>{5, 4, 3}));
    ASSERT_EQ(navigator.groups().size(), 3u);
    EXPECT_EQ(navigator.groups()[0]->budgetedExpense(), decimal(QStringLiteral("-500")));

    // Without an end the rows run up to today.
    rent->setEndDate(QDateTime());
    // The same item with another end has to be taken in anew, so the list is emptied first. The
    // rows then reach today, 15 June, again with a begun month on top.
    navigator.setItems({});
    navigator.setItems({rent});
    navigator.reloadData();
    EXPECT_EQ(rowMonths(), (QList<int>{6, 5, 4, 3}));
}

// The span starts at the earliest item, whichever comes first in the list.
TEST_F(ZVBudgetPeriodsNavigatorTest, StartIsTheEarliestAmongTheItems)
{
    ZVBudgetItem* recent = addItem(budget, food, QStringLiteral("-100"), day(2026, 4, 1));
    ZVBudgetItem* older = addItem(budget, restaurant, QStringLiteral("-50"), day(2026, 2, 1));
    navigator.setItems({recent, older});
    // The start is known as soon as the items are set, before the rows are loaded.
    EXPECT_EQ(navigator.startDate(), day(2026, 2, 1));
    navigator.reloadData();
    EXPECT_EQ(rowMonths(), (QList<int>{6, 5, 4, 3, 2}));
    // February holds only the older item's period.
    ASSERT_EQ(navigator.groups().back()->periods().size(), 1);
    EXPECT_EQ(navigator.groups().back()->periods().first()->item(), older);

    navigator.setItems({});
    navigator.reloadData();
    EXPECT_TRUE(navigator.groups().empty());
}

// Whatever the items' durations, starts and ends, each row holds every item's
// periods of its span as the item itself cuts them, and none of an item not
// started by the span's end.
TEST_F(ZVBudgetPeriodsNavigatorTest, EachRowHoldsEveryItemsPeriodsOfItsSpan)
{
    // The mix is deliberate: a start on the 15th with an end, weeks among months, and a yearly
    // item that begins before the others and so sets the navigator's start at 1 July 2025.
    ZVBudgetItem* monthly = addItem(budget, food, QStringLiteral("-100"), day(2026, 1, 1));
    ZVBudgetItem* shortOne = addItem(budget, restaurant, QStringLiteral("-50"), day(2026, 3, 15));
    shortOne->setEndDate(day(2026, 5, 20));
    ZVBudgetItem* weekly = addItem(budget, nullptr, QStringLiteral("-10"), day(2026, 2, 2));
    weekly->setDuration(QBDuration::durationWithWeeks(1));
    ZVBudgetItem* yearly = addItem(budget, food, QStringLiteral("300"), day(2025, 7, 1));
    yearly->setDuration(QBDuration::durationWithYears(1));
    for (const QBDuration& duration : {QBDuration::durationWithMonths(1), QBDuration::durationWithWeeks(1)}) {
        navigator.setItems({monthly, shortOne, weekly, yearly});
        navigator.setDuration(duration);
        navigator.reloadData();
        const std::vector<ZVBudgetItemPeriodsGroup*> rows = navigator.groups();
        const qint64 count = duration.numberOfPeriodsBetweenDate(navigator.startDate(), navigator.endDate(), true);
        ASSERT_EQ(qint64(rows.size()), count);
        for (qint64 k = 0; k < count; ++k) {
            // Each span is counted from the navigator's start and ends the day before the next: in
            // months, k = 1 gives 1 August to 31 August 2025.
            const QDateTime start = duration.addToDate(navigator.startDate(), k);
            const QDateTime end = duration.addToDate(navigator.startDate(), k + 1).addDays(-1);
            QList<ZVBudgetItemPeriod*> expected;
            for (ZVBudgetItem* item : {monthly, shortOne, weekly, yearly})
                if (!(end < item->startDate()))
                    expected += item->periodsBetweenDate(start, end);
            // k counts from the oldest span while the rows run from the newest, so with 12 rows k
            // = 0 is compared with rows[11].
            EXPECT_EQ(rows[size_t(count - 1 - k)]->periods(), expected) << start.toString().toStdString();
        }
        navigator.setItems({});
    }
}

TEST_F(ZVBudgetPeriodsNavigatorTest, SelectedRowsSetTheDisplayedPeriods)
{
    ZVBudgetItem* food_ = addItem(budget, food, QStringLiteral("-100"), day(2026, 4, 1));
    ZVBudgetItem* meals = addItem(budget, restaurant, QStringLiteral("-50"), day(2026, 5, 1));
    navigator.setItems({food_, meals});
    QTreeWidget* list = qobject_cast<QTreeWidget*>(navigator.view());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 3); // June, May, April
    // May and April are selected. The food item began in April and displays both, -100 twice for
    // the -200 below; the other began in May and displays one.
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    EXPECT_EQ(food_->displayedPeriods().size(), 2);
    ASSERT_EQ(meals->displayedPeriods().size(), 1);
    EXPECT_EQ(meals->displayedPeriods().first()->startDate(), day(2026, 5, 1));
    EXPECT_EQ(food_->displayedBudgetedBalance(), decimal(QStringLiteral("-200")));
    // Nothing selected leaves them as they are.
    list->clearSelection();
    EXPECT_EQ(food_->displayedPeriods().size(), 2);
    // A row's figures follow an amount changed in one of its periods.
    const QString april = list->topLevelItem(2)->text(ZVBudgetPeriodsNavigator::ExpenseColumn);
    // The first period of this item is April's, which is the row at index 2.
    food_->periods().first()->setAmount(decimal(QStringLiteral("-130")));
    // The row takes up the new figure from the event loop, so its text is read after a turn of it.
    QCoreApplication::processEvents();
    EXPECT_NE(list->topLevelItem(2)->text(ZVBudgetPeriodsNavigator::ExpenseColumn), april);
    EXPECT_TRUE(list->topLevelItem(2)->text(ZVBudgetPeriodsNavigator::ExpenseColumn).contains(u"130"));
}

} // namespace
