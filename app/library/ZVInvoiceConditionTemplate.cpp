/*
 * Registers the invoice condition template as a runtime class, adding nothing.
 */
#include "library/ZVInvoiceConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVInvoiceConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVInvoiceConditionTemplate>&) {})
