#include "library/ZVBudgetConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVBudgetConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVBudgetConditionTemplate>&) {})
