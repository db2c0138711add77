#include "library/ZVTransactionStatusConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVTransactionStatusConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVTransactionStatusConditionTemplate>&) {})
