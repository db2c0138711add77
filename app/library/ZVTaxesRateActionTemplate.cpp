#include "library/ZVTaxesRateActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVTaxesRateActionTemplate, QBPercentageActionTemplate, [](QBClassBuilder<ZVTaxesRateActionTemplate>&) {})
