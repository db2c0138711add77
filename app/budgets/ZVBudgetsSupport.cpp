#include "budgets/ZVBudgetsSupport.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAmountArithmetic.h"

namespace ZVBudgetsSupport {

QBDecimal converted(const QBDecimal& value, const ZVCurrency* source, const ZVCurrency* target)
{
    if (source == target || !source || !target)
        return value;
    const QBDecimal from = source->changeRate();
    const QBDecimal to = target->changeRate();
    if (from.isNaN() || to.isNaN() || to.isZero())
        return value;
    return ZVAmountArithmetic::multiply(value, ZVAmountArithmetic::plainQuotient(from, to), target);
}

bool propagatesBalances()
{
    const QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    return defaults && defaults->boolForKey(ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey);
}

} // namespace ZVBudgetsSupport
