#include "budgets/tests/ZVBudgetComputationsTestSupport.h"

#include "budgets/screens/ZVBudgetAllPeriodsTotals.h"

#include <gtest/gtest.h>

namespace {

class ZVBudgetAllPeriodsTotalsTest : public ZVBudgetComputationsTest {
protected:
    // A June expense item of the amount in a budget of that currency.
    ZVBudgetItem* shownItem(ZVCurrency* currency, const QString& amount)
    {
        ZVBudget* budget = addBudget(QStringLiteral("Budget"), {account});
        budget->setCurrency(currency);
        ZVBudgetItem* item = addItem(budget, food, amount);
        item->setDisplayedPeriods({periodOf(item, day(2026, 6, 1))});
        return item;
    }
};

// Other currencies are converted by their rate over the total's; an amount
// that no rate converts is left out and counted, never added as it stands.
TEST_F(ZVBudgetAllPeriodsTotalsTest, ConvertedIntoOneCurrencyAndZeroRatesLeftOut)
{
    euro->setChangeRate(decimal(QStringLiteral("1")));
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("0.5"));
    ZVCurrency* broken = addCurrency(QStringLiteral("XXX"), QStringLiteral("0"));
    ZVBudgetItem* inEuro = shownItem(euro, QStringLiteral("-100"));
    ZVBudgetItem* inDollar = shownItem(dollar, QStringLiteral("-40"));
    ZVBudgetItem* inBroken = shownItem(broken, QStringLiteral("-1000"));

    struct Case {
        QList<ZVBudgetItem*> items;
        ZVCurrency* currency;
        const char* budgeted;
        int unconverted;
        qsizetype periods;
    };
    const Case cases[] = {
        {{inEuro, inDollar}, euro, "-120", 0, 2},
        {{inEuro, inDollar, inBroken}, euro, "-120", 1, 2},
        // A total currency of zero rate converts nothing but its own.
        {{inEuro, inBroken}, broken, "-1000", 1, 1},
        {{}, euro, "0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budgeted);
        const ZVBudgetAllPeriodsTotals totals = ZVBudgetAllPeriodsTotals::compute(c.items, c.currency);
        EXPECT_EQ(totals.budgetedBalance, decimal(QString::fromLatin1(c.budgeted)));
        EXPECT_EQ(totals.unconverted, c.unconverted);
        EXPECT_EQ(totals.displayedPeriods.size(), c.periods);
    }
    EXPECT_EQ(ZVBudgetAllPeriodsTotals::totalsCurrency({inEuro, inDollar}), library->firstCurrency());
    EXPECT_EQ(ZVBudgetAllPeriodsTotals::totalsCurrency({inDollar}), dollar);
}

} // namespace
