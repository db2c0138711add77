#include "library/ZVAccountActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVAccountActionTemplate, QBListActionTemplate, [](QBClassBuilder<ZVAccountActionTemplate>&) {})
