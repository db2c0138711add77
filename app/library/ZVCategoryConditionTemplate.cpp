#include "library/ZVCategoryConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVCategoryConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVCategoryConditionTemplate>&) {})
