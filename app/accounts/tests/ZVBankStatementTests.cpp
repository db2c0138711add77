/*
 * Checks when a bank statement counts as valid: its starting balance plus the sum of its
 * transactions must equal its ending balance. The sum is cached, so much of the work is in filling
 * that cache by asking for it, changing a transaction or balance, and watching whether the change
 * of validity is announced. Further tests follow the links between statement, account and
 * transactions through deletion, undo, reopening and import into a second document.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVBankStatementTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        account = addAccount("Current");
        statement = QBDatabaseObject::create<ZVBankStatement>(manager.get());
        account->addStatements({statement});
        // These balances make a statement valid when its transactions add up to -20, the figure
        // most amounts below are chosen around.
        statement->setStartingBalance(decimal("100"));
        statement->setEndingBalance(decimal("80"));
    }

    ZVTransaction* book(const char* amount, const ZVTransactionStatus* status = ZVTransactionStatus::clearedStatus())
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setStatus(status);
        account->addTransactions({transaction});
        transaction->setAmount(decimal(QString::fromLatin1(amount)));
        // The statement is linked last, when status, account and amount are already set, so the
        // transaction joins it complete.
        transaction->setStatement(statement);
        return transaction;
    }

    // Counts how often "valid" is announced while the change runs. A count of 0 or 1 shows whether
    // a cached sum was there to be dropped.
    int announcedValid(const std::function<void()>& change)
    {
        int count = 0;
        auto token = statement->observe(QStringLiteral("valid"),
                                        [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++count; });
        change();
        return count;
    }

    ZVAccount* account = nullptr;
    ZVBankStatement* statement = nullptr;
};

TEST_F(ZVBankStatementTest, ValidWhenTheTransactionsSpanTheBalancesCanceledOnesLeftOut)
{
    // Without transactions the sum is 0, and 100 + 0 is not 80.
    EXPECT_FALSE(statement->isValid());
    book("-30");
    book("10");
    EXPECT_EQ(statement->transactionsSum(), decimal("-20"));
    EXPECT_TRUE(statement->isValid());
    book("-5", ZVTransactionStatus::canceledStatus());
    // Counting the canceled -5 would give -25 and an end of 75. It is left out of the sum but
    // stays in the list of transactions, which has three.
    EXPECT_EQ(statement->transactionsSum(), decimal("-20"));
    EXPECT_TRUE(statement->isValid());
    EXPECT_EQ(statement->transactions().size(), 3);

    auto* empty = QBDatabaseObject::create<ZVBankStatement>(manager.get());
    account->addStatements({empty});
    // A new statement is valid with nothing set, as no transactions are needed to span equal
    // balances.
    EXPECT_TRUE(empty->isValid());
    empty->setEndingBalance(decimal("1"));
    EXPECT_FALSE(empty->isValid());
}

TEST_F(ZVBankStatementTest, TransactionChangesEmptyTheCacheAndAnnounceOnlyWhenOneWasHeld)
{
    ZVTransaction* first = book("-30");
    ZVTransaction* second = book("10");
    // Nothing has asked for the sum since the booking, so no cache is held and no announcement is
    // due.
    EXPECT_EQ(announcedValid([&] { first->setAmount(decimal("-31")); }), 0);
    // Asking for validity also fills the cache, which the next change needs in order to announce.
    // The result is false because 100 - 31 + 10 is 79.
    ASSERT_FALSE(statement->isValid());
    EXPECT_EQ(announcedValid([&] { first->setAmount(decimal("-30")); }), 1);
    EXPECT_FALSE(statement->hasCachedTransactionsSum());
    EXPECT_TRUE(statement->isValid());
    EXPECT_EQ(announcedValid([&] { second->setStatus(ZVTransactionStatus::canceledStatus()); }), 1);
    // With the 10 canceled only -30 counts, and 100 - 30 is 70.
    EXPECT_FALSE(statement->isValid());

    // Moving to another statement empties both.
    auto* other = QBDatabaseObject::create<ZVBankStatement>(manager.get());
    account->addStatements({other});
    // Makes the new statement cache a sum of zero. Without a held value, the later sum of 10 would
    // not show that the move had emptied this cache.
    EXPECT_EQ(other->transactionsSum(), QBDecimal::zero());
    second->setStatus(ZVTransactionStatus::clearedStatus());
    // Refills the first statement's cache as well, so that the move has one to drop on both sides.
    EXPECT_TRUE(statement->isValid());
    second->setStatement(other);
    EXPECT_FALSE(statement->hasCachedTransactionsSum());
    EXPECT_EQ(other->transactionsSum(), decimal("10"));
    EXPECT_EQ(statement->transactionsSum(), decimal("-30"));
}

TEST_F(ZVBankStatementTest, ABalanceChangeDropsTheVerdictOfTheFormerBalances)
{
    book("-20");
    ASSERT_TRUE(statement->isValid());
    EXPECT_EQ(announcedValid([&] { statement->setEndingBalance(decimal("90")); }), 1);
    // The sum is still -20, so the end would have to be 80, not 90. Raising the start to 110 makes
    // it fit again.
    EXPECT_FALSE(statement->isValid());
    statement->setStartingBalance(decimal("110"));
    EXPECT_TRUE(statement->isValid());
}

TEST_F(ZVBankStatementTest, NoneBecomesTodayAndZero)
{
    statement->setDate(QDateTime());
    EXPECT_EQ(statement->date(), QB::today());
    statement->setStartingBalance(QBDecimal::notANumber());
    EXPECT_EQ(statement->startingBalance(), QBDecimal::zero());
    statement->setName(QStringLiteral("May"));
    statement->setName(QString());
    // Dates and balances get a default in place of none, but a cleared name stays null.
    EXPECT_TRUE(statement->name().isNull());
}

TEST_F(ZVBankStatementTest, DeletingLeavesTheTransactionsWithoutStatementAndUndoBringsItBack)
{
    ZVTransaction* transaction = book("-20");
    step([&] { statement->deleteObject(); });
    EXPECT_TRUE(statement->isDeleted());
    EXPECT_FALSE(transaction->isDeleted());
    EXPECT_EQ(transaction->statement(), nullptr);
    EXPECT_FALSE(account->statements().contains(statement));
    undo();
    EXPECT_EQ(transaction->statement(), statement);
    EXPECT_TRUE(account->statements().contains(statement));
    // Valid again only if undo also restored the transaction's link, since the -20 is what leads
    // from 100 to 80.
    EXPECT_TRUE(statement->isValid());
}

TEST_F(ZVBankStatementTest, DeletedTransactionsLeaveTheSum)
{
    ZVTransaction* transaction = book("-20");
    ASSERT_TRUE(statement->isValid());
    step([&] { transaction->deleteObject(); });
    // The earlier check left a sum of -20 in the cache. The deletion has to drop it, as the sum is
    // now 0.
    EXPECT_FALSE(statement->isValid());
    EXPECT_TRUE(statement->transactions().isEmpty());
}

TEST_F(ZVBankStatementTest, StatementsAndTheirLinksSurviveAReopen)
{
    book("-30");
    book("10");
    statement->setName(QStringLiteral("May"));
    const QString ID = statement->ID();
    saveAndReopen();
    auto* reopened = manager->objectWithID<ZVBankStatement>(ID);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->account());
    EXPECT_TRUE(reopened->account()->statements().contains(reopened));
    EXPECT_EQ(reopened->name(), QStringLiteral("May"));
    EXPECT_EQ(reopened->transactions().size(), 2);
    // The result rests on the reloaded rows: 100 - 30 + 10 is 80, so both amounts, both balances
    // and the links must have been stored.
    EXPECT_TRUE(reopened->isValid());
}

TEST_F(ZVBankStatementTest, DescriptionNamesTheDateAndTheAccount)
{
    statement->setDate(QDateTime(QDate(2024, 5, 31), QTime(0, 0), Qt::UTC));
    const QString description = statement->synchronizationDescription();
    EXPECT_TRUE(description.contains(QStringLiteral("2024-05-31"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("Current"))) << description.toStdString();
}

TEST_F(ZVBankStatementTest, AnImportedStatementJoinsItsAccountOrGoes)
{
    auto other = openDocument("other.zdb");
    other->library()->setID(library->ID());
    auto* lone = dynamic_cast<ZVBankStatement*>(statement->importInDatabaseManager(other.get()));
    other->removeAllObjectRequests();
    ASSERT_TRUE(lone);
    // The statement's account has not been imported into the other document yet, so the statement
    // has nothing to join and ends up deleted.
    EXPECT_TRUE(lone->isDeleted());

    auto* account2 = dynamic_cast<ZVAccount*>(account->importInDatabaseManager(other.get()));
    ASSERT_TRUE(account2);
    // Statements are not imported with their account.
    EXPECT_TRUE(account2->statements().isEmpty());
    // The first import under the former ID ended in a deleted object. A new ID makes this import a
    // separate statement, now that its account is present.
    statement->setID(QStringLiteral("second"));
    auto* joined = dynamic_cast<ZVBankStatement*>(statement->importInDatabaseManager(other.get()));
    other->removeAllObjectRequests();
    ASSERT_TRUE(joined);
    EXPECT_FALSE(joined->isDeleted());
    EXPECT_EQ(joined->account(), account2);
    EXPECT_TRUE(account2->statements().contains(joined));
    EXPECT_EQ(joined->endingBalance(), decimal("80"));
}

} // namespace
