#include "library/ZVPeopleArrayConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVPeopleArrayConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVPeopleArrayConditionTemplate>&) {})
