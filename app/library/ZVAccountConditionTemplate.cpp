#include "library/ZVAccountConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVAccountConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVAccountConditionTemplate>&) {})
