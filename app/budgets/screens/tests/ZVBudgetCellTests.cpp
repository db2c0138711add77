#include "budgets/screens/ZVBudgetPeriodCell.h"

#include "budgets/ZVBudgetItem.h"

#include "platform/QBDecimal.h"

#include <QTest>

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

// Counts the double-clicks that reach the widget it watches.
class DoubleClicksSeen : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            ++count;
        return false;
    }
};

// A double-click opens a list elsewhere, which may take the screen away, the cell and its
// parents with it: the cell keeps the event, so it is never handed on to a parent.
TEST(ZVBudgetPeriodCellTest, ADoubleClickIsKeptByTheCell)
{
    QWidget screen;
    auto* cell = new ZVBudgetPeriodCell(&screen);
    DoubleClicksSeen parent;
    screen.installEventFilter(&parent);
    screen.show();
    int heard = 0;
    QObject::connect(cell, &ZVBudgetPeriodCell::doubleClicked, [&] { ++heard; });
    QTest::mouseDClick(cell, Qt::LeftButton);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(parent.count, 0);
}

} // namespace
