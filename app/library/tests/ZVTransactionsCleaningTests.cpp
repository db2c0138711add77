/*
 * Checks cleanTransactionsOlderThan on small sets of accounts: old transactions are replaced by
 * one summary for each account, while some kinds must stay. Tests build their rows with add, run
 * the cleaning, then find the summary by its name and compare its splits as sorted text. The cases
 * cover statuses and undo, a date that matches nothing, security operations, and transfers between
 * two cleaned accounts.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "foundation/QBDateExtensions.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include <algorithm>

namespace {

using Status = ZVTransactionStatus;

QDateTime day(int year, int month, int dayOfMonth)
{
    return QB::dateWithYear(year, month, dayOfMonth);
}

// "50.00" and "50" are the same amount.
QString plain(const QBDecimal& amount)
{
    QString text = amount.toString();
    // Zeros are cut only behind a decimal point: "50.00" becomes "50." and then "50", while "100"
    // keeps its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// Each split becomes its category name and amount, such as "Food -30", with "-" in place of a
// missing category.
QStringList splitsOf(const ZVAbstractTransaction* transaction)
{
    QStringList out;
    for (const ZVAbstractTransactionSplit* split : transaction->splits())
        out.append((split->category() ? split->category()->name() : QStringLiteral("-")) + QLatin1Char(' ')
                   + plain(split->amount()));
    // Sorting makes the result independent of the order of the splits. The "-" entries come first,
    // as that character sorts before letters.
    std::sort(out.begin(), out.end());
    return out;
}

class ZVTransactionsCleaningTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        group = addGroup("Group");
        // current lies inside the group and savings outside it, so cleaning can be tried through a
        // group as well as with accounts named directly.
        current = addAccount("Current", group);
        savings = addAccount("Savings");
        food = addCategory("Food");
    }

    // Builds a transaction with a single split inside one step. With transferTo, the split is
    // linked to that account last, when its category and amount are already set; the transfer test
    // then expects the opposite amount on the other side.
    ZVTransaction* add(ZVAccount* account, const QDateTime& date, ZVCategory* category, const char* amount,
                       const ZVTransactionStatus* status = Status::clearedStatus(), ZVAccount* transferTo = nullptr)
    {
        ZVTransaction* transaction = nullptr;
        step([&] {
            transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            transaction->setDate(date);
            account->addTransactions({transaction});
            transaction->setStatus(status);
            ZVAbstractTransactionSplit* split = transaction->addSplit();
            split->setCategory(category);
            split->setAmount(decimal(amount));
            if (transferTo)
                split->setLinkedAccount(transferTo);
        });
        return transaction;
    }

    // The live transactions of the account.
    static QList<ZVTransaction*> live(const ZVAccount* account)
    {
        QList<ZVTransaction*> out;
        for (ZVTransaction* transaction : account->transactions()) {
            if (!transaction->isDeleted())
                out.append(transaction);
        }
        return out;
    }

    // The name is compared as literal text, so it has to change together with the name that the
    // cleaning gives its summaries.
    static ZVTransaction* summaryOf(const ZVAccount* account)
    {
        for (ZVTransaction* transaction : live(account)) {
            if (transaction->name() == QStringLiteral("Cleaned Transactions"))
                return transaction;
        }
        return nullptr;
    }

    ZVAccountsGroup* group = nullptr;
    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
    ZVCategory* food = nullptr;
};

TEST_F(ZVTransactionsCleaningTest, OldSettledRowsBecomeOneLockedSummaryInOneUndoStep)
{
    QList<ZVTransaction*> old{add(current, day(2025, 1, 10), food, "-10"),
                              add(current, day(2025, 2, 10), food, "-20", Status::lockedStatus()),
                              add(current, day(2025, 3, 10), nullptr, "100"),
                              add(current, day(2025, 3, 20), food, "-5", Status::canceledStatus())};
    // These three are older than the limit too, and only their status keeps them. The fourth,
    // recent, is cleared like the first old row and is kept by its date alone.
    ZVTransaction* planned = add(current, day(2025, 1, 5), food, "-1", Status::plannedStatus());
    ZVTransaction* created = add(current, day(2025, 1, 6), food, "-2", Status::createdStatus());
    ZVTransaction* imported = add(current, day(2025, 1, 7), food, "-3", Status::importedStatus());
    ZVTransaction* recent = add(current, day(2026, 2, 1), food, "-4");
    const QBDecimal balance = current->balance();

    library->cleanTransactionsOlderThan(day(2026, 1, 1), {group});

    ZVTransaction* summary = summaryOf(current);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->status(), Status::lockedStatus());
    // The summary takes the latest date among the rows it replaces. Here that is the canceled row
    // of March 20, so a canceled row counts for the date.
    EXPECT_EQ(summary->date(), day(2025, 3, 20));
    // Food adds up to -10 - 20 = -30, and the 100 without a category stays a split of its own. The
    // canceled -5 is left out of the sum although its row is deleted.
    EXPECT_EQ(splitsOf(summary), (QStringList{"- 100", "Food -30"}));
    // The old pointers are read after the cleaning: a deleted transaction remains an object marked
    // as deleted, and the undo below must clear that mark.
    for (const ZVTransaction* transaction : old)
        EXPECT_TRUE(transaction->isDeleted());
    for (const ZVTransaction* transaction : {planned, created, imported, recent})
        EXPECT_FALSE(transaction->isDeleted());
    // Four rows that were kept and one summary.
    EXPECT_EQ(live(current).size(), 5);
    EXPECT_EQ(current->balance().compare(balance), 0) << current->balance().toString().toStdString();

    // A single undo has to remove the summary and bring back all four rows; a cleaning split over
    // several undo steps would fail here.
    undo();
    EXPECT_EQ(summaryOf(current), nullptr);
    for (const ZVTransaction* transaction : old)
        EXPECT_FALSE(transaction->isDeleted());
}

// Covers two ways of having nothing to clean: current has a row, but it is later than the limit,
// and savings has no rows at all. Neither may receive an empty summary.
TEST_F(ZVTransactionsCleaningTest, ADateBeforeEveryTransactionChangesNothing)
{
    add(current, day(2025, 1, 10), food, "-10");
    library->cleanTransactionsOlderThan(day(2024, 1, 1), {current, savings});
    EXPECT_EQ(live(current).size(), 1);
    EXPECT_EQ(summaryOf(current), nullptr);
    EXPECT_EQ(summaryOf(savings), nullptr);
}

TEST_F(ZVTransactionsCleaningTest, SecurityOperationsStay)
{
    ZVAccount* broker = addAccount("Broker");
    ZVTransaction* purchase = nullptr;
    step([&] {
        // The type is set before the purchase is added, because the purchase is then expected to
        // carry investment information.
        broker->setType(ZVAccountType::investmentAccount());
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        ZVLibrarySecurities::of(library).addSecurities({security});
        purchase = add(broker, day(2025, 1, 10), nullptr, "-500");
        ASSERT_TRUE(purchase->investmentTransactionInfo());
        purchase->investmentTransactionInfo()->setSecurity(security);
    });
    // A failed ASSERT_TRUE inside the lambda leaves only the lambda, so the security is checked
    // again here, where a failure ends the test.
    ASSERT_TRUE(purchase->investmentSecurity());
    // The purchase is cleared and older than the limit, so its security is what must keep it.
    library->cleanTransactionsOlderThan(day(2026, 1, 1), {broker});
    EXPECT_FALSE(purchase->isDeleted());
    EXPECT_EQ(summaryOf(broker), nullptr);
}

TEST_F(ZVTransactionsCleaningTest, TransfersBetweenCleanedAccountsCollapseToOnePairPerCategory)
{
    for (int month = 1; month <= 3; ++month)
        add(current, day(2025, month, 1), food, "-50", Status::clearedStatus(), savings);
    add(current, day(2025, 4, 1), nullptr, "-7", Status::clearedStatus(), savings);

    library->cleanTransactionsOlderThan(day(2026, 1, 1), {current, savings});

    ZVTransaction* fromCurrent = summaryOf(current);
    ZVTransaction* fromSavings = summaryOf(savings);
    ASSERT_TRUE(fromCurrent && fromSavings);
    // Three transfers of -50 in Food become one split of -150, while the -7 without a category
    // stays apart. The summary in savings mirrors both with the opposite sign.
    EXPECT_EQ(splitsOf(fromCurrent), (QStringList{"- -7", "Food -150"}));
    EXPECT_EQ(splitsOf(fromSavings), (QStringList{"- 7", "Food 150"}));
    // Each link must lead to a split of the other summary and from there back to the same split,
    // or the merged transfer would be tied together on one side only.
    for (const ZVAbstractTransactionSplit* split : fromCurrent->splits()) {
        ASSERT_TRUE(split->linkedSplit());
        EXPECT_EQ(split->linkedSplit()->transaction(), fromSavings);
        EXPECT_EQ(split->linkedSplit()->linkedSplit(), split);
    }
    EXPECT_EQ(live(current).size(), 1);
    EXPECT_EQ(live(savings).size(), 1);
}

} // namespace
