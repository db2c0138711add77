/*
 * Exercises the average balance functions, which take a list of transactions, the key path of a
 * date and a target currency, and may return no value. The clock is a fixture member, so it is
 * fixed before SetUp() runs and past months and years count from a known day. Rows are built by
 * add(), which puts them in an account and in the list the tests pass on.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "transactions/ZVAbstractTransactionAdditions.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using namespace ZVAbstractTransactionAdditions;

class ZVAverageBalanceTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR", "1");
        account = addAccount("Current");
        account->setCurrency(euro);
    }

    ZVTransaction* add(ZVAccount* into, int year, int month, const char* amount)
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        into->addTransactions({row});
        row->setDate(QB::dateWithYear(year, month, 15));
        row->addSplit()->setAmount(decimal(amount));
        rows.append(row);
        return row;
    }
    ZVTransaction* add(int year, int month, const char* amount) { return add(account, year, month, amount); }

    // Today is 2026-12-27.
    QBScopedClock clock{QDateTime(QDate(2026, 12, 27), QTime(10, 0), Qt::UTC)};
    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
    QList<ZVTransaction*> rows;
};

TEST_F(ZVAverageBalanceTest, TheSameMonthOfPastYearsCountsOnlyYearsAfterTheEarliestTransaction)
{
    for (int year = 2021; year <= 2026; ++year)
        add(year, 3, year == 2025 ? "-100" : "-10");
    add(2025, 4, "-1000");
    // The -100 of 2025 and a single -10 average to -55. The April row must stay out, since its
    // -1000 would swamp the result.
    EXPECT_EQ(averageBalanceOfLastYears(rows, 2, 3, "date", euro), decimal("-55"));

    // Eighteen months of history: only last year's month, when it started after the earliest row.
    rows.clear();
    add(2025, 6, "-5");
    add(2025, 7, "-20");
    EXPECT_EQ(averageBalanceOfLastYears(rows, 2, 7, "date", euro), decimal("-20"));
    // May 2025 began before the first row of 15 June 2025, so no year qualifies and the result is
    // empty, not zero.
    EXPECT_FALSE(averageBalanceOfLastYears(rows, 2, 5, "date", euro));
}

TEST_F(ZVAverageBalanceTest, TheLastMonthsAverageTheWholeMonthsBeforeTheCurrentOne)
{
    for (int month = 3; month <= 12; ++month)
        add(2026, month, month == 12 ? "-999" : "-30");
    add(2026, 9, "-30");
    // September holds two rows, so the three months give (-60 - 30 - 30) / 3 = -40. December is
    // still running and its -999 is left out.
    EXPECT_EQ(averageBalanceOfLastMonths(rows, 3, "valueDate", euro), decimal("-40"));
    EXPECT_FALSE(averageBalanceOfLastMonths({}, 3, "date", euro));
    EXPECT_FALSE(averageBalanceOfLastMonths(rows, 3, "name", euro));
}

TEST_F(ZVAverageBalanceTest, CanceledRowsAndIgnoredSplitsDoNotCount)
{
    ZVTransaction* row = add(2026, 11, "130.00");
    ZVAbstractTransactionSplit* flagged = row->addSplit();
    flagged->setAmount(decimal("-30.00"));
    flagged->setIgnoredInAverageBalance(true);
    add(2026, 11, "-500")->setStatus(ZVTransactionStatus::canceledStatus());
    // Adds nothing to the sum but dates the history back to before the start of November.
    add(2026, 10, "0");
    EXPECT_EQ(averageBalanceValue(row, euro), decimal("130.00"));
    EXPECT_EQ(averageBalanceOfLastMonths(rows, 1, "date", euro), decimal("130.00"));
}

TEST_F(ZVAverageBalanceTest, OtherCurrenciesConvertAfterRoundingInTheirOwn)
{
    ZVCurrency* yen = addCurrency("JPY", "0.00620155");
    yen->setFractionDigits(0);
    ZVCurrency* dollar = addCurrency("USD", "0.9");
    ZVAccount* abroad = addAccount("Abroad");
    abroad->setCurrency(dollar);
    ZVTransaction* inEuro = add(2026, 11, "12.34");
    // 12.34 EUR in yen: converted from 12.34, not from 12.
    EXPECT_EQ(averageBalanceValue(inEuro, yen), decimal("1990"));
    EXPECT_EQ(averageBalanceValue(add(abroad, 2026, 11, "100"), euro), decimal("90.00"));
    // Without a usable rate the amount passes through unconverted: 100 stays 100, where a rate of
    // 0.9 gave 90.00.
    dollar->setChangeRate(QBDecimal::notANumber());
    EXPECT_EQ(averageBalanceValue(rows.last(), euro), decimal("100"));
}

} // namespace
