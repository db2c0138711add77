/*
 * Checks what a change to a transaction or split sets off elsewhere: cached account balances, the
 * other side of a transfer, links to schedules and budget periods, and the undo history. Each test
 * builds rows in the fixture's accounts, makes one change and looks at the objects around it.
 * Changes wrapped in step() are taken back by a single undo(), including their side effects, so
 * the tests compare the state before and after. A balance has to be read before its cache can be
 * tested, because reading is what fills it.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "platform/QBUserDefaults.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using Status = ZVTransactionStatus;

class ZVChangeEffectsTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        current = addAccount("Current");
        savings = addAccount("Savings");
    }

    ZVTransaction* addTransaction(ZVAccount* account)
    {
        // The row joins its account before it has a split, so the amount of -10 reaches the
        // account as a later change.
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({row});
        row->addSplit()->setAmount(decimal("-10"));
        return row;
    }

    // A planned occurrence of a schedule (another row stands in for the schedule).
    ZVTransaction* plannedOccurrence(ZVAccount* account)
    {
        ZVTransaction* row = addTransaction(account);
        row->setStatus(Status::plannedStatus());
        // The test must assign `schedule` before calling this; the fixture leaves it null, and the
        // row would then have no schedule to lose.
        row->setScheduledTransaction(schedule);
        row->setOccurrence(3);
        // Scheduled split IDs belong to the concrete split class, while splits() hands out the
        // abstract one, hence the cast.
        dynamic_cast<ZVTransactionSplit*>(row->splits().first())->setScheduledSplitID("template");
        return row;
    }

    // A planned transfer between the two accounts, both sides generated.
    std::pair<ZVTransaction*, ZVTransaction*> plannedTransfer()
    {
        ZVTransaction* mine = plannedOccurrence(current);
        ZVTransaction* theirs = plannedOccurrence(savings);
        mine->splits().first()->setLinkedSplit(theirs->splits().first());
        return {mine, theirs};
    }

    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
    // Held by value and not created through the manager; the tests use only its address, to see
    // which object points to it.
    ZVBudgetItemPeriod stand_in_period;
    ZVTransaction* schedule = nullptr;
};

TEST_F(ZVChangeEffectsTest, TheSameStatusDoesNothingAtAll)
{
    ZVTransaction* row = addTransaction(current);
    (void)current->balance();
    ASSERT_TRUE(current->hasCachedBalances());
    // Building the row registered undo actions of its own; they are cleared so that a count of 0
    // can only mean the status calls added none.
    manager->undoManager()->removeAllActions();
    row->setStatus(nullptr);
    // A new row already has the created status, and null is treated as no change too, so neither
    // call may touch the history or the cache.
    row->setStatus(Status::createdStatus());
    EXPECT_EQ(manager->undoManager()->undoCount(), 0);
    EXPECT_TRUE(current->hasCachedBalances());
    row->setStatus(Status::clearedStatus());
    EXPECT_FALSE(current->hasCachedBalances());
}

TEST_F(ZVChangeEffectsTest, TheCascadeFollowsTransfersAndItsUndoDoesNot)
{
    ZVTransaction* mine = addTransaction(current);
    mine->splits().first()->setLinkedAccount(savings);
    // Linking the split to an account is enough to generate the other side, which is fetched here
    // from the links.
    auto* theirs = dynamic_cast<ZVTransaction*>(mine->linkedTransactions().first());
    ASSERT_TRUE(theirs);
    step([&] { mine->setStatus(Status::clearedStatus(), true); });
    EXPECT_EQ(theirs->status(), Status::clearedStatus());
    step([&] { mine->setStatus(Status::lockedStatus(), false); });
    // Without the cascade flag only this side becomes locked; the other keeps the cleared status
    // from the step before.
    EXPECT_EQ(theirs->status(), Status::clearedStatus());
    undo();
    EXPECT_EQ(mine->status(), Status::clearedStatus());
    undo();
    EXPECT_EQ(mine->status(), Status::createdStatus());
    EXPECT_EQ(theirs->status(), Status::createdStatus());
}

TEST_F(ZVChangeEffectsTest, LeavingPlannedRealisesTheOccurrenceAndItsPlannedTransferSide)
{
    schedule = QBDatabaseObject::create<ZVTransaction>(manager.get());
    struct Case {
        const char* name;
        const ZVTransactionStatus* status;
        bool cascade;
        const ZVTransactionStatus* otherSide;
    };
    // The other side is realised in all three cases, but its status differs. With cascade it
    // copies the new status, without it it falls back to created, except that canceling also
    // cancels the other side.
    const QList<Case> cases = {
        {"cleared with cascade", Status::clearedStatus(), true, Status::clearedStatus()},
        {"cleared alone", Status::clearedStatus(), false, Status::createdStatus()},
        {"canceled alone", Status::canceledStatus(), false, Status::canceledStatus()},
    };
    for (const Case& c : cases) {
        auto [mine, theirs] = plannedTransfer();
        step([&] { mine->setStatus(c.status, c.cascade); });
        for (ZVTransaction* row : {mine, theirs}) {
            EXPECT_FALSE(row->scheduledTransaction()) << c.name;
            // An occurrence of -1 means the row belongs to no schedule; together with the empty
            // split ID, nothing ties it to the template any more.
            EXPECT_EQ(row->occurrence(), -1) << c.name;
            EXPECT_TRUE(dynamic_cast<ZVTransactionSplit*>(row->splits().first())->scheduledSplitID().isEmpty()) << c.name;
        }
        EXPECT_EQ(theirs->status(), c.otherSide) << c.name;
        undo();
        for (ZVTransaction* row : {mine, theirs}) {
            EXPECT_EQ(row->status(), Status::plannedStatus()) << c.name;
            EXPECT_EQ(row->scheduledTransaction(), schedule) << c.name;
            EXPECT_EQ(row->occurrence(), 3) << c.name;
            EXPECT_EQ(dynamic_cast<ZVTransactionSplit*>(row->splits().first())->scheduledSplitID(), "template") << c.name;
        }
    }
}

TEST_F(ZVChangeEffectsTest, ARealisedRemainingTransactionHandsItsPeriodToItsSplits)
{
    ZVTransaction* row = addTransaction(current);
    row->setStatus(Status::plannedStatus());
    row->setBudgetItemPeriod(&stand_in_period);
    // A planned row that holds a budget period itself is read-only; once the period has moved to
    // the split, the row can be edited again.
    ASSERT_TRUE(row->isReadOnly());
    step([&] { row->setStatus(Status::clearedStatus()); });
    auto* split = dynamic_cast<ZVTransactionSplit*>(row->splits().first());
    EXPECT_EQ(split->budgetItemPeriod(), &stand_in_period);
    EXPECT_FALSE(row->budgetItemPeriod());
    EXPECT_FALSE(row->isReadOnly());
    undo();
    EXPECT_EQ(row->budgetItemPeriod(), &stand_in_period);
    EXPECT_FALSE(split->budgetItemPeriod());
    EXPECT_EQ(row->status(), Status::plannedStatus());

    // Ignored in budgets, the split leaves its period (undoably).
    split->setBudgetItemPeriod(&stand_in_period);
    step([&] { split->setIgnoredInBudgets(true); });
    EXPECT_FALSE(split->budgetItemPeriod());
    undo();
    EXPECT_EQ(split->budgetItemPeriod(), &stand_in_period);
    // One undo brings back both the flag and the period, while the assignment made before the step
    // stays in place.
    EXPECT_FALSE(split->isIgnoredInBudgets());
}

TEST_F(ZVChangeEffectsTest, ACreatedRowBecomesClearedInAnAccountThatValidatesAutomatically)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setBool(true, ZVAccount::ValidateCashAssetsPersonAccountsTransactionsKey);
    ZVAccount* cash = addAccount("Cash");
    cash->setType(ZVAccountType::cashAccount());
    ZVTransaction* created = addTransaction(current);
    ZVTransaction* locked = addTransaction(current);
    locked->setStatus(Status::lockedStatus());
    for (ZVTransaction* row : {created, locked}) {
        // The move between accounts is the trigger: the rows were made in an account of another
        // type, and only joining the cash account applies the rule. The locked row shows that only
        // a created status is raised.
        current->removeTransactions({row});
        cash->addTransactions({row});
    }
    EXPECT_EQ(created->status(), Status::clearedStatus());
    EXPECT_EQ(locked->status(), Status::lockedStatus());
    // The standard defaults are shared by the whole process, so a key left behind would change the
    // statuses seen by later tests.
    defaults->removeObjectForKey(ZVAccount::ValidateCashAssetsPersonAccountsTransactionsKey);
}

TEST_F(ZVChangeEffectsTest, SplitValuesCountOnlyInTheModeThatDerivesTheAmountFromThem)
{
    ZVTransaction* summed = addTransaction(current);
    (void)current->balance();
    summed->splits().first()->setRawAmount(decimal("-20"));
    EXPECT_FALSE(current->hasCachedBalances());
    EXPECT_EQ(current->balance(), decimal("-20"));

    auto* proportional = QBDatabaseObject::create<ZVTransaction>(manager.get());
    savings->addTransactions({proportional});
    // From here the transaction's own amount is the source, and a split takes its share by ratio
    // instead of adding to the total.
    proportional->setUseSumOfSplits(false);
    proportional->setAmount(decimal("-30"));
    ZVAbstractTransactionSplit* split = proportional->addSplit();
    EXPECT_EQ(savings->balance(), decimal("-30"));
    split->setRawAmount(decimal("-5"));
    split->setRawRatio(decimal("0.5"));
    // The balance read above filled the cache, and it must survive both raw changes because
    // neither can alter the transaction's amount.
    EXPECT_TRUE(savings->hasCachedBalances());
    // The ratio decides: -30 * 0.5 = -15. The raw amount of -5 is stored but plays no part in this
    // mode.
    EXPECT_EQ(split->amount(), decimal("-15"));
    proportional->setAmount(decimal("-40"));
    EXPECT_EQ(savings->balance(), decimal("-40"));
}

} // namespace
