/*
 * Checks the wording, colours, tool tips and spacing of the two badges in a budget's row. The
 * tests build a budget with items, hand it to a cell through setObjectValue() and read the badges
 * back. Expected texts come from text(), which fills the localized wording with a formatted
 * amount, so they follow the language in use. Where a test changes data that balances were
 * computed from, it invalidates them before setting the object again.
 */
#include "budgets/tests/ZVBudgetComputationsTestSupport.h"

#include "budgets/screens/ZVBudgetCell.h"
#include "controls/QBBadgeView.h"
#include "controls/QBColorExtensions.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"

#include <gtest/gtest.h>

namespace {

// The widths stand for three layouts: badges with words, amounts alone, and the spending badge
// alone.
constexpr int WideCell = 640;
constexpr int NarrowCell = 200;
constexpr int NarrowestCell = 170;

// "Now" is 15 June 2026; a monthly food budget of 100 and a salary of 1000.
class ZVBudgetCellBadgesTest : public ZVBudgetComputationsTest {
protected:
    void SetUp() override
    {
        ZVBudgetComputationsTest::SetUp();
        salary = addCategory(QStringLiteral("Salary"));
        budget = addBudget(QStringLiteral("Home"), {account});
    }
    // Ties the split to the item's June period, the one that holds "now", so that it counts
    // against the current plan. The amount keeps its sign: negative for spending, positive for
    // earnings.
    void spend(ZVBudgetItem* item, const QString& amount, ZVCategory* category)
    {
        ZVTransactionSplit* split = book(day(2026, 6, 3), amount, category);
        split->setBudgetItemPeriod(periodOf(item, day(2026, 6, 1)));
    }
    // The amount is given without a sign and formatted in euro, as in "30" for 130 spent of a
    // planned 100.
    QString text(const char* key, const char* amount) const
    {
        return ZVModelSupport::fillFormat(QBLocalizedString(QString::fromLatin1(key)),
                                          {QBCurrencyFormatter::formatValue(decimal(QString::fromLatin1(amount)), euro)});
    }

    ZVCategory* salary = nullptr;
    ZVBudget* budget = nullptr;
};

TEST_F(ZVBudgetCellBadgesTest, WordingAmountAndColourByHowTheBudgetStands)
{
    struct Case {
        const char* spent;
        const char* earned;
        const char* expenseKey;
        const char* expenseAmount;
        bool expenseDebit;
        const char* incomeKey;
        const char* incomeAmount;
        bool incomeDebit;
    };
    // In the first row the unspent 100 is "Credit", but the 1000 still to earn is "Debit". In the
    // second, 130 spent of 100 is 30 over and 1200 earned of 1000 is 200 extra, so the colours
    // swap.
    const Case cases[] = {
        {"0", "0", "BudgetRemainingToSpend", "100", false, "BudgetRemainingToEarn", "1000", true},
        {"-130", "1200", "BudgetOverspent", "30", true, "BudgetEarnedInExtra", "200", false},
        // Exactly on plan is "Credit" on both.
        {"-100", "1000", "BudgetRemainingToSpend", "0", false, "BudgetRemainingToEarn", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spent) + "/" + c.earned);
        // A budget for each case keeps its periods, and the splits tied to them, apart from those
        // of the other cases.
        ZVBudget* node = addBudget(QStringLiteral("Case"), {account});
        ZVBudgetItem* food_ = addItem(node, food, QStringLiteral("-100"));
        ZVBudgetItem* pay = addItem(node, salary, QStringLiteral("1000"));
        // "0" books no split at all, rather than a split of zero.
        if (QByteArray(c.spent) != "0")
            spend(food_, QString::fromLatin1(c.spent), food);
        if (QByteArray(c.earned) != "0")
            spend(pay, QString::fromLatin1(c.earned), salary);
        // Makes the cell read balances that include the splits just booked.
        node->invalidateBalances();
        ZVBudgetCell cell;
        cell.resize(WideCell, cell.height());
        cell.setObjectValue(node);
        EXPECT_EQ(cell.expenseView()->text(), text(c.expenseKey, c.expenseAmount));
        EXPECT_EQ(cell.incomeView()->text(), text(c.incomeKey, c.incomeAmount));
        // In a narrow sidebar the amounts alone leave the name its room; the words go to the tool tips.
        cell.resize(NarrowCell, cell.height());
        cell.setObjectValue(node); // a hidden cell hears its resize only once shown
        EXPECT_TRUE(cell.expenseView()->toolTip().startsWith(text(c.expenseKey, c.expenseAmount)));
        // The wording puts spaces between its words, so a text without one is taken to be the
        // amount alone.
        EXPECT_FALSE(cell.expenseView()->text().contains(u' '));
        // Narrower still, the spending badge alone: the name keeps its room.
        cell.resize(NarrowestCell, cell.height());
        cell.setObjectValue(node);
        EXPECT_TRUE(cell.incomeView()->isHidden());
        // With the income badge hidden, its words move to a second line of the spending badge's
        // tool tip.
        EXPECT_EQ(cell.expenseView()->toolTip(),
                  text(c.expenseKey, c.expenseAmount) + QLatin1Char('\n') + text(c.incomeKey, c.incomeAmount));
        EXPECT_GE(cell.textField()->width(), 40);
        // Widening again must bring back both the words and the hidden badge, so a narrow layout
        // leaves nothing behind.
        cell.resize(WideCell, cell.height());
        cell.setObjectValue(node);
        EXPECT_EQ(cell.incomeView()->text(), text(c.incomeKey, c.incomeAmount));
        EXPECT_FALSE(cell.incomeView()->isHidden());
        EXPECT_EQ(cell.expenseView()->badgeColor(),
                  QB::libraryColorNamed(c.expenseDebit ? QStringLiteral("Debit") : QStringLiteral("Credit"), &cell));
        EXPECT_EQ(cell.incomeView()->badgeColor(),
                  QB::libraryColorNamed(c.incomeDebit ? QStringLiteral("Debit") : QStringLiteral("Credit"), &cell));
        EXPECT_EQ(cell.badgesSpacing(), 2);
    }
}

// No items or nothing started: no badges and no gap; an ended
// budget shows its closing words only while balances carry over.
TEST_F(ZVBudgetCellBadgesTest, NoBadgesBeforeStartOrOnceEnded)
{
    ZVBudgetCell cell;
    cell.resize(WideCell, cell.height());
    cell.setObjectValue(budget);
    EXPECT_TRUE(cell.expenseView()->text().isEmpty());
    EXPECT_EQ(cell.badgesSpacing(), 0);

    // The item starts in September, after the June "now", so the budget has an item but no period
    // under way.
    addItem(budget, food, QStringLiteral("-100"), day(2026, 9, 1));
    cell.setObjectValue(budget);
    EXPECT_TRUE(cell.expenseView()->text().isEmpty());

    ZVBudget* past = addBudget(QStringLiteral("Past"), {account});
    ZVBudgetItem* old = addItem(past, food, QStringLiteral("-100"), day(2026, 1, 1));
    // The plan ran from January to March and is over by June. With balances not carried over, both
    // badges stay empty.
    old->setEndDate(day(2026, 3, 31));
    cell.setObjectValue(past);
    EXPECT_TRUE(cell.expenseView()->text().isEmpty());
    EXPECT_TRUE(cell.incomeView()->text().isEmpty());
    setDefault(ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey, true);
    // The cell has already read this budget under the other setting, so its balances are
    // invalidated before it is read again.
    past->invalidateBalances();
    cell.setObjectValue(past);
    // Nothing spent of the ended plan: saved, and the salary never came.
    EXPECT_TRUE(cell.expenseView()->text().endsWith(QBLocalizedString(QStringLiteral("BudgetSaved")).mid(2)))
        << cell.expenseView()->text().toStdString();
    EXPECT_EQ(cell.badgesSpacing(), 2);
}

} // namespace

namespace {

// A budgeted amount changed in the current period reaches the row's badge.
TEST_F(ZVBudgetCellBadgesTest, FollowsACurrentPeriodsNewAmount)
{
    ZVBudgetItem* food_ = addItem(budget, food, QStringLiteral("-100"));
    ZVBudgetCell cell;
    cell.resize(WideCell, 24);
    cell.setObjectValue(budget);
    EXPECT_EQ(cell.expenseView()->text(), text("BudgetRemainingToSpend", "100"));
    // Changes the amount of the June period, not of the item. The object is not set again
    // afterwards, so the cell has to notice by itself; with nothing spent, the amount left goes
    // from 100 to 150.
    periodOf(food_, day(2026, 6, 1))->setAmount(decimal(QStringLiteral("-150")));
    // Gives updates that wait in the event queue their turn before the badge is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(cell.expenseView()->text(), text("BudgetRemainingToSpend", "150"));
}

} // namespace
