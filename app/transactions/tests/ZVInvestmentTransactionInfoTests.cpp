/*
 * Covers the investment details that hang on a transaction: when they appear and vanish, how their
 * values are adjusted to the type, and how they are described, copied to occurrences and saved.
 * Membership of an investment account creates the details, so every test puts its row in the
 * broker account first and then works on the object it finds there. The type has to be set before
 * the other fields, because it decides which of them exist and with what sign. Changes can also
 * flow back to the owning transaction, such as the sign of its amount.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCurrency.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

using Type = ZVInvestmentTransactionType;

class ZVInvestmentTransactionInfoTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR");
        broker = addAccount("Broker");
        // Set before any row is added, so that rows joining this account get their details right
        // away.
        broker->setType(ZVAccountType::investmentAccount());
        current = addAccount("Current");
        acme = QBDatabaseObject::create<ZVSecurity>(manager.get());
        acme->setName("Acme");
        acme->setCurrency(euro);
    }

    ZVTransaction* addTransaction(ZVAccount* account, const QString& amount)
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({row});
        row->addSplit()->setAmount(decimal(amount));
        return row;
    }

    ZVCurrency* euro = nullptr;
    ZVAccount* broker = nullptr;
    ZVAccount* current = nullptr;
    ZVSecurity* acme = nullptr;
};

TEST_F(ZVInvestmentTransactionInfoTest, AnInvestmentAccountGivesItsTransactionsAnInfoAndOthersDropIt)
{
    ZVTransaction* row = addTransaction(broker, "-100");
    ZVInvestmentTransactionInfo* info = row->investmentTransactionInfo();
    ASSERT_TRUE(info);
    // The ID is derived from the owner's, so a transaction and its details can be matched by ID
    // alone.
    EXPECT_EQ(info->ID(), row->ID() + "-Investment");
    EXPECT_EQ(row->investmentTransactionInfoID(), info->ID());
    EXPECT_EQ(info->transaction(), row);
    broker->removeTransactions({row});
    current->addTransactions({row});
    EXPECT_FALSE(row->investmentTransactionInfo());
    // The details are deleted as an object and not merely unlinked from the row.
    EXPECT_TRUE(info->isDeleted());
}

TEST_F(ZVInvestmentTransactionInfoTest, FieldsAreNormalisedByTheType)
{
    ZVTransaction* row = addTransaction(broker, "-100");
    ZVInvestmentTransactionInfo* info = row->investmentTransactionInfo();
    info->setType(Type::buyTransaction());
    info->setShares(decimal("-12"));
    // Share counts are stored without a sign; the direction comes from the type and shows only in
    // signedShares().
    EXPECT_EQ(info->shares(), decimal("12"));
    info->setType(Type::sellTransaction());
    info->setCommission(decimal("5"));
    // A commission is a cost and is held as negative, even when entered as 5.
    EXPECT_EQ(info->commission(), decimal("-5"));
    EXPECT_EQ(info->signedShares(), decimal("-12"));
    // A sell is a credit: the owner's amount takes the type's sign.
    EXPECT_EQ(row->amount(), decimal("100"));
    info->setType(Type::addTransaction());
    EXPECT_EQ(info->shares(), decimal("12"));
    // Changing the type discards what the new one has no use for: this type keeps the 12 shares
    // but drops the commission, and the dividend below drops the shares too.
    EXPECT_TRUE(info->commission().isNaN());
    info->setType(Type::dividendTransaction());
    EXPECT_TRUE(info->shares().isNaN());
    info->setShares(decimal("3"));
    // A field the type does not have also refuses later values and stays not a number.
    EXPECT_TRUE(info->shares().isNaN());
}

TEST_F(ZVInvestmentTransactionInfoTest, ShareValueAndDescription)
{
    ZVTransaction* row = addTransaction(broker, "-1000");
    ZVInvestmentTransactionInfo* info = row->investmentTransactionInfo();
    info->setType(Type::buyTransaction());
    info->setSecurity(acme);
    info->setCommission(decimal("-10"));
    info->setShares(decimal("4"));
    // The commission is taken off before dividing: (1000 - 10) / 4 = 247.50.
    EXPECT_EQ(info->shareValue(), decimal("247.50"));
    EXPECT_TRUE(row->typeDescription().contains("shares")) << row->typeDescription().toStdString();
    info->setShares(decimal("1"));
    // The surrounding spaces matter, as \"share\" alone would also be found in \"shares\". Only
    // exactly 1 takes the singular; 1.5 is plural.
    EXPECT_TRUE(info->typeDescription().contains(" share ")) << info->typeDescription().toStdString();
    info->setShares(decimal("1.5"));
    EXPECT_TRUE(info->typeDescription().contains("shares"));
    info->setShares(decimal("0"));
    // No shares gives zero instead of a division by zero.
    EXPECT_EQ(info->shareValue(), QBDecimal::zero());

    // The security knows who names it, and lets go of them when deleted.
    EXPECT_TRUE(acme->investmentTransactionInfos().contains(info));
    acme->deleteObject();
    EXPECT_FALSE(info->security());
    // Without a security there is nothing to describe, so the text becomes empty.
    EXPECT_TRUE(row->typeDescription().isEmpty());
}

TEST_F(ZVInvestmentTransactionInfoTest, TheInfoIsSavedWithItsTransactionAndReachesTheOccurrences)
{
    ZVTransaction* row = addTransaction(broker, "-100");
    row->investmentTransactionInfo()->setType(Type::buyTransaction());
    row->investmentTransactionInfo()->setSecurity(acme);
    row->investmentTransactionInfo()->setShares(decimal("2"));
    // IDs are kept as strings because the objects are looked up afresh after the store is
    // reopened.
    const QString ID = row->ID();
    const QString securityID = acme->ID();

    auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
    schedule->setDate(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    schedule->setFrequency(QBDuration::durationWithMonths(1));
    schedule->setAccount(broker);
    schedule->addSplit()->setAmount(decimal("-50"));
    ASSERT_TRUE(schedule->investmentTransactionInfo());
    schedule->investmentTransactionInfo()->setType(Type::buyTransaction());
    // The limit of 15 February lies past the second monthly date, 1 February, so the schedule has
    // more than its first date to generate.
    schedule->createTransactions(QDateTime(QDate(2026, 2, 15), QTime(0, 0), Qt::UTC));
    ZVTransaction* occurrence = schedule->transaction(1);
    ASSERT_TRUE(occurrence && occurrence->investmentTransactionInfo());
    // The occurrence gets details of its own, named after itself, with the type copied from the
    // schedule.
    EXPECT_EQ(occurrence->investmentTransactionInfo()->ID(), occurrence->ID() + "-Investment");
    EXPECT_EQ(occurrence->investmentTransactionInfo()->type(), Type::buyTransaction());
    schedule->investmentTransactionInfo()->setShares(decimal("7"));
    // The occurrence already exists when the schedule's shares are set, so the change has to be
    // passed on to it.
    EXPECT_EQ(occurrence->investmentTransactionInfo()->shares(), decimal("7"));

    saveAndReopen();
    auto* loaded = manager->objectWithID<ZVTransaction>(ID);
    ASSERT_TRUE(loaded && loaded->investmentTransactionInfo());
    EXPECT_EQ(loaded->investmentTransactionInfo()->type(), Type::buyTransaction());
    EXPECT_EQ(loaded->investmentTransactionInfo()->shares(), decimal("2"));
    EXPECT_EQ(loaded->investmentTransactionInfo()->security()->ID(), securityID);
    // The transaction reports the type as well, and after loading it must agree with its details.
    EXPECT_EQ(loaded->investmentTransactionType(), Type::buyTransaction());
}

} // namespace
