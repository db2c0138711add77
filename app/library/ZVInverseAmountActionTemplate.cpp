#include "library/ZVInverseAmountActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVInverseAmountActionTemplate, QBKeyPathActionTemplate, [](QBClassBuilder<ZVInverseAmountActionTemplate>&) {})
