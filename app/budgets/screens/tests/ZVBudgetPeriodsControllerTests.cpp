#include "budgets/tests/ZVBudgetComputationsTestSupport.h"

#include "budgets/screens/ZVBudgetPeriodCell.h"
#include "budgets/screens/ZVBudgetPeriodsController.h"
#include "foundation/QBCurrencyFormatter.h"

#include <gtest/gtest.h>

namespace {

// The fixture's scoped clock puts "now" back after each test.
class ZVBudgetPeriodsControllerTest : public ZVBudgetComputationsTest {
protected:
    static QDateTime shownStart(const ZVBudgetItem* item)
    {
        return item->displayedPeriods().isEmpty() ? QDateTime() : item->displayedPeriods().first()->startDate();
    }
};

// The lists show each item's period of the default date, which follows today
// across midnight until the user sets it; an emptied date is today again.
TEST_F(ZVBudgetPeriodsControllerTest, DefaultDateFollowsTodayUnlessChosen)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* food_ = addItem(budget, food, QStringLiteral("-100"));
    ZVBudgetItem* pay = addItem(budget, nullptr, QStringLiteral("900"));
    ZVBudgetPeriodsController screen;
    screen.setDatabaseManager(manager.get());
    screen.view();
    screen.setBudgets({budget});
    EXPECT_EQ(screen.expenseItems(), QList<ZVBudgetItem*>{food_});
    EXPECT_EQ(screen.incomeItems(), QList<ZVBudgetItem*>{pay});
    EXPECT_EQ(shownStart(food_), day(2026, 6, 1));
    EXPECT_TRUE(screen.expenseTotalsText().contains(QBCurrencyFormatter::formatValue(decimal(QStringLiteral("100")), euro)))
        << screen.expenseTotalsText().toStdString();

    QBClock::setFixedNow(day(2026, 7, 2));
    screen.dayDidChange();
    EXPECT_EQ(shownStart(food_), day(2026, 7, 1));
    EXPECT_EQ(shownStart(pay), day(2026, 7, 1));

    screen.setDefaultDate(day(2026, 5, 10));
    QBClock::setFixedNow(day(2026, 8, 3));
    screen.dayDidChange();
    EXPECT_EQ(shownStart(food_), day(2026, 5, 1));

    screen.setDefaultDate(QDateTime());
    EXPECT_EQ(shownStart(food_), day(2026, 8, 1));
    // No budgets: empty lists.
    screen.setBudgets({});
    EXPECT_TRUE(screen.expenseCells().isEmpty());
    EXPECT_TRUE(screen.incomeCells().isEmpty());
}

} // namespace
