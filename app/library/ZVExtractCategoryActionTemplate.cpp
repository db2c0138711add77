#include "library/ZVExtractCategoryActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVExtractCategoryActionTemplate, QBActionTemplate, [](QBClassBuilder<ZVExtractCategoryActionTemplate>&) {})
