/*
 * Registers the security condition template under its list base, adding no properties.
 */
#include "library/ZVSecurityConditionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVSecurityConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVSecurityConditionTemplate>&) {})
