#include "budgets/ZVBudgetsSupport.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

#include <atomic>
#include <mutex>

namespace ZVBudgetsSupport {

QBDecimal converted(const QBDecimal& value, const ZVCurrency* source, const ZVCurrency* target)
{
    if (source == target || !source || !target)
        return value;
    const QBDecimal quotient = ZVAmountArithmetic::rateQuotient(source->changeRate(), target->changeRate());
    if (quotient.isNaN())
        return value;
    return ZVAmountArithmetic::multiply(value, quotient, target);
}

QBDecimal Converter::operator()(const QBDecimal& value, const ZVCurrency* source)
{
    if (source == target_ || !source || !target_)
        return value;
    if (!sourceKnown_ || source != source_) {
        quotient_ = ZVAmountArithmetic::rateQuotient(source->changeRate(), target_->changeRate());
        source_ = source;
        sourceKnown_ = true;
    }
    if (quotient_.isNaN())
        return value;
    return ZVAmountArithmetic::multiply(value, quotient_, target_);
}

// The lines of a transaction: its class, its account (beside its date), the
// summed-or-proportional flag (after its comment), its split list and the
// real transaction's status and budget period (its first members).
void prefetchTransaction(const ZVAbstractTransaction* transaction)
{
    if (!transaction)
        return;
    const char* start = reinterpret_cast<const char*>(transaction);
    __builtin_prefetch(start);
    __builtin_prefetch(&transaction->date());
    __builtin_prefetch(reinterpret_cast<const char*>(&transaction->comment()) + sizeof(QString));
    __builtin_prefetch(&transaction->splits());
    __builtin_prefetch(start + sizeof(ZVAbstractTransaction) + 2 * sizeof(void*));
}

// The lines of a split: its class, its transaction and amount, its category
// and flags (after its comment) and a real split's budget period (after the
// base class's members).
void prefetchSplit(const ZVAbstractTransactionSplit* split)
{
    if (!split)
        return;
    const char* start = reinterpret_cast<const char*>(split);
    __builtin_prefetch(start);
    __builtin_prefetch(&split->rawAmount());
    __builtin_prefetch(reinterpret_cast<const char*>(&split->comment()) + 2 * sizeof(QString));
    __builtin_prefetch(start + sizeof(ZVAbstractTransactionSplit) + 2 * sizeof(QString));
}

// Read on every balance invalidation and remaining balance: through
// QSettings that cost more than the sums themselves, so the value is kept
// and refreshed by the defaults' own change notice.
bool propagatesBalances()
{
    static std::atomic<bool> on = false;
    static std::once_flag observing;
    std::call_once(observing, [] {
        QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        if (!defaults)
            return;
        const QString& key = ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey;
        defaults->addObserver(key, [defaults, &key](const QVariant&) { on = defaults->boolForKey(key); });
        on = defaults->boolForKey(key);
    });
    return on;
}

} // namespace ZVBudgetsSupport
