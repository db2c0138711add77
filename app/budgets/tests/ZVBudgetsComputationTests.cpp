#include "ZVBudgetComputationsTestSupport.h"

#include "budgets/ZVBudgetsComputation.h"
#include "budgets/ZVLibraryBudgets.h"

namespace {

class ZVBudgetsComputationTest : public ZVBudgetComputationsTest {
protected:
    ZVBudgetItemPeriod* periodOfSplit(const ZVTransactionSplit* split) const { return static_cast<ZVBudgetItemPeriod*>(split->budgetItemPeriod()); }
    // Fills a period past its amount with a split that keeps it (ignored
    // splits keep a period that still fits them and are never placed).
    void exceed(ZVBudgetItem* item, const QDateTime& date)
    {
        ZVTransactionSplit* big = book(date, item->isIncome() ? QStringLiteral("100000") : QStringLiteral("-100000"),
                                       item->category());
        big->setIgnoredInBudgets(true);
        big->setBudgetItemPeriod(periodOf(item, date));
    }
};

// One split against a budget's items: which item's period it lands in.
struct PlacementCase {
    const char* name;
    const char* amount;
    bool refund;
    bool ignored;
    // "food", "restaurant" or "" (none).
    const char* category;
    // Items in order: category ("food", "restaurant", "*" for none) and amount.
    QList<QPair<const char*, const char*>> items;
    // Items whose period of June is already exceeded.
    QList<int> exceeded;
    // The item whose period the split gets, -1 for none.
    int expected;
};

class ZVBudgetPlacementTest : public ZVBudgetsComputationTest,
                              public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ZVBudgetPlacementTest, PlacesTheSplitInTheFirstFittingPeriodNotExceeded)
{
    const PlacementCase& c = GetParam();
    const auto categoryNamed = [this](const QString& name) -> ZVCategory* {
        if (name == u"food")
            return food;
        if (name == u"restaurant")
            return restaurant;
        return nullptr;
    };
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    QList<ZVBudgetItem*> items;
    for (const auto& [category, amount] : c.items)
        items.append(addItem(budget, categoryNamed(QString::fromLatin1(category)), QString::fromLatin1(amount)));
    const QDateTime june = day(2026, 6, 10);
    for (int index : c.exceeded)
        exceed(items[index], june);
    ZVTransactionSplit* split = book(june, QString::fromLatin1(c.amount), categoryNamed(QString::fromLatin1(c.category)));
    split->setRefund(c.refund);
    split->setIgnoredInBudgets(c.ignored);

    library->computeBudgets();

    ZVBudgetItemPeriod* expected = c.expected < 0 ? nullptr : periodOf(items[c.expected], june);
    EXPECT_EQ(periodOfSplit(split), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZVBudgetPlacementTest,
    ::testing::Values(
        // Depth order: the broader category first, unless its period is exceeded.
        PlacementCase{"RestaurantGoesToFood", "-20", false, false, "restaurant",
                      {{"restaurant", "-50"}, {"food", "-100"}}, {}, 1},
        PlacementCase{"RestaurantGoesToItsOwnWhenFoodIsExceeded", "-20", false, false, "restaurant",
                      {{"restaurant", "-50"}, {"food", "-100"}}, {1}, 0},
        PlacementCase{"IncomeFindsNoExpenseItem", "20", false, false, "restaurant",
                      {{"food", "-100"}, {"restaurant", "-50"}}, {}, -1},
        PlacementCase{"IncomeGoesToTheIncomeItem", "20", false, false, "restaurant",
                      {{"food", "-100"}, {"food", "100"}}, {}, 1},
        PlacementCase{"ARefundCountsAsExpense", "15", true, false, "food", {{"food", "100"}, {"food", "-100"}}, {}, 1},
        PlacementCase{"ZeroFitsIncome", "0", false, false, "food", {{"food", "100"}}, {}, 0},
        PlacementCase{"ZeroFitsExpense", "0", false, false, "food", {{"food", "-100"}}, {}, 0},
        PlacementCase{"NoCategoryFitsOnlyItemsWithout", "-20", false, false, "",
                      {{"food", "-100"}, {"*", "-100"}}, {}, 1},
        PlacementCase{"CategoryItemsBeforeItemsWithout", "-20", false, false, "food",
                      {{"*", "-100"}, {"food", "-100"}}, {}, 1},
        PlacementCase{"ItemsWithoutCategoryTakeTheRest", "-20", false, false, "food", {{"*", "-100"}}, {}, 0},
        PlacementCase{"AllExceededGoesToTheLast", "-20", false, false, "restaurant",
                      {{"food", "-100"}, {"restaurant", "-50"}}, {0, 1}, 1},
        PlacementCase{"IgnoredGetsNone", "-20", false, true, "food", {{"food", "-100"}}, {}, -1}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(ZVBudgetsComputationTest, ExistingAssignmentsAreCheckedAndPlacedAgain)
{
    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    ZVBudget* home = addBudget(QStringLiteral("Home"), {account});
    ZVBudget* other = addBudget(QStringLiteral("Other"), {account, savings});
    ZVBudgetItem* homeFood = addItem(home, food, QStringLiteral("-100"));
    ZVBudgetItem* otherFood = addItem(other, food, QStringLiteral("-100"));
    ZVBudgetItem* otherRest = addItem(other, nullptr, QStringLiteral("-100"));
    const QDateTime june = day(2026, 6, 3);

    // A split in a period of a budget that does not watch its account.
    ZVTransactionSplit* moved = book(june, QStringLiteral("-10"), food, savings);
    moved->setBudgetItemPeriod(periodOf(homeFood, june));
    // A split whose category left the item's.
    ZVTransactionSplit* recategorised = book(june, QStringLiteral("-10"), nullptr);
    recategorised->setBudgetItemPeriod(periodOf(homeFood, june));
    // A split of the wrong sign for its item.
    ZVTransactionSplit* turned = book(june, QStringLiteral("10"), food);
    turned->setBudgetItemPeriod(periodOf(homeFood, june));
    // An ignored split keeps a period that still fits it; one that no longer fits is cleared for good.
    ZVTransactionSplit* ignoredKept = book(june, QStringLiteral("-10"), food);
    ignoredKept->setIgnoredInBudgets(true);
    ignoredKept->setBudgetItemPeriod(periodOf(otherRest, june));
    ZVTransactionSplit* ignoredCleared = book(june, QStringLiteral("-10"), food, savings);
    ignoredCleared->setIgnoredInBudgets(true);
    ignoredCleared->setBudgetItemPeriod(periodOf(homeFood, june));
    // A valid period of an item with category stays, even when it is exceeded.
    exceed(homeFood, june);
    ZVTransactionSplit* kept = book(june, QStringLiteral("-10"), restaurant);
    kept->setBudgetItemPeriod(periodOf(homeFood, june));

    library->computeBudgets();

    EXPECT_EQ(periodOfSplit(moved), periodOf(otherFood, june));
    EXPECT_EQ(periodOfSplit(recategorised), periodOf(otherRest, june));
    EXPECT_EQ(periodOfSplit(turned), nullptr);
    EXPECT_EQ(periodOfSplit(ignoredKept), periodOf(otherRest, june));
    EXPECT_EQ(periodOfSplit(ignoredCleared), nullptr);
    EXPECT_EQ(periodOfSplit(kept), periodOf(homeFood, june));
}

TEST_F(ZVBudgetsComputationTest, ASplitInAPeriodWithoutCategoryMovesOnlyToACategoryItem)
{
    ZVBudget* home = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* rest = addItem(home, nullptr, QStringLiteral("-100"));
    ZVBudget* other = addBudget(QStringLiteral("Other"), {account});
    ZVBudgetItem* otherRest = addItem(other, nullptr, QStringLiteral("-100"));
    const QDateTime june = day(2026, 6, 3);
    ZVTransactionSplit* split = book(june, QStringLiteral("-10"), food);
    // Exceeded, with another open period without category: it stays.
    exceed(rest, june);
    split->setBudgetItemPeriod(periodOf(rest, june));
    library->computeBudgets();
    EXPECT_EQ(periodOfSplit(split), periodOf(rest, june));
    ASSERT_NE(periodOf(otherRest, june), nullptr);

    // An item for its category appears: it moves there.
    ZVBudgetItem* foodItem = addItem(other, food, QStringLiteral("-100"));
    library->computeBudgets();
    EXPECT_EQ(periodOfSplit(split), periodOf(foodItem, june));
}

TEST_F(ZVBudgetsComputationTest, TransactionsMeetExceededPeriodsByDateIndexAndID)
{
    ZVBudget* home = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* foodItem = addItem(home, food, QStringLiteral("-100"));
    ZVBudgetItem* restaurantItem = addItem(home, restaurant, QStringLiteral("-1000"));
    // Each split exceeds Food's period alone: the first in order takes it,
    // the others go on to Restaurant's.
    QList<ZVTransactionSplit*> splits;
    const struct {
        int dayOfMonth;
        qint64 index;
        const char* ID;
    } rows[] = {{12, 0, "a"}, {5, 2, "b"}, {5, 1, "d"}, {5, 1, "c"}};
    for (const auto& row : rows) {
        ZVTransactionSplit* split = book(day(2026, 6, row.dayOfMonth), QStringLiteral("-150"), restaurant);
        auto* transaction = dynamic_cast<ZVTransaction*>(split->transaction());
        transaction->setIndex(row.index);
        transaction->setID(QString::fromLatin1(row.ID));
        splits.append(split);
    }
    library->computeBudgets();
    const QDateTime june = day(2026, 6, 1);
    EXPECT_EQ(periodOfSplit(splits[3]), periodOf(foodItem, june)) << "5 June, index 1, ID c";
    for (int i : {0, 1, 2})
        EXPECT_EQ(periodOfSplit(splits[i]), periodOf(restaurantItem, june)) << i;
}

TEST_F(ZVBudgetsComputationTest, UsesTheDateNotTheValueDateAndMakesPeriodsAsNeeded)
{
    ZVBudget* home = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* foodItem = addItem(home, food, QStringLiteral("-100"));
    ZVBudgetItem* later = addItem(home, restaurant, QStringLiteral("-100"), day(2026, 3, 1));
    ZVTransactionSplit* split = book(day(2026, 9, 2), QStringLiteral("-10"), food);
    split->transaction()->setValueDate(day(2026, 10, 2), false);
    EXPECT_EQ(foodItem->periods().size(), 0);

    library->computeBudgets();

    // Every item holds its period of today; the split's date made September's.
    ASSERT_EQ(foodItem->periods().size(), 9);
    EXPECT_EQ(periodOfSplit(split), foodItem->periods()[8]);
    EXPECT_EQ(later->periods().size(), 4);
}

TEST_F(ZVBudgetsComputationTest, RemainingTransactionsAreLeftAlone)
{
    ZVBudget* home = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* foodItem = addItem(home, food, QStringLiteral("-100"));
    ZVBudgetItemPeriod* june = periodOf(foodItem, day(2026, 6, 1));
    ZVTransaction* remaining = june->remainingTransaction(account);
    remaining->setAmount(decimal(QStringLiteral("-50")));
    library->computeBudgets();
    auto* split = dynamic_cast<ZVTransactionSplit*>(remaining->splits().first());
    EXPECT_EQ(split->budgetItemPeriod(), nullptr);
    EXPECT_EQ(split->category(), food);
}

// A split moved to another transaction: the period it counts in shows what
// it now adds at once; moved to another month it leaves that period at once
// and the computation gives it the new month's. The undo takes it back.
TEST_F(ZVBudgetsComputationTest, ASplitMovedToAnotherTransactionReachesItsPeriodsAtOnce)
{
    ZVBudget* home = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* foodItem = addItem(home, food, QStringLiteral("-100"));
    ZVTransactionSplit* moved = book(day(2026, 6, 3), QStringLiteral("-30"), food);
    ZVTransactionSplit* planned = book(day(2026, 6, 10), QStringLiteral("-5"), food, nullptr,
                                       ZVTransactionStatus::plannedStatus());
    ZVTransactionSplit* july = book(day(2026, 7, 5), QStringLiteral("-1"), food);
    library->computeBudgets();
    ZVBudgetItemPeriod* june = periodOf(foodItem, day(2026, 6, 1));
    ZVBudgetItemPeriod* julyPeriod = periodOf(foodItem, day(2026, 7, 1));
    ASSERT_EQ(periodOfSplit(moved), june);
    EXPECT_EQ(june->balance(), decimal(QStringLiteral("-30")));
    EXPECT_EQ(june->plannedBalance(), decimal(QStringLiteral("-5")));

    const auto move = [this](ZVTransactionSplit* split, ZVAbstractTransaction* into) {
        step([&] {
            ZVAbstractTransaction* from = split->transaction();
            QList<ZVAbstractTransactionSplit*> left = from->splits();
            left.removeAll(split);
            from->setSplits(left);
            into->setSplits(into->splits() + QList<ZVAbstractTransactionSplit*>{split});
        });
    };
    // Into the planned transaction of the same month: planned now, before any computation.
    move(moved, planned->transaction());
    EXPECT_EQ(periodOfSplit(moved), june);
    EXPECT_TRUE(june->balance().isZero());
    EXPECT_EQ(june->plannedBalance(), decimal(QStringLiteral("-35")));

    // Into July's transaction: out of June at once, into July by the computation it asked for.
    move(moved, july->transaction());
    EXPECT_EQ(periodOfSplit(moved), nullptr);
    EXPECT_EQ(june->plannedBalance(), decimal(QStringLiteral("-5")));
    settle();
    EXPECT_EQ(periodOfSplit(moved), julyPeriod);
    EXPECT_EQ(julyPeriod->balance(), decimal(QStringLiteral("-31")));

    undo();
    settle();
    EXPECT_EQ(periodOfSplit(moved), june);
    EXPECT_EQ(june->plannedBalance(), decimal(QStringLiteral("-35")));
    EXPECT_EQ(julyPeriod->balance(), decimal(QStringLiteral("-1")));
}

struct EditorCase {
    const char* name;
    QList<QDateTime> dates;
    bool withCategoryItem;
    // The expected periods as (item: 0 food, 1 without category; month).
    QList<QPair<int, int>> expected;
};

class ZVPossiblePeriodsTest : public ZVBudgetsComputationTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(ZVPossiblePeriodsTest, OffersThePeriodsAroundTheDatesOfEveryFittingItem)
{
    const EditorCase& c = GetParam();
    ZVBudget* home = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* rest = addItem(home, nullptr, QStringLiteral("-100"));
    ZVBudgetItem* foodItem = c.withCategoryItem ? addItem(home, food, QStringLiteral("-100")) : nullptr;
    // A budget that does not watch the account offers nothing.
    addItem(addBudget(QStringLiteral("Other"), {}), food, QStringLiteral("-100"));

    const QList<ZVBudgetItemPeriod*> offered = ZVLibraryBudgets::of(library).possibleBudgetItemPeriodsForAccount(account, restaurant, c.dates);

    QList<ZVBudgetItemPeriod*> expected;
    for (const auto& [item, month] : c.expected)
        expected.append(periodOf(item == 0 ? foodItem : rest, day(2026, month, 1)));
    EXPECT_EQ(offered, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZVPossiblePeriodsTest,
    ::testing::Values(EditorCase{"NoDates", {}, true, {}},
                      EditorCase{"ATransactionWithoutDate", {QB::dateWithYear(2026, 6, 3), QDateTime()}, true, {}},
                      EditorCase{"OneMonthCategoryItemsOnly", {QB::dateWithYear(2026, 6, 3), QB::dateWithYear(2026, 6, 20)},
                                 true, {{0, 5}, {0, 6}, {0, 7}}},
                      EditorCase{"ItemsWithoutCategoryWhenNoOther", {QB::dateWithYear(2026, 6, 3)}, false,
                                 {{1, 5}, {1, 6}, {1, 7}}},
                      EditorCase{"AdjacentMonthsStraddle", {QB::dateWithYear(2026, 6, 30), QB::dateWithYear(2026, 7, 1)},
                                 true, {}},
                      EditorCase{"TheFirstPeriodHasNoneBefore", {QB::dateWithYear(2026, 1, 9)}, true, {{0, 1}, {0, 2}}}),
    [](const ::testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.name); });

} // namespace
