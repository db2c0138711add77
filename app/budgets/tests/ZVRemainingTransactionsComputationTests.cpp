/*
 * Checks the computation that turns the unspent part of a budget item's period into planned
 * transactions. The fixture sets the horizon and makes one budget; a test then names the accounts
 * for the remaining transactions, adds an item, books splits into its periods and calls
 * computeRemainingTransactions. The results are read back through the item's periods, not from a
 * return value. The expected values treat June 2026 as the running month, May as ended and July as
 * still to come. Several tests run the computation twice, since a later run has to correct or
 * delete what an earlier one made.
 */
#include "ZVBudgetComputationsTestSupport.h"

#include "budgets/ZVRemainingTransactionsComputation.h"

namespace {

class ZVRemainingTransactionsTest : public ZVBudgetComputationsTest {
protected:
    void SetUp() override
    {
        // The base part goes first: the account and the helpers used below belong to it.
        ZVBudgetComputationsTest::SetUp();
        // The horizon: the start of August (June and July are walked).
        setDefault(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey, QDateTime(QDate(2026, 8, 1), QTime(0, 0), Qt::UTC));
        budget = addBudget(QStringLiteral("Home"), {account});
    }
    void setCarryOver(bool on) { setDefault(ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey, on); }
    // The accounts join the budget before they are named for remaining transactions. They travel
    // as a set, so the order of the list passed in carries no meaning.
    void takeRemainingTransactionsIn(const QList<ZVAccount*>& accounts)
    {
        ZVBudget::AccountSet set;
        for (ZVAccount* each : accounts)
            set.insert(each);
        budget->addAccounts(set);
        budget->setRemainingTransactionsAccounts(set);
    }
    // Spends (or earns) in the item's period of that month through its splits.
    void spend(ZVBudgetItem* item, int month, const QString& amount)
    {
        ZVTransactionSplit* split = book(day(2026, month, 10), amount, item->category());
        // The period is assigned by hand, looked up by the first of the month although the split
        // is booked on the 10th.
        split->setBudgetItemPeriod(periodOf(item, day(2026, month, 1)));
    }
    static QString amountOf(const ZVTransaction* transaction) { return transaction->amount().toString(); }
    // The remaining transaction of that month in the account, none when absent.
    ZVTransaction* remainingIn(ZVBudgetItem* item, int month, const ZVAccount* in = nullptr) const
    {
        const ZVBudgetItemPeriod* period = item->periodForDate(day(2026, month, 1), false);
        // A month without a period counts as having no remaining transaction, so callers need not
        // tell the two cases apart.
        if (!period)
            return nullptr;
        for (ZVTransaction* transaction : period->remainingTransactions()) {
            // A deleted transaction is treated as absent, so an expected null covers both "never
            // made" and "made, then deleted".
            if (transaction->account() == (in ? in : account) && !transaction->isDeleted())
                return transaction;
        }
        return nullptr;
    }

    ZVBudget* budget = nullptr;
};

TEST_F(ZVRemainingTransactionsTest, WhatIsLeftOfTheCurrentPeriodBecomesAPlannedTransaction)
{
    takeRemainingTransactionsIn({account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-300"));
    spend(item, 6, QStringLiteral("-120"));
    library->computeRemainingTransactions();

    ZVTransaction* june = remainingIn(item, 6);
    ASSERT_NE(june, nullptr);
    EXPECT_EQ(amountOf(june), QStringLiteral("-180"));
    EXPECT_EQ(june->status(), ZVTransactionStatus::plannedStatus());
    // The planned transaction is dated on the last day of its period.
    EXPECT_EQ(june->date(), day(2026, 6, 30));
    EXPECT_EQ(june->name(), periodOf(item, day(2026, 6, 1))->fullTitle());
    EXPECT_EQ(june->category(), food);
    // Past periods get none; a future one within the horizon its own amount.
    EXPECT_EQ(remainingIn(item, 5), nullptr);
    ASSERT_NE(remainingIn(item, 7), nullptr);
    EXPECT_EQ(amountOf(remainingIn(item, 7)), QStringLiteral("-300"));
    // August starts exactly on the horizon and is already excluded; not even its period has been
    // made.
    EXPECT_EQ(item->periodForDate(day(2026, 8, 1), false), nullptr) << "beyond the horizon";

    // Spending past the amount deletes it.
    spend(item, 6, QStringLiteral("-230"));
    library->computeRemainingTransactions();
    EXPECT_EQ(remainingIn(item, 6), nullptr);
    // The pointer from before the second run is read again here, so the test counts on a deleted
    // object staying alive and marked.
    EXPECT_TRUE(june->isDeleted());
}

TEST_F(ZVRemainingTransactionsTest, CarryOverJoinsTheCurrentPeriodAndEndsInTheLastAccount)
{
    setCarryOver(true);
    ZVAccount* second = addAccount(QStringLiteral("Second"));
    // Passed in reverse on purpose: the indexes expected below follow the account tree, not this
    // list.
    takeRemainingTransactionsIn({second, account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-300"), day(2026, 5, 1));
    spend(item, 5, QStringLiteral("-250"));
    spend(item, 6, QStringLiteral("-100"));
    library->computeRemainingTransactions();

    // June's own remainder -200, with May's -50: the first account in tree
    // order takes half the own remainder, the last the rest of the carry.
    ASSERT_NE(remainingIn(item, 6, account), nullptr);
    ASSERT_NE(remainingIn(item, 6, second), nullptr);
    // June's total is -200 - 50 = -250. The first account gets -200 / 2 = -100 and the last one
    // what remains, -250 + 100 = -150, so the two still add up exactly.
    EXPECT_EQ(amountOf(remainingIn(item, 6, account)), QStringLiteral("-100"));
    EXPECT_EQ(remainingIn(item, 6, account)->index(), 0);
    EXPECT_EQ(amountOf(remainingIn(item, 6, second)), QStringLiteral("-150"));
    EXPECT_EQ(remainingIn(item, 6, second)->index(), 1);
    // July has not started: its own remainder only.
    EXPECT_EQ(amountOf(remainingIn(item, 7, account)), QStringLiteral("-150"));
    EXPECT_EQ(amountOf(remainingIn(item, 7, second)), QStringLiteral("-150"));
}

TEST_F(ZVRemainingTransactionsTest, CarryOverOfOneAccount)
{
    setCarryOver(true);
    takeRemainingTransactionsIn({account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-300"), day(2026, 5, 1));
    spend(item, 5, QStringLiteral("-250"));
    library->computeRemainingTransactions();
    // A single account is also the last one and takes the whole carry: -300 and May's unspent -50
    // make -350.
    EXPECT_EQ(amountOf(remainingIn(item, 6)), QStringLiteral("-350"));
    spend(item, 6, QStringLiteral("-120"));
    library->computeRemainingTransactions();
    // The second run starts again from the splits and must count May's carry once: -300 - 50 + 120
    // = -230.
    EXPECT_EQ(amountOf(remainingIn(item, 6)), QStringLiteral("-230"));
    EXPECT_EQ(amountOf(remainingIn(item, 7)), QStringLiteral("-300"));
}

// The same rule with the sign turned: 1000 - 400 leaves 600 to come. After another 800 the income
// is 1200, above the planned 1000, and the transaction goes.
TEST_F(ZVRemainingTransactionsTest, IncomeItemsWaitForWhatIsStillToCome)
{
    takeRemainingTransactionsIn({account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("1000"));
    spend(item, 6, QStringLiteral("400"));
    library->computeRemainingTransactions();
    ASSERT_NE(remainingIn(item, 6), nullptr);
    EXPECT_EQ(amountOf(remainingIn(item, 6)), QStringLiteral("600"));
    spend(item, 6, QStringLiteral("800"));
    library->computeRemainingTransactions();
    EXPECT_EQ(remainingIn(item, 6), nullptr);
}

TEST_F(ZVRemainingTransactionsTest, EndedPeriodsAndBudgetsWithoutAccountsLoseThem)
{
    takeRemainingTransactionsIn({account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-300"));
    // Asking the period directly yields a transaction before any run, which gives the computation
    // something outdated to remove from an ended period.
    ZVTransaction* may = periodOf(item, day(2026, 5, 1))->remainingTransaction(account);
    library->computeRemainingTransactions();
    EXPECT_TRUE(may->isDeleted());
    ASSERT_NE(remainingIn(item, 6), nullptr);

    // The budget keeps its account and loses just the set for remaining transactions; that alone
    // must clear the current and the future period.
    budget->setRemainingTransactionsAccounts({});
    library->computeRemainingTransactions();
    EXPECT_EQ(remainingIn(item, 6), nullptr);
    EXPECT_EQ(remainingIn(item, 7), nullptr);
}

TEST_F(ZVRemainingTransactionsTest, APeriodKeepsOneRemainingTransactionPerAccountTheSmallestID)
{
    ZVAccount* second = addAccount(QStringLiteral("Second"));
    takeRemainingTransactionsIn({account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-300"));
    ZVBudgetItemPeriod* june = periodOf(item, day(2026, 6, 1));
    // As a synchronization brings them: another copy's transaction for the
    // same account and one in an account outside the set.
    const auto remainingFromElsewhere = [&](const QString& ID, ZVAccount* in) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setID(ID);
        transaction->setStatus(ZVTransactionStatus::plannedStatus());
        transaction->addSplit();
        in->addTransactions({transaction});
        transaction->setBudgetItemPeriod(june);
        return transaction;
    };
    ZVTransaction* ours = june->remainingTransaction(account);
    // Fixed IDs make the outcome predictable. In order they are "0-stray", "a-theirs", "m-ours":
    // the smallest of all lies in an account outside the set, so accounts have to be filtered
    // before the smallest ID is chosen.
    ours->setID(QStringLiteral("m-ours"));
    ZVTransaction* theirs = remainingFromElsewhere(QStringLiteral("a-theirs"), account);
    ZVTransaction* stray = remainingFromElsewhere(QStringLiteral("0-stray"), second);
    // Without all three attached to the period, the deletions expected below would prove nothing.
    ASSERT_EQ(june->remainingTransactions().size(), 3);

    library->computeRemainingTransactions();

    EXPECT_TRUE(ours->isDeleted());
    EXPECT_TRUE(stray->isDeleted());
    EXPECT_FALSE(theirs->isDeleted());
    EXPECT_EQ(june->remainingTransactions(), QSet<ZVTransaction*>{theirs});
    // The survivor was made without an amount; the run also brings it to the full -300.
    EXPECT_EQ(amountOf(theirs), QStringLiteral("-300"));
}

TEST_F(ZVRemainingTransactionsTest, WithoutAHorizonNothingIsWalked)
{
    takeRemainingTransactionsIn({account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-300"));
    ZVTransaction* may = periodOf(item, day(2026, 5, 1))->remainingTransaction(account);
    // Replaces the horizon from SetUp with an empty value. May's transaction, which a run with a
    // horizon deletes, must then survive, and June must get none.
    setDefault(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey, QVariant());
    library->computeRemainingTransactions();
    EXPECT_FALSE(may->isDeleted());
    EXPECT_EQ(remainingIn(item, 6), nullptr);
}

} // namespace
