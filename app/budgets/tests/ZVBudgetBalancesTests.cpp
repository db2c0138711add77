/*
 * Checks the money figures of budgets: what splits, allocations, exchange rates and carry-over
 * make of a period, of an item's displayed periods, of a group and of the whole budget. The
 * fixture builds a euro budget with one item of -100 a month and its first four periods, and
 * helpers hang splits and allocations on them. Some tests compare with figures worked out by hand.
 * Two others make random edits and recompute the figures after them, so a kept sum that missed a
 * change shows up. Carry-over is a user default outside the document, so it is switched off again
 * after a test.
 */
#include <random>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "budgets/ZVBudgetItemPeriodsGroup.h"
#include "budgets/ZVBudgetsSupport.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBSynchronizationChange.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVBudgetBalancesTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR", "1");
        account = addAccount("Current");
        account->setCurrency(euro);
        budget = addBudget(euro);
        item = addItem(budget, "-100");
        // Asking for April with true makes the periods from the item's start up to that date:
        // indexes 0 to 3 are January to April 2026.
        item->periodForDate(QB::dateWithYear(2026, 4, 1), true);
    }
    void TearDown() override
    {
        // The setting lives in the standard user defaults, not in the fixture. Left on, it would
        // change the figures of tests that run later in the same process.
        setCarryOver(false);
        ZVModelTest::TearDown();
    }

    ZVBudget* addBudget(ZVCurrency* currency)
    {
        auto* made = QBDatabaseObject::create<ZVBudget>(manager.get());
        ZVLibraryBudgets::of(library).addBudgets({made});
        made->setCurrency(currency);
        return made;
    }
    ZVBudgetItem* addItem(ZVBudget* into, const char* amount)
    {
        auto* made = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
        made->setStartDate(QB::dateWithYear(2026, 1, 1));
        made->setAmount(decimal(amount), false);
        into->addItems({made});
        return made;
    }
    ZVTransactionSplit* spend(ZVBudgetItemPeriod* period, const char* amount,
                              const ZVTransactionStatus* status = ZVTransactionStatus::createdStatus(),
                              ZVAccount* into = nullptr)
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        (into ? into : account)->addTransactions({row});
        // The first day of the period puts the row inside it; a date outside would clear the
        // split's period.
        row->setDate(period->startDate());
        row->setStatus(status);
        auto* split = dynamic_cast<ZVTransactionSplit*>(row->addSplit());
        split->setAmount(decimal(amount));
        split->setBudgetItemPeriod(period);
        return split;
    }
    ZVBudgetItemPeriodAllocation* allocate(ZVBudgetItemPeriod* from, ZVBudgetItemPeriod* to, const char* amount)
    {
        // The amount counts in the currency of the sender's budget; a receiver in another currency
        // converts it.
        auto* allocation = QBDatabaseObject::create<ZVBudgetItemPeriodAllocation>(manager.get());
        allocation->setAmount(decimal(amount));
        allocation->setSender(from);
        allocation->setReceiver(to);
        return allocation;
    }
    static void setCarryOver(bool on)
    {
        QBUserDefaults::standardUserDefaults()->setBool(on, ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey);
    }
    // Indexes the item's list as it is now, so a number means another period once an earlier one
    // has been removed.
    ZVBudgetItemPeriod* period(int n) const { return item->periods()[n]; }

    // Fixes the time for the whole test, before SetUp runs. Figures that depend on the current
    // period would otherwise move with the real date.
    QBScopedClock clock{QDateTime(QDate(2026, 12, 27), QTime(10, 0), Qt::UTC)};
    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
    ZVBudget* budget = nullptr;
    ZVBudgetItem* item = nullptr;
};

TEST_F(ZVBudgetBalancesTest, BalancesSplitByStatusAndConvertIntoTheBudgetCurrency)
{
    ZVBudgetItemPeriod* january = period(0);
    EXPECT_EQ(january->balance(), decimal("0"));
    // Created and imported splits are real spending: -20.10 - 5 = -25.10. The planned -7 is kept
    // apart and joins them in the total, -32.10. The canceled -1000 enters none of the three.
    spend(january, "-20.10");
    spend(january, "-5", ZVTransactionStatus::importedStatus());
    spend(january, "-7", ZVTransactionStatus::plannedStatus());
    spend(january, "-1000", ZVTransactionStatus::canceledStatus());
    EXPECT_EQ(january->balance(), decimal("-25.10"));
    EXPECT_EQ(january->plannedBalance(), decimal("-7"));
    EXPECT_EQ(january->totalBalance(), decimal("-32.10"));
    // An account in another currency: rates 1.2 (account) and 0.8 (budget).
    ZVCurrency* dollar = addCurrency("USD", "1.2");
    euro->setChangeRate(decimal("0.8"));
    ZVAccount* abroad = addAccount("Abroad");
    abroad->setCurrency(dollar);
    ZVBudgetItemPeriod* february = period(1);
    // Conversion multiplies by the account's rate and divides by the budget's: -100 * 1.2 / 0.8 =
    // -150.
    spend(february, "-100", ZVTransactionStatus::createdStatus(), abroad);
    EXPECT_EQ(february->balance(), decimal("-150"));
    // A rate change reaches the cached balance.
    dollar->setChangeRate(decimal("2.4"));
    // The balance was read before the rate changed, so a kept -150 would show here. The new rate
    // gives -100 * 2.4 / 0.8 = -300.
    EXPECT_EQ(february->balance(), decimal("-300"));
    // A target rate of zero leaves the value unconverted.
    euro->setChangeRate(decimal("0"));
    EXPECT_EQ(february->balance(), decimal("-100"));
}

// The ledger tells the budgets over an account of its changes: a new currency
// converts its splits again; deleted, it leaves them (undo brings it back).
TEST_F(ZVBudgetBalancesTest, ACoveredAccountsNewCurrencyAndDeletionReachTheBudget)
{
    ZVCurrency* dollar = addCurrency("USD", "2");
    ZVAccount* abroad = addAccount("Abroad");
    abroad->setCurrency(dollar);
    budget->addAccounts({abroad});
    ZVBudgetItemPeriod* january = period(0);
    spend(january, "-10", ZVTransactionStatus::createdStatus(), abroad);
    EXPECT_EQ(january->balance(), decimal("-20"));
    // At a rate of 2 the split counted as -20. In euro the same -10 counts as it is, without any
    // edit of the split itself.
    abroad->setCurrency(euro);
    EXPECT_EQ(january->balance(), decimal("-10"));

    step([&] { abroad->deleteObject(true); });
    EXPECT_FALSE(budget->accounts().contains(abroad));
    undo();
    EXPECT_TRUE(budget->accounts().contains(abroad));
}

TEST_F(ZVBudgetBalancesTest, EditingOrMovingASplitReachesItsPeriods)
{
    ZVTransactionSplit* split = spend(period(0), "-30");
    // Reading the balance first gives the period a figure to keep. The edit below must replace it:
    // -45.55, not -75.55.
    EXPECT_EQ(period(0)->balance(), decimal("-30"));
    split->setAmount(decimal("-45.55"));
    EXPECT_EQ(period(0)->balance(), decimal("-45.55"));
    step([&] { split->setBudgetItemPeriod(period(1)); });
    EXPECT_EQ(period(0)->balance(), decimal("0"));
    EXPECT_EQ(period(1)->balance(), decimal("-45.55"));
    // The undo takes back the move alone: the first period holds -45.55 again, not the -30 from
    // before the amount was edited.
    undo();
    EXPECT_EQ(period(0)->balance(), decimal("-45.55"));
    EXPECT_TRUE(period(1)->splits().isEmpty());
}

TEST_F(ZVBudgetBalancesTest, AnotherCopysPeriodIsOfferedAndTakenThroughTheSetter)
{
    ZVTransactionSplit* split = spend(period(0), "-30");
    // Two separate copies of one document. Their objects are matched by ID, since the pointers
    // differ from copy to copy.
    std::unique_ptr<QBDatabaseManager> working = QB::copyDatabaseManager(*manager);
    std::unique_ptr<QBDatabaseManager> other = QB::copyDatabaseManager(*manager);
    auto* mine = working->objectWithID<ZVTransactionSplit>(split->ID());
    auto* theirs = other->objectWithID<ZVTransactionSplit>(split->ID());
    ASSERT_TRUE(mine && theirs);
    EXPECT_TRUE(mine->compareWithObject(theirs).isEmpty());

    // The period is looked up in the other copy too, so that the split points at an object of its
    // own document.
    theirs->setBudgetItemPeriod(other->objectWithID<ZVBudgetItemPeriod>(period(1)->ID()));
    QBSynchronizationChangeList changes = mine->compareWithObject(theirs);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first()->title(), "Budget period");
    changes.first()->setKeepOther(true);
    step([&] { changes.first()->applyChoice(); });
    // Read from the document's own split, not from the working copy's. The applied choice has to
    // arrive there, together with the sums of both periods, and one undo has to take it back.
    EXPECT_EQ(split->budgetItemPeriod(), period(1));
    EXPECT_EQ(period(1)->balance(), decimal("-30"));
    EXPECT_TRUE(period(0)->splits().isEmpty());
    undo();
    EXPECT_EQ(split->budgetItemPeriod(), period(0));
}

TEST_F(ZVBudgetBalancesTest, ADateOutsideTheSplitsPeriodClearsIt)
{
    ZVTransactionSplit* split = spend(period(0), "-30");
    ZVAbstractTransaction* row = split->transaction();
    // This time is 15 hours later than endDate itself. A plain comparison of the two times would
    // put it outside the period, yet the split must keep it.
    row->setDate(period(0)->endDate().addSecs(15 * 3600));
    EXPECT_EQ(split->budgetItemPeriod(), period(0)) << "the last day still belongs to the period";
    // 31 December 2025 is the day before the first period. The link has to go on both sides: the
    // split loses its period and the period loses the split.
    row->setDate(period(0)->startDate().addDays(-1));
    EXPECT_EQ(split->budgetItemPeriod(), nullptr);
    EXPECT_TRUE(period(0)->splits().isEmpty());
}

TEST_F(ZVBudgetBalancesTest, ExceededIsStrict)
{
    struct Case {
        const char* itemAmount;
        const char* spent;
        bool exceeded;
    };
    // Reaching the amount is not exceeding it: -100 of -100 is false, one cent more is true. A
    // positive amount is exceeded upwards, by 100.01 of 100, and with an amount of 0 the first
    // cent spent is enough.
    const Case cases[] = {
        {"-100", "-100", false}, {"-100", "-100.01", true}, {"0", "-0.01", true},
        {"100", "100.01", true},  {"100", "99", false},
    };
    for (const Case& c : cases) {
        // An item of its own for each case, so that the spending of earlier cases does not add up
        // in the period.
        ZVBudgetItem* line = addItem(budget, c.itemAmount);
        ZVBudgetItemPeriod* first = line->periodForDate(QB::dateWithYear(2026, 1, 5), true);
        spend(first, c.spent);
        EXPECT_EQ(first->isExceeded(), c.exceeded) << c.itemAmount << " " << c.spent;
    }
}

TEST_F(ZVBudgetBalancesTest, RemainingBalanceTakesAllocationsAndCarryOverButNotThePlan)
{
    spend(period(0), "-40");
    spend(period(1), "-10");
    spend(period(2), "-5", ZVTransactionStatus::plannedStatus());
    ZVBudgetItem* other = addItem(budget, "-100");
    ZVBudgetItemPeriod* elsewhere = other->periodForDate(QB::dateWithYear(2026, 1, 5), true);
    // Period 0 receives: -40 + 25 = -15. Period 1 gives away: -10 - 7 = -17.
    allocate(elsewhere, period(0), "25");
    allocate(period(1), elsewhere, "7");
    EXPECT_EQ(period(0)->remainingBalance(), decimal("-15"));
    EXPECT_EQ(period(2)->remainingBalance(), decimal("0")) << "the planned balance does not enter";
    // Carry-over adds what the earlier periods have left: -15 - 17 + 0 = -32 for period 2. Period
    // 0 has none before it and stays at -15.
    setCarryOver(true);
    EXPECT_EQ(period(0)->remainingBalance(), decimal("-15"));
    EXPECT_EQ(period(2)->remainingBalance(), decimal("-32"));
}

TEST_F(ZVBudgetBalancesTest, DisplayedBalancesCarryOverThePeriodsBeforeAndBetween)
{
    spend(period(0), "-60");
    spend(period(1), "-130");
    spend(period(2), "-90");
    spend(period(3), "-20", ZVTransactionStatus::plannedStatus());
    // Periods 1 and 3 are shown, 0 lies before them and 2 between them. Without carry-over just
    // the shown ones count: the budget is twice -100, and the real balance is -130 because period
    // 3 holds a planned split only.
    item->setDisplayedPeriods({period(1), period(3)});
    EXPECT_EQ(item->displayedBudgetedBalance(), decimal("-200"));
    EXPECT_EQ(item->displayedBalance(), decimal("-130"));
    EXPECT_EQ(item->displayedPlannedBalance(), decimal("-20"));
    EXPECT_EQ(item->displayedRemainingBalance(), decimal("-130"));
    setCarryOver(true);
    // The displayed figures were already read with the setting off, and setCarryOver does no more
    // than write the default. They have to be dropped before they are read again.
    item->invalidateDisplayedBalances();
    // Periods 0 and 2 carried: B += (-100 + 60) + (-100 + 90), R += -60 - 90.
    EXPECT_EQ(item->displayedBudgetedBalance(), decimal("-250"));
    // Carry-over leaves the real balance of the shown periods alone. It changes the budget, -200 -
    // 40 - 10 = -250, and the remaining balance, -130 - 60 - 90 = -280.
    EXPECT_EQ(item->displayedBalance(), decimal("-130"));
    EXPECT_EQ(item->displayedRemainingBalance(), decimal("-280"));
    item->setDisplayedPeriods({});
    EXPECT_EQ(item->displayedBudgetedBalance(), decimal("0")) << "nothing displayed: no carry-over";
}

TEST_F(ZVBudgetBalancesTest, CarriedFiguresEqualTheWalkOverEarlierPeriodsThroughRandomEdits)
{
    setCarryOver(true);
    item->periodForDate(QB::dateWithYear(2027, 12, 1), true);
    const qsizetype count = item->periods().size();
    // One period a month from January 2026 to December 2027. The random picks below index up to
    // count - 1.
    ASSERT_EQ(count, 24);
    // With a fixed seed the same standard library makes the same edits on each run, so a failure
    // can be repeated by its edit number.
    std::mt19937 random(7);
    const auto cents = [&](int low, int high) {
        // Whole cents become an amount of two decimals: -9000 gives -90.00 and 2000 gives 20.00.
        return QBDecimal::fromString(QString::number(std::uniform_int_distribution<int>(low, high)(random) / 100.0, 'f', 2));
    };
    const auto anyPeriod = [&] { return period(std::uniform_int_distribution<int>(0, int(count) - 1)(random)); };
    QList<ZVTransactionSplit*> splits;
    for (int n = 0; n < 60; ++n)
        splits.append(spend(anyPeriod(), cents(-9000, 2000).toString().toUtf8().constData()));
    // Sender and receiver are drawn independently and may be the same period.
    QList<ZVBudgetItemPeriodAllocation*> allocations;
    for (int n = 0; n < 6; ++n)
        allocations.append(allocate(anyPeriod(), anyPeriod(), cents(100, 5000).toString().toUtf8().constData()));

    const auto add = [this](const QBDecimal& a, const QBDecimal& b) { return ZVAmountArithmetic::add(a, b, euro); };
    const auto sub = [this](const QBDecimal& a, const QBDecimal& b) { return ZVAmountArithmetic::subtract(a, b, euro); };
    // Each period's balances against the test's own sum of the splits it holds.
    const auto checkSplitSums = [&](const std::string& when) {
        for (qsizetype k = 0; k < count; ++k) {
            QBDecimal real = QBDecimal::zero();
            QBDecimal planned = QBDecimal::zero();
            for (const ZVTransactionSplit* split : std::as_const(splits)) {
                // Goes by the period that the split reports at this moment, so the sum stays right
                // after a split has moved. No conversion is needed, as the account and the budget
                // are both in euro.
                if (split->budgetItemPeriod() != period(k))
                    continue;
                const ZVTransactionStatus* status = dynamic_cast<const ZVTransaction*>(split->transaction())->status();
                if (status == ZVTransactionStatus::plannedStatus())
                    planned = add(planned, split->amount());
                else if (status != ZVTransactionStatus::canceledStatus())
                    real = add(real, split->amount());
            }
            EXPECT_EQ(period(k)->balance(), real) << when << " period " << k;
            EXPECT_EQ(period(k)->plannedBalance(), planned) << when << " period " << k;
        }
    };
    // A row made once, before the edits: it must follow every one of them.
    const QList<ZVBudgetItemPeriod*> kept{period(3), period(4), period(9)};
    ZVBudgetItemPeriodsGroup keptGroup(QStringLiteral("Kept"), euro, kept);
    // Works from the bottom up: balances against the splits, then remaining balances, the budget,
    // the shown periods and the groups against those balances. The later sums can rest on period
    // figures because checkSplitSums has compared these with the splits first.
    const auto check = [&](const std::string& when) {
        checkSplitSums(when);
        QBDecimal before = QBDecimal::zero();
        for (qsizetype k = 0; k < count; ++k) {
            // The own remaining balance leaves carry-over out, and before holds what the earlier
            // periods hand on, zero for the first one. Own figures of -15, -17 and 0 would give
            // the third period -32.
            EXPECT_EQ(period(k)->remainingBalance(), add(period(k)->ownRemainingBalance(), before)) << when << " period " << k;
            before = add(before, period(k)->ownRemainingBalance());
        }
        // The budget: the current period's amount and what the periods before it leave.
        ZVBudgetItemPeriod* current = item->currentPeriod();
        QBDecimal budgeted = current->amount();
        // A past period leaves its amount minus its total, planned splits included: -100 with -60
        // spent adds -40. The budget has a single item, so that item's periods give the whole
        // figure. The fixed clock lies in period 11, and the months after it stay out.
        for (qsizetype i = 0; i < current->index(); ++i)
            budgeted = sub(add(budgeted, period(i)->amount()), period(i)->totalBalance());
        EXPECT_EQ(budget->budgetedExpense(), budgeted) << when;
        // Shown periods and a group of them: every period before and between them carries.
        const QList<ZVBudgetItemPeriod*> shown{period(3), period(4), period(9)};
        item->setDisplayedPeriods(shown);
        QBDecimal shownBudget = QBDecimal::zero();
        QBDecimal shownRemaining = QBDecimal::zero();
        QBDecimal groupBudget = QBDecimal::zero();
        QBDecimal groupActual = QBDecimal::zero();
        // Ends at 9, the last shown period, since later periods carry nothing back.
        for (qsizetype i = 0; i <= 9; ++i) {
            ZVBudgetItemPeriod* p = period(i);
            // For the item, a shown period counts with its full amount and a hidden one with what
            // it leaves. An amount of -100 with -60 spent adds -100 when shown and -40 when
            // hidden. The remaining balance takes both kinds alike.
            if (shown.contains(p)) {
                shownBudget = add(shownBudget, p->amount());
                shownRemaining = add(shownRemaining, p->ownRemainingBalance());
            } else {
                shownBudget = add(shownBudget, sub(p->amount(), p->totalBalance()));
                shownRemaining = add(shownRemaining, p->ownRemainingBalance());
            }
            // The group does not offset one against the other: the same period adds -100 to the
            // budget sum and -60 to the actual sum, shown or hidden.
            groupBudget = add(groupBudget, p->amount());
            groupActual = add(groupActual, p->totalBalance());
        }
        EXPECT_EQ(item->displayedBudgetedBalance(), shownBudget) << when;
        EXPECT_EQ(item->displayedRemainingBalance(), shownRemaining) << when;
        // This group is made anew in each check, while keptGroup has been read in earlier ones. If
        // just the second pair of expectations fails, the older group has kept a figure that an
        // edit should have renewed.
        ZVBudgetItemPeriodsGroup group(QStringLiteral("Shown"), euro, shown);
        EXPECT_EQ(group.budgetedExpense(), groupBudget) << when;
        EXPECT_EQ(group.expense(), groupActual) << when;
        EXPECT_EQ(keptGroup.budgetedExpense(), groupBudget) << when;
        EXPECT_EQ(keptGroup.expense(), groupActual) << when;
    };
    check("at first");
    const QList<const ZVTransactionStatus*> statuses{ZVTransactionStatus::createdStatus(),
                                                     ZVTransactionStatus::plannedStatus(),
                                                     ZVTransactionStatus::canceledStatus()};
    for (int edit = 0; edit < 40; ++edit) {
        // Edits 4, 9, 14 and so on change a status. The rest go by edit % 4: a split's amount, a
        // period's amount, an allocation's amount, or a split moved to another period.
        if (edit % 5 == 4) {
            auto* row = dynamic_cast<ZVTransaction*>(splits[random() % splits.size()]->transaction());
            row->setStatus(statuses[random() % statuses.size()]);
            check("after status edit " + std::to_string(edit));
            continue;
        }
        switch (edit % 4) {
        case 0:
            splits[random() % splits.size()]->setAmount(cents(-9000, 2000));
            break;
        case 1:
            // Gives a period an amount of its own, so the carried sums can no longer be a plain
            // multiple of the item's -100.
            anyPeriod()->setAmount(cents(-20000, 0));
            break;
        case 2:
            allocations[random() % allocations.size()]->setAmount(cents(100, 5000));
            break;
        default:
            splits[random() % splits.size()]->setBudgetItemPeriod(anyPeriod());
            break;
        }
        check("after edit " + std::to_string(edit));
    }
}

// A period sums figures it keeps beside its splits: every change of a split
// or of its transaction must reach them, before and after reading the file.
TEST_F(ZVBudgetBalancesTest, PeriodBalancesEqualTheirSplitsThroughRandomEditsAndReopening)
{
    ZVCurrency* dollar = addCurrency("USD", "1.2");
    euro->setChangeRate(decimal("0.8"));
    ZVAccount* abroad = addAccount("Abroad");
    abroad->setCurrency(dollar);
    std::mt19937 random(11);
    const auto cents = [&](int low, int high) {
        return QBDecimal::fromString(QString::number(std::uniform_int_distribution<int>(low, high)(random) / 100.0, 'f', 2));
    };
    const QList<const ZVTransactionStatus*> statuses{
        ZVTransactionStatus::createdStatus(), ZVTransactionStatus::clearedStatus(),
        ZVTransactionStatus::plannedStatus(), ZVTransactionStatus::canceledStatus()};
    // IDs rather than pointers, because reopening replaces the objects. The lambdas below look the
    // splits up in the manager anew each time.
    QStringList splitIDs;
    for (int n = 0; n < 30; ++n) {
        // The rows with n = 0, 3, 6 and so on go into the dollar account. Period and status both
        // follow n % 4, so at first period 0 gets created splits, 1 cleared, 2 planned and 3
        // canceled ones; the edits mix them later.
        ZVAccount* into = n % 3 ? account : abroad;
        splitIDs.append(spend(period(n % 4), cents(-9000, 2000).toString().toUtf8().constData(),
                              statuses[n % statuses.size()], into)
                            ->ID());
    }
    // A transaction shared out by ratios and a split whose amount comes from its taxes.
    auto* shared = dynamic_cast<ZVTransaction*>(
        manager->objectWithID<ZVTransactionSplit>(splitIDs[0])->transaction());
    auto* second = dynamic_cast<ZVTransactionSplit*>(shared->addSplit());
    // The transaction now feeds periods 0 and 2, so an edit of its amount or status has to reach
    // both.
    second->setBudgetItemPeriod(period(2));
    splitIDs.append(second->ID());
    shared->setUseSumOfSplits(false);
    shared->setAmount(decimal("-90"));
    second->setRatio(decimal("0.25"));
    auto* taxed = manager->objectWithID<ZVTransactionSplit>(splitIDs[1]);
    taxed->setAmountWithoutTaxes(decimal("-50"));
    taxed->setRawAmount(QBDecimal::notANumber());
    taxed->setRawTaxesRate(decimal("0.2"));

    const auto split = [&](qsizetype n) { return manager->objectWithID<ZVTransactionSplit>(splitIDs[n]); };
    const auto row = [&](qsizetype n) { return dynamic_cast<ZVTransaction*>(split(n)->transaction()); };
    const auto check = [&](const std::string& when) {
        ZVCurrency* target = budget->currency();
        for (ZVBudgetItemPeriod* shown : item->periods()) {
            QBDecimal real = QBDecimal::zero();
            QBDecimal planned = QBDecimal::zero();
            for (qsizetype n = 0; n < splitIDs.size(); ++n) {
                if (split(n)->budgetItemPeriod() != shown)
                    continue;
                const ZVTransaction* transaction = row(n);
                // Each split is converted first and then added in the budget's currency. The
                // conversion is the model's own function, so this check tells whether a period
                // counts the right splits with their present values. The rate formula itself is
                // tested with fixed numbers at the start of these tests.
                const QBDecimal value = ZVBudgetsSupport::converted(
                    split(n)->amount(), transaction->account() ? transaction->account()->currency() : nullptr, target);
                if (transaction->status() == ZVTransactionStatus::plannedStatus())
                    planned = ZVAmountArithmetic::add(planned, value, target);
                else if (transaction->status() != ZVTransactionStatus::canceledStatus())
                    real = ZVAmountArithmetic::add(real, value, target);
            }
            EXPECT_EQ(shown->balance(), real) << when << " period " << shown->index();
            EXPECT_EQ(shown->plannedBalance(), planned) << when << " period " << shown->index();
            EXPECT_EQ(shown->totalBalance(), ZVAmountArithmetic::add(real, planned, target))
                << when << " period " << shown->index();
        }
    };
    // The 35 edits before saving go through the seven kinds five times. The last three kinds
    // ignore the drawn split and change split values indirectly, through the shared transaction's
    // amount, the second split's ratio and the dollar's rate.
    const auto edit = [&](int n) {
        const qsizetype which = qsizetype(random() % splitIDs.size());
        switch (n % 7) {
        case 0:
            split(which)->setAmount(cents(-9000, 2000));
            break;
        case 1:
            row(which)->setStatus(statuses[random() % statuses.size()]);
            break;
        case 2: {
            ZVTransaction* moved = row(which);
            ZVAccount* from = dynamic_cast<ZVAccount*>(moved->account());
            ZVAccount* to = from == account ? abroad : account;
            // A move between accounts changes the currency that the row's splits are converted
            // from, while their amounts stay. At rates of 1.2 and 0.8, a split of -10 counts as
            // -15 in the dollar account and as -10 in the euro one.
            from->removeTransactions({moved});
            to->addTransactions({moved});
            break;
        }
        case 3:
            split(which)->setBudgetItemPeriod(period(int(random() % 4)));
            break;
        case 4:
            shared->setAmount(cents(-20000, -100));
            break;
        case 5:
            second->setRatio(cents(10, 90));
            break;
        default:
            dollar->setChangeRate(cents(50, 300));
            break;
        }
    };
    check("at first");
    for (int n = 0; n < 35; ++n) {
        step([&] { edit(n); });
        check("after edit " + std::to_string(n));
        // Undoes edits 5, 11, 17, 23 and 29, which by n % 7 are a ratio, the shared amount, a
        // change of period, a move between accounts and a status. Running an edit inside step lets
        // one undo take back both calls of an account move.
        if (n % 6 == 5) {
            undo();
            check("after undoing edit " + std::to_string(n));
        }
    }
    const QString itemID = item->ID();
    const QString budgetID = budget->ID();
    const QString dollarID = dollar->ID();
    const QString sharedID = shared->ID();
    const QString secondID = second->ID();
    saveAndReopen();
    // The lambdas capture these variables by reference, so giving them the objects of the reopened
    // document is enough for check and edit to go on working.
    item = manager->objectWithID<ZVBudgetItem>(itemID);
    budget = manager->objectWithID<ZVBudget>(budgetID);
    dollar = manager->objectWithID<ZVCurrency>(dollarID);
    shared = manager->objectWithID<ZVTransaction>(sharedID);
    second = manager->objectWithID<ZVTransactionSplit>(secondID);
    ASSERT_TRUE(item && budget && dollar && shared && second);
    // Nothing has been edited since the save, so the sums here must come right from what was read.
    check("after reopening");
    // The accounts' pointers are the closed document's: no moves from here on.
    for (int n = 0; n < 14; ++n) {
        if (n % 7 == 2)
            continue;
        step([&] { edit(n); });
        check("after reopening and edit " + std::to_string(n));
    }
}

TEST_F(ZVBudgetBalancesTest, ReceivedAllocationsConvertSentOnesNever)
{
    ZVCurrency* pound = addCurrency("GBP", "2");
    ZVBudget* british = addBudget(pound);
    ZVBudgetItem* line = addItem(british, "-100");
    ZVBudgetItemPeriod* sender = line->periodForDate(QB::dateWithYear(2026, 1, 5), true);
    // The receiver gets 50 * 2 / 1 = 100 euros, while the sender goes down by 50 in its own
    // pounds.
    allocate(sender, period(0), "50");
    item->setDisplayedPeriods({period(0)});
    EXPECT_EQ(item->displayedRemainingBalance(), decimal("100"));
    line->setDisplayedPeriods({sender});
    EXPECT_EQ(line->displayedRemainingBalance(), decimal("-50"));
    // A receiving currency whose rate is zero takes the amount unconverted.
    euro->setChangeRate(decimal("0"));
    // Drops the 100 that was read at the old rate.
    item->invalidateDisplayedBalances();
    EXPECT_EQ(item->displayedRemainingBalance(), decimal("50"));
    // Allocations enter the remaining balance but not the balance, which stays zero without
    // splits.
    EXPECT_EQ(item->displayedBalance(), decimal("0"));
}

TEST_F(ZVBudgetBalancesTest, AllocationSettersKeepBothSetsWithUndo)
{
    ZVBudgetItemPeriodAllocation* allocation = allocate(period(0), period(1), "10");
    EXPECT_TRUE(period(0)->sentAllocations().contains(allocation));
    EXPECT_TRUE(period(1)->receivedAllocations().contains(allocation));
    // The setter has to move the allocation from the old sender's set to the new one's. The undo
    // must restore the sender and both sets together.
    step([&] { allocation->setSender(period(2)); });
    EXPECT_FALSE(period(0)->sentAllocations().contains(allocation));
    EXPECT_TRUE(period(2)->sentAllocations().contains(allocation));
    undo();
    EXPECT_EQ(allocation->sender(), period(0));
    EXPECT_TRUE(period(0)->sentAllocations().contains(allocation));
    EXPECT_FALSE(period(2)->sentAllocations().contains(allocation));
    // A missing amount reads back as zero, not as not-a-number.
    allocation->setAmount(QBDecimal::notANumber());
    EXPECT_EQ(allocation->amount(), decimal("0"));
    // Deleting a period deletes its allocations.
    ZVBudgetItemPeriod* receiver = period(1);
    item->removePeriods({receiver});
    receiver->deleteObject(true);
    EXPECT_TRUE(allocation->isDeleted());
    EXPECT_TRUE(period(0)->sentAllocations().isEmpty());
}

TEST_F(ZVBudgetBalancesTest, PeriodsSplitsAndAllocationsSurviveSaveAndReopen)
{
    spend(period(0), "-12.34");
    allocate(period(0), period(2), "8");
    // The item is found again by its ID, as the old pointer belongs to the document that gets
    // closed.
    const QString itemID = item->ID();
    saveAndReopen();
    auto* loaded = manager->objectWithID<ZVBudgetItem>(itemID);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->periods().size(), 4);
    EXPECT_EQ(loaded->periods()[0]->balance(), decimal("-12.34"));
    // The allocation has to be reachable again from both ends, by periods at their old positions 0
    // and 2. The size checks stop the test before an empty set is read.
    ASSERT_EQ(loaded->periods()[0]->sentAllocations().size(), 1);
    ASSERT_EQ(loaded->periods()[2]->receivedAllocations().size(), 1);
    EXPECT_EQ((*loaded->periods()[2]->receivedAllocations().begin())->amount(), decimal("8"));
}

} // namespace
