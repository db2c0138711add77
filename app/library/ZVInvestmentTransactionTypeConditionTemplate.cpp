#include "library/ZVInvestmentTransactionTypeConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVInvestmentTransactionTypeConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVInvestmentTransactionTypeConditionTemplate>&) {})
