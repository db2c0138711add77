/*
 * Specializes the simple action for texts: the operand is a string parameter, and a context
 * variable's text is used unchanged because it needs no parsing.
 */
#include "rules/QBStringActionTemplate.h"

#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBStringActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBStringActionTemplate>&) {})

const QBClass* QBStringActionTemplate::parameterClass() const
{
    return &QBStringParameter::staticClass();
}

QVariant QBStringActionTemplate::objectFromString(const QString& text) const
{
    return text;
}
