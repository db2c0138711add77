#include "library/ZVAmountActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVAmountActionTemplate, QBNumberActionTemplate, [](QBClassBuilder<ZVAmountActionTemplate>&) {})
