#include "library/ZVColorConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVColorConditionTemplate, QBColorConditionTemplate, [](QBClassBuilder<ZVColorConditionTemplate>&) {})
