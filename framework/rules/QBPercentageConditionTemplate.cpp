/*
 * Registers the percentage condition template under the number condition template, with nothing
 * added to the class description.
 */
#include "rules/QBPercentageConditionTemplate.h"

#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBPercentageConditionTemplate, QBNumberConditionTemplate,
                        [](QBClassBuilder<QBPercentageConditionTemplate>&) {})
