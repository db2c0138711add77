/*
 * Sums the displayed balances of a list's budget items in one currency, and picks that currency.
 * The caller passes the currency to compute, which skips items it cannot total, converts the
 * amounts of the others from their budget's currency and gathers their periods. The two functions
 * keep no state between calls.
 */
#include "ZVBudgetAllPeriodsTotals.h"

#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetsSupport.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVAmountArithmetic.h"

namespace {

// The same currency, or none on either side, needs no rate and passes. Otherwise both rates must
// be numbers other than zero.
bool convertible(const ZVCurrency* source, const ZVCurrency* target)
{
    if (source == target || !source || !target)
        return true;
    const QBDecimal from = source->changeRate();
    const QBDecimal to = target->changeRate();
    return !from.isNaN() && !to.isNaN() && !from.isZero() && !to.isZero();
}

} // namespace

ZVBudgetAllPeriodsTotals ZVBudgetAllPeriodsTotals::compute(const QList<ZVBudgetItem*>& items, const ZVCurrency* currency)
{
    ZVBudgetAllPeriodsTotals totals;
    for (ZVBudgetItem* item : items) {
        if (!item || item->isDeleted())
            continue;
        const QBDecimal balance = item->displayedBalance();
        const QBDecimal planned = item->displayedPlannedBalance();
        const QBDecimal budgeted = item->displayedBudgetedBalance();
        // One NaN drops the whole item, so the three sums cover the same items. It is not counted
        // as unconverted, which is kept for missing rates.
        if (balance.isNaN() || planned.isNaN() || budgeted.isNaN())
            continue;
        const ZVCurrency* source = item->budget() ? item->budget()->currency() : nullptr;
        if (!convertible(source, currency)) {
            ++totals.unconverted;
            continue;
        }
        totals.displayedPeriods += item->displayedPeriods();
        // Converts first, then adds in the total's currency.
        auto add = [&](QBDecimal& total, const QBDecimal& value) {
            total = ZVAmountArithmetic::add(total, ZVBudgetsSupport::converted(value, source, currency), currency);
        };
        add(totals.balance, balance);
        add(totals.plannedBalance, planned);
        add(totals.budgetedBalance, budgeted);
    }
    return totals;
}

// Budgets in euros only give the euro; one in euros and one in dollars give the library's first
// currency. Without a library, the first currency found is returned, which may be null.
ZVCurrency* ZVBudgetAllPeriodsTotals::totalsCurrency(const QList<ZVBudgetItem*>& items)
{
    ZVCurrency* shared = nullptr;
    bool mixed = false;
    for (const ZVBudgetItem* item : items) {
        ZVCurrency* currency = item && item->budget() ? item->budget()->currency() : nullptr;
        if (shared && currency != shared)
            mixed = true;
        if (!shared)
            shared = currency;
    }
    if (shared && !mixed)
        return shared;
    const ZVLibrary* library = items.isEmpty() || !items.first() ? nullptr
                                                                 : ZVLibrary::libraryOf(items.first()->databaseManager());
    return library ? library->firstCurrency() : shared;
}
