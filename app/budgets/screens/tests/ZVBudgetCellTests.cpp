#include "budgets/screens/ZVBudgetPeriodCell.h"

#include "platform/QBDecimal.h"

#include <gtest/gtest.h>

namespace {

// The tile's image follows the used share: past 500%, 100% and 0%.
TEST(ZVBudgetPeriodCellTest, ImageByUsedShare)
{
    struct Case {
        const char* balance;
        const char* budgeted;
        const char* expense;
        const char* income;
    };
    const Case cases[] = {
        {"0", "-100", "BudgetExpense0", "BudgetIncome0"},
        {"-50", "-100", "BudgetExpense1", "BudgetIncome1"},
        {"-100", "-100", "BudgetExpense1", "BudgetIncome1"},
        {"-150", "-100", "BudgetExpense2", "BudgetIncome2"},
        {"-600", "-100", "BudgetExpense3", "BudgetIncome3"},
        {"-50", "0", "BudgetExpense0", "BudgetIncome0"},
        {"50", "-100", "BudgetExpense0", "BudgetIncome0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.balance) + "/" + c.budgeted);
        const double share = ZVBudgetPeriodCell::usedShare(QBDecimal::fromString(QString::fromLatin1(c.balance)),
                                                           QBDecimal::fromString(QString::fromLatin1(c.budgeted)));
        EXPECT_EQ(ZVBudgetPeriodCell::imageNameFor(false, share), QString::fromLatin1(c.expense));
        EXPECT_EQ(ZVBudgetPeriodCell::imageNameFor(true, share), QString::fromLatin1(c.income));
    }
    EXPECT_EQ(ZVBudgetPeriodCell::usedShare(QBDecimal::notANumber(), QBDecimal::fromString(u"10")), 0);
}

} // namespace
