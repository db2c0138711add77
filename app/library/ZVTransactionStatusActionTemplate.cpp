#include "library/ZVTransactionStatusActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVTransactionStatusActionTemplate, QBListActionTemplate, [](QBClassBuilder<ZVTransactionStatusActionTemplate>&) {})
