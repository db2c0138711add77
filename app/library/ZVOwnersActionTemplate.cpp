#include "library/ZVOwnersActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVOwnersActionTemplate, QBActionTemplate, [](QBClassBuilder<ZVOwnersActionTemplate>&) {})
