/*
 * Gives an action a decimal number as its second parameter and parses typed text into one.
 */
#include "rules/QBNumberActionTemplate.h"

#include "platform/QBDecimal.h"
#include "foundation/QBNumberFormatter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBNumberActionTemplate, QBStringActionTemplate, [](QBClassBuilder<QBNumberActionTemplate>&) {})

const QBClass* QBNumberActionTemplate::parameterClass() const
{
    return &QBNumberParameter::staticClass();
}

QVariant QBNumberActionTemplate::objectFromString(const QString& text) const
{
    std::optional<QBDecimal> number;
    // The formatter can succeed and still leave no number, so both are checked; either case gives
    // an invalid variant instead of zero.
    if (!QBNumberFormatter().getObjectValue(&number, text) || !number)
        return {};
    return QVariant::fromValue(*number);
}
