#include "library/ZVCategoryActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVCategoryActionTemplate, QBListActionTemplate, [](QBClassBuilder<ZVCategoryActionTemplate>&) {})
