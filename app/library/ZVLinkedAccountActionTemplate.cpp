#include "library/ZVLinkedAccountActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVLinkedAccountActionTemplate, QBListActionTemplate, [](QBClassBuilder<ZVLinkedAccountActionTemplate>&) {})
