/*
 * Checks the totals of budgets, budget groups and rows of periods: what was budgeted and what was
 * booked, on the expense and the income side. The fixture supplies one euro budget and a clock on
 * 27 December 2026; tests add items, tie splits to periods with spend, and read totals before and
 * after an edit, because a total that was already read must follow the change. Many figures are
 * checked with carry-over off and on, where earlier periods join the current one. That setting
 * lives in the shared user defaults, so it is switched off again after each test.
 */
#include <functional>
#include <memory>
#include <vector>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodsGroup.h"
#include "budgets/ZVBudgetsGroup.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// One row per period of an item, each counting how often it announces "expense".
struct MonthRows {
    // The item must already have `count` periods, since they are taken by index. The callbacks
    // hold `this` to reach `heard`, so a MonthRows has to stay where it was built.
    MonthRows(ZVBudgetItem* item, ZVCurrency* currency, int count)
        : heard(count, 0)
    {
        for (int month = 0; month < count; ++month) {
            months.push_back(std::make_unique<ZVBudgetItemPeriodsGroup>(
                "Month", currency, QList<ZVBudgetItemPeriod*>{item->periods()[month]}));
            tokens.push_back(months.back()->observe(
                QStringLiteral("expense"),
                [this, month](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++heard[month]; }));
        }
    }
    // The values are thrown away on purpose; reading makes each row work out its totals. Tests do
    // it before the first edit and after each one, so that every edit meets rows whose totals have
    // been read.
    void readAll() const
    {
        for (const auto& group : months)
            (void)group->expense();
    }

    std::vector<std::unique_ptr<ZVBudgetItemPeriodsGroup>> months;
    std::vector<int> heard;
    // Declared last and therefore destroyed first: the observations end while the rows and
    // counters they refer to still exist.
    std::vector<QBObservation> tokens;
};

class ZVBudgetTotalsTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR", "1");
        account = addAccount("Current");
        account->setCurrency(euro);
        budget = addBudget(euro);
    }
    void TearDown() override
    {
        setCarryOver(false);
        ZVModelTest::TearDown();
    }

    // Without a parent the budget goes directly into the library; with one it becomes a child of
    // that group.
    ZVBudget* addBudget(ZVCurrency* currency, ZVAbstractBudgetParent* parent = nullptr)
    {
        auto* made = QBDatabaseObject::create<ZVBudget>(manager.get());
        (parent ? parent : &ZVLibraryBudgets::of(library))->addBudgets({made});
        made->setCurrency(currency);
        return made;
    }
    // Seen from 27 December the default start gives three monthly periods: October, November and
    // December, with indexes 0, 1 and 2. The tests rely on these positions.
    ZVBudgetItem* addItem(ZVBudget* into, const char* amount, const QDateTime& start = QB::dateWithYear(2026, 10, 1))
    {
        auto* made = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
        made->setStartDate(start);
        made->setAmount(decimal(amount), false);
        into->addItems({made});
        return made;
    }
    // Books one transaction with a split for each pair. A null category leaves the split
    // uncategorised.
    ZVTransaction* add(const QDateTime& date, const QList<std::pair<ZVCategory*, const char*>>& splits,
                       ZVAccount* into = nullptr, const ZVTransactionStatus* status = ZVTransactionStatus::createdStatus())
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        (into ? into : account)->addTransactions({row});
        row->setDate(date);
        row->setStatus(status);
        for (const auto& [category, amount] : splits) {
            ZVAbstractTransactionSplit* split = row->addSplit();
            split->setCategory(category);
            split->setAmount(decimal(amount));
        }
        return row;
    }
    // Ties the split to the period directly, so the tests need neither a matching category nor a
    // watched account. The row is dated on the period's first day, and the amount carries its own
    // sign: negative for spending.
    void spend(ZVBudgetItemPeriod* period, const char* amount)
    {
        ZVTransaction* row = add(period->startDate(), {{nullptr, amount}});
        dynamic_cast<ZVTransactionSplit*>(row->splits().first())->setBudgetItemPeriod(period);
    }
    static void setCarryOver(bool on)
    {
        QBUserDefaults::standardUserDefaults()->setBool(on, ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey);
    }

    QBScopedClock clock{QDateTime(QDate(2026, 12, 27), QTime(10, 0), Qt::UTC)};
    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
    ZVBudget* budget = nullptr;
};

TEST_F(ZVBudgetTotalsTest, TotalsComeFromTheCurrentPeriodsAndCarryTheEarlierOnes)
{
    ZVBudgetItem* rent = addItem(budget, "-300");
    ZVBudgetItem* salary = addItem(budget, "2000");
    // This item starts after the clock's date, so it has no current period and its -999 must stay
    // out of all totals.
    addItem(budget, "-999", QB::dateWithYear(2027, 1, 1));
    // Asking for the current period makes October to December. This has to come first, because the
    // next line takes November by its index.
    spend(rent->currentPeriod(), "-120");
    spend(rent->periods()[1], "-250");
    EXPECT_EQ(budget->budgetedExpense(), decimal("-300"));
    EXPECT_EQ(budget->expense(), decimal("-120"));
    EXPECT_EQ(budget->budgetedIncome(), decimal("2000"));
    EXPECT_EQ(budget->income(), decimal("0"));
    EXPECT_EQ(budget->defaultIconName(), "BudgetMedium");
    // Carry-over: October -300 - 0 and November -300 + 250.
    setCarryOver(true);
    EXPECT_FALSE(budget->hasCachedBalances()) << "the default drops the totals";
    // December's own -300, October's unspent -300 and November's remaining -50 make -650. The 120
    // spent in December does not matter here, since only earlier periods pass on their remainder.
    EXPECT_EQ(budget->budgetedExpense(), decimal("-650"));
    // No income was booked, so October and November pass on their full 2000 each: 3 x 2000 = 6000.
    EXPECT_EQ(budget->budgetedIncome(), decimal("6000"));
    // An edit of the current period reaches the totals.
    setCarryOver(false);
    EXPECT_EQ(budget->expense(), decimal("-120"));
    spend(rent->currentPeriod(), "-100");
    EXPECT_EQ(budget->expense(), decimal("-220"));
    // The setting is kept in memory: a registered default under no stored value reaches it as well.
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    const QString& key = ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey;
    // With the stored value gone the registered default decides: true brings back -650, and an
    // invalid value in its place leads to -300 again. The budget must follow both steps although
    // setBool is not called.
    defaults->removeObjectForKey(key);
    defaults->registerDefaults({{key, true}});
    EXPECT_EQ(budget->budgetedExpense(), decimal("-650"));
    defaults->registerDefaults({{key, QVariant()}});
    EXPECT_EQ(budget->budgetedExpense(), decimal("-300"));
    Q_UNUSED(salary);
}

TEST_F(ZVBudgetTotalsTest, AnItemThatEndedCarriesItsWholeHistoryOnly)
{
    ZVBudgetItem* item = addItem(budget, "-100");
    item->periodForDate(QB::dateWithYear(2026, 11, 5), true);
    // The end is set before December is made, so that period is cut at the 26th from the
    // beginning. Made earlier it would end on the 31st and be dropped by this change.
    item->setEndDate(QB::dateWithYear(2026, 12, 26));
    item->periodForDate(QB::dateWithYear(2026, 12, 20), true);
    spend(item->periods()[0], "-30");
    // On 27 December the item is over, so it has no current period to count.
    EXPECT_EQ(budget->budgetedExpense(), decimal("0"));
    setCarryOver(true);
    ASSERT_EQ(item->periods().size(), 3);
    // Three periods of -100, of which 30 was spent in October: -70 - 100 - 100 = -270.
    EXPECT_EQ(budget->budgetedExpense(), decimal("-270"));
}

TEST_F(ZVBudgetTotalsTest, GroupsConvertTheirChildrenAndFollowTheirChanges)
{
    ZVBudgetsGroup* group = QBDatabaseObject::create<ZVBudgetsGroup>(manager.get());
    ZVLibraryBudgets::of(library).addBudgets({group});
    group->setCurrency(euro);
    ZVCurrency* dollar = addCurrency("USD", "0.9");
    ZVBudget* american = addBudget(dollar, group);
    ZVBudgetItem* item = addItem(american, "-100");
    // The child's -100 dollars at a rate of 0.9 are -90 euros. Reading the group here means that
    // it has already given out a total when the edit below happens.
    EXPECT_EQ(group->budgetedExpense(), decimal("-90.00"));
    item->currentPeriod()->setAmount(decimal("-200"));
    EXPECT_EQ(american->budgetedExpense(), decimal("-200"));
    // The child now stands at -200, and -200 x 0.9 = -180.
    EXPECT_EQ(group->budgetedExpense(), decimal("-180")) << "the change climbs to the group";
}

TEST_F(ZVBudgetTotalsTest, TheIconTellsHowMuchOfTheExpenseBudgetIsSpent)
{
    ZVBudgetItem* item = addItem(budget, "-300");
    // Against a budget of 300 these amounts are about 83, 50 and 17 percent spent.
    const std::pair<const char*, const char*> cases[] = {
        {"-250", "BudgetHigh"}, {"-150", "BudgetMedium"}, {"-50", "Budget"}};
    ZVTransactionSplit* split = nullptr;
    for (const auto& [spent, icon] : cases) {
        // Only the first pass books a split; later passes change its amount. Spending is thus
        // replaced and not added up, and the icon has to follow a falling share as well.
        if (!split) {
            ZVTransaction* row = add(item->currentPeriod()->startDate(), {{nullptr, spent}});
            split = dynamic_cast<ZVTransactionSplit*>(row->splits().first());
            split->setBudgetItemPeriod(item->currentPeriod());
        } else {
            split->setAmount(decimal(spent));
        }
        EXPECT_EQ(budget->defaultIconName(), icon) << spent;
    }
    EXPECT_FALSE(budget->defaultIcon().isNull());
}

TEST_F(ZVBudgetTotalsTest, ItemsFromTransactionsAverageOverTheCountedPeriods)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* car = addCategory("Car");
    struct Case {
        QDate first, last;
        const char* foodAmount;
    };
    // Both cases add up to -90 for Food: -60 - 20 - 10. From 1 January to 31 March there are three
    // monthly periods, which gives -30 each. From 15 January two periods already cover 10 March,
    // which gives -45 each.
    const Case cases[] = {{{2026, 1, 1}, {2026, 3, 31}, "-30"}, {{2026, 1, 15}, {2026, 3, 10}, "-45"}};
    for (const Case& c : cases) {
        ZVBudget* made = addBudget(euro);
        // Rows of the first case stay in the account during the second, but only the rows passed
        // in are averaged.
        const QList<ZVTransaction*> rows{
            add(QB::dateWithYear(c.first.year(), c.first.month(), c.first.day()), {{food, "-60"}, {food, "-20"}}),
            add(QB::dateWithYear(c.last.year(), c.last.month(), c.last.day()), {{food, "-10"}, {nullptr, "-5"}}),
            add(QB::dateWithYear(2026, 2, 1), {{car, "-900"}}, nullptr, ZVTransactionStatus::canceledStatus()),
        };
        made->createItemsFromTransactions(rows, QBDuration::durationWithMonths(1));
        ASSERT_EQ(made->itemList().size(), 1) << "canceled and uncategorised splits are left out";
        ZVBudgetItem* item = made->itemList().first();
        EXPECT_EQ(item->category(), food);
        EXPECT_EQ(item->amount(), decimal(c.foodAmount));
        EXPECT_FALSE(item->isIncome());
        // The new item starts after the clock's 27 December, not at the dates of the transactions
        // it was made from.
        EXPECT_EQ(item->startDate(), QB::dateWithYear(2027, 1, 1));
        // The budget was made without accounts; it takes over the one that the transactions belong
        // to.
        EXPECT_EQ(made->accounts(), ZVBudget::AccountSet({account}));
    }
    // A duration that counts no period changes nothing.
    ZVBudget* none = addBudget(euro);
    none->createItemsFromTransactions({add(QB::dateWithYear(2026, 1, 1), {{food, "-1"}})},
                                      QBDuration::durationWithMonths(0));
    EXPECT_TRUE(none->itemList().isEmpty());
}

TEST_F(ZVBudgetTotalsTest, MissingCategoriesGetEmptyItems)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* restaurants = addCategory("Restaurants", food);
    ZVCategory* salary = addCategory("Salary");
    // The category's expense flag decides the side of the item made for it, which is why Salary
    // yields an income item below.
    salary->setExpense(false);
    budget->addMissingCategories();
    // Food has a subcategory and gets no item of its own; only Restaurants and Salary do.
    ASSERT_EQ(budget->itemList().size(), 2);
    EXPECT_EQ(budget->itemList()[0]->category(), restaurants);
    EXPECT_FALSE(budget->itemList()[0]->isIncome());
    EXPECT_EQ(budget->itemList()[1]->category(), salary);
    EXPECT_TRUE(budget->itemList()[1]->isIncome());
    ZVBudget* covered = addBudget(euro);
    addItem(covered, "-10")->setCategory(nullptr);
    covered->addMissingCategories();
    EXPECT_EQ(covered->itemList().size(), 1) << "an item without category covers everything";
}

TEST_F(ZVBudgetTotalsTest, PeriodGroupsSumPerSideAndFollowEveryPeriodTheyRead)
{
    ZVBudgetItem* rent = addItem(budget, "-100");
    ZVBudgetItem* salary = addItem(budget, "500");
    rent->periodForDate(QB::dateWithYear(2026, 12, 1), true);
    salary->periodForDate(QB::dateWithYear(2026, 12, 1), true);
    spend(rent->periods()[0], "-80");
    spend(rent->periods()[2], "-30");
    spend(salary->periods()[2], "450");
    ZVBudgetItemPeriodsGroup december("December", euro, {rent->periods()[2], salary->periods()[2]});
    // A row's ID joins the IDs of its periods with a dash, in the order given.
    EXPECT_EQ(december.ID(), rent->periods()[2]->ID() + "-" + salary->periods()[2]->ID());
    EXPECT_EQ(december.budgetedExpense(), decimal("-100"));
    EXPECT_EQ(december.expense(), decimal("-30"));
    EXPECT_EQ(december.budgetedIncome(), decimal("500"));
    EXPECT_EQ(december.income(), decimal("450"));
    EXPECT_TRUE(december.isInProgress());
    // An amount edit of one of its periods.
    rent->periods()[2]->setAmount(decimal("-120"));
    EXPECT_EQ(december.budgetedExpense(), decimal("-120"));
    // Carry-over: October and November of both items.
    setCarryOver(true);
    // Rows add up the budgeted amounts of earlier periods in full: -120 - 100 - 100 = -320. This
    // differs from a budget's total, which carries only what was left. October's spending appears
    // in the row's expense instead: -30 - 80 = -110.
    EXPECT_EQ(december.budgetedExpense(), decimal("-320"));
    EXPECT_EQ(december.expense(), decimal("-110"));
    EXPECT_EQ(december.budgetedIncome(), decimal("1500"));
    // An edit of an earlier period reaches the row.
    rent->periods()[0]->setAmount(decimal("-150"));
    // October's amount went from -100 to -150, so the row moves by 50 to -370 although October is
    // not one of its own periods.
    EXPECT_EQ(december.budgetedExpense(), decimal("-370"));
    ZVBudgetItemPeriodsGroup october("October", euro, {rent->periods()[0]});
    EXPECT_FALSE(october.isInProgress());
    EXPECT_EQ(october.budgetedExpense(), decimal("-150")) << "nothing comes before the first period";
    // Periods 0 and 2: period 1 is carried, nothing after.
    ZVBudgetItemPeriodsGroup gaps("Gaps", euro, {rent->periods()[0], rent->periods()[2]});
    // October -150, November -100 and December -120 make -370. October is both a member and an
    // earlier period of December, yet it counts once.
    EXPECT_EQ(gaps.budgetedExpense(), decimal("-370"));
}

TEST_F(ZVBudgetTotalsTest, WithCarryOverAnEditReachesTheRowsFromItsPeriodOnOnly)
{
    setCarryOver(true);
    ZVBudgetItem* rent = addItem(budget, "-100");
    rent->periodForDate(QB::dateWithYear(2026, 12, 1), true);
    // The periods must exist before the rows are built, which the lookup for 1 December has taken
    // care of.
    MonthRows rows(rent, euro, 3);
    const auto& months = rows.months;
    const auto& heard = rows.heard;
    const auto readAll = [&] { rows.readAll(); };
    struct Edit {
        const char* what;
        std::function<void()> apply;
        std::vector<int> heard;
    };
    // The expected counts are running totals over all edits so far. November's edit is heard by
    // November and December, December's by December alone, October's by all three. A booked split
    // involves several changes, but each row concerned announces it once.
    const std::vector<Edit> edits{
        {"November's amount", [&] { rent->periods()[1]->setAmount(decimal("-90")); }, {0, 1, 1}},
        {"a split in December", [&] { spend(rent->periods()[2], "-20"); }, {0, 1, 2}},
        {"a split in October", [&] { spend(rent->periods()[0], "-5"); }, {1, 2, 3}},
    };
    readAll();
    for (const Edit& edit : edits) {
        edit.apply();
        EXPECT_EQ(heard, edit.heard) << edit.what;
        readAll();
    }
    // The December row holds October -100, November -90 and December -100, together -290. Its
    // expense is the 20 from December and the 5 from October.
    EXPECT_EQ(months[2]->budgetedExpense(), decimal("-290"));
    EXPECT_EQ(months[2]->expense(), decimal("-25"));
    // Periods leaving the item reach every row of it.
    rent->setStartDate(QB::dateWithYear(2026, 11, 1));
    // A new start date drops the item's periods, so each row hears once more, whatever month it
    // stands for: 1, 2, 3 become 2, 3, 4.
    EXPECT_EQ(heard, (std::vector<int>{2, 3, 4}));
}

// Without carry-over a row hears only of its own periods, through their item.
TEST_F(ZVBudgetTotalsTest, WithoutCarryOverAnEditReachesItsOwnRowOnly)
{
    ZVBudgetItem* rent = addItem(budget, "-100");
    rent->periodForDate(QB::dateWithYear(2026, 12, 1), true);
    MonthRows rows(rent, euro, 3);
    const auto& months = rows.months;
    const auto& heard = rows.heard;
    const auto readAll = [&] { rows.readAll(); };
    // The same three edits as with carry-over, but each raises only the count of its own month, so
    // the running totals end at 1, 1, 1.
    const std::vector<std::pair<std::function<void()>, std::vector<int>>> edits{
        {[&] { rent->periods()[1]->setAmount(decimal("-90")); }, {0, 1, 0}},
        {[&] { spend(rent->periods()[2], "-20"); }, {0, 1, 1}},
        {[&] { spend(rent->periods()[0], "-5"); }, {1, 1, 1}},
    };
    readAll();
    for (const auto& [apply, expected] : edits) {
        apply();
        EXPECT_EQ(heard, expected);
        readAll();
    }
    EXPECT_EQ(months[1]->budgetedExpense(), decimal("-90"));
    // October's -5 stays out of December's row, which shows its own -20 alone.
    EXPECT_EQ(months[2]->expense(), decimal("-20"));
}

TEST_F(ZVBudgetTotalsTest, APeriodGroupConvertsIntoItsCurrencyAndEndsWithItsLastDay)
{
    ZVCurrency* pound = addCurrency("GBP", "2");
    ZVBudget* british = addBudget(pound);
    ZVBudgetItem* item = addItem(british, "-100", QB::dateWithYear(2026, 12, 1));
    item->setEndDate(QB::dateWithYear(2026, 12, 27));
    ZVBudgetItemPeriod* period = item->periodForDate(QB::dateWithYear(2026, 12, 3), true);
    ZVBudgetItemPeriodsGroup row("December", euro, {period});
    // One pound counts as two euros here, so -100 in the item's budget is -200 in the row's
    // currency.
    EXPECT_EQ(row.budgetedExpense(), decimal("-200"));
    EXPECT_TRUE(row.isInProgress());
    clock.set(QB::dateWithYear(2026, 12, 27, 23, 59, 59));
    // The row is told to drop its figures after each clock move, so that isInProgress is judged by
    // the new time. One second before midnight the last day still counts; at midnight it is over.
    row.invalidateBalances();
    EXPECT_TRUE(row.isInProgress());
    clock.set(QB::dateWithYear(2026, 12, 28, 0, 0, 0));
    row.invalidateBalances();
    EXPECT_FALSE(row.isInProgress());
    // A row without periods is valid: its sums are zero and it is never in progress.
    ZVBudgetItemPeriodsGroup empty("None", euro, {});
    EXPECT_EQ(empty.income(), decimal("0"));
    EXPECT_FALSE(empty.isInProgress());
}

} // namespace

namespace {

TEST_F(ZVBudgetTotalsTest, TotalsLeftOpenOverAMonthEndBudgetTheNewMonth)
{
    ZVBudgetItem* item = addItem(budget, "-100");
    clock.set(QB::dateWithYear(2026, 12, 31, 23, 59, 0));
    spend(item->currentPeriod(), "-40");
    EXPECT_EQ(budget->expense(), decimal("-40"));
    // Nothing is invalidated by hand after this move. The budget has already given out -40 for
    // December and must notice the new month by itself, going on to period 3, where nothing is
    // spent.
    clock.set(QB::dateWithYear(2027, 1, 1, 0, 1, 0));
    EXPECT_EQ(budget->expense(), decimal("0")) << "January's period, not December's";
    EXPECT_EQ(item->currentPeriodIfCached()->index(), 3);
}

// Periods of a row ending on the same day share one end-of-day reckoning:
// whatever their order, the row stays in progress until its latest end.
TEST_F(ZVBudgetTotalsTest, APeriodGroupIsInProgressUntilItsLatestPeriodEnds)
{
    ZVBudgetItem* rent = addItem(budget, "-100", QB::dateWithYear(2026, 12, 1));
    ZVBudgetItem* food = addItem(budget, "-50", QB::dateWithYear(2026, 12, 1));
    ZVBudgetItem* trip = addItem(budget, "-30", QB::dateWithYear(2026, 12, 1));
    // The trip ends on 20 December while the other two run to the 31st, so the row has two
    // different last days.
    trip->setEndDate(QB::dateWithYear(2026, 12, 20));
    ZVBudgetItemPeriod* rentDecember = rent->periodForDate(QB::dateWithYear(2026, 12, 3), true);
    ZVBudgetItemPeriod* foodDecember = food->periodForDate(QB::dateWithYear(2026, 12, 3), true);
    ZVBudgetItemPeriod* tripDecember = trip->periodForDate(QB::dateWithYear(2026, 12, 3), true);
    ASSERT_EQ(tripDecember->endDate(), QB::dateWithYear(2026, 12, 20));
    // The period that ends first stands at the beginning, at the end and in the middle, so a row
    // that looked only at its first or last period would fail in one of the orders.
    const QList<QList<ZVBudgetItemPeriod*>> orders{{tripDecember, rentDecember, foodDecember},
                                                   {rentDecember, foodDecember, tripDecember},
                                                   {rentDecember, tripDecember, foodDecember}};
    const struct {
        QDateTime now;
        bool inProgress;
    } moments[] = {{QB::dateWithYear(2026, 12, 20, 23, 59, 59), true},
                   {QB::dateWithYear(2026, 12, 21), true},
                   {QB::dateWithYear(2026, 12, 31, 23, 59, 59), true},
                   {QB::dateWithYear(2027, 1, 1), false}};
    for (const auto& moment : moments) {
        clock.set(moment.now);
        for (const QList<ZVBudgetItemPeriod*>& order : orders) {
            // A new row for each moment and order means that no answer is left over from an
            // earlier clock setting.
            ZVBudgetItemPeriodsGroup row("December", euro, order);
            EXPECT_EQ(row.isInProgress(), moment.inProgress) << moment.now.toString(Qt::ISODate).toStdString();
        }
    }
}

} // namespace
