/*
 * Supplies the comparison template with the operators and the operand class for text conditions.
 */
#include "rules/QBStringConditionTemplate.h"

#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBStringConditionTemplate, QBComparisonConditionTemplate,
                        [](QBClassBuilder<QBStringConditionTemplate>&) {})

QStringList QBStringConditionTemplate::operators() const
{
    // In predicate formats [cd] ignores case and diacritics; "=" and "!=" carry no such modifier
    // here.
    return {QStringLiteral("="),
            QStringLiteral("!="),
            QStringLiteral("CONTAINS[cd]"),
            QStringLiteral("BEGINSWITH[cd]"),
            QStringLiteral("ENDSWITH[cd]"),
            QStringLiteral("MATCHES[cd]")};
}

const QBClass* QBStringConditionTemplate::parameterClass() const
{
    return &QBStringParameter::staticClass();
}
