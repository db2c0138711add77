#include "library/ZVColorActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVColorActionTemplate, QBColorActionTemplate, [](QBClassBuilder<ZVColorActionTemplate>&) {})
