/*
 * Lets a condition compare with a decimal number, taking the shared ordering operators and a
 * number parameter in place of the string template's own.
 */
#include "rules/QBNumberConditionTemplate.h"

#include "rules/QBNumberParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBNumberConditionTemplate, QBStringConditionTemplate, [](QBClassBuilder<QBNumberConditionTemplate>&) {})

QStringList QBNumberConditionTemplate::operators() const
{
    return orderingOperators();
}

const QBClass* QBNumberConditionTemplate::parameterClass() const
{
    return &QBNumberParameter::staticClass();
}
