/*
 * Turns text typed as a percentage into the decimal operand of a number action.
 */
#include "rules/QBPercentageActionTemplate.h"

#include "platform/QBDecimal.h"
#include "foundation/QBPercentageFormatter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBPercentageActionTemplate, QBNumberActionTemplate, [](QBClassBuilder<QBPercentageActionTemplate>&) {})

QVariant QBPercentageActionTemplate::objectFromString(const QString& text) const
{
    std::optional<QBDecimal> number;
    // Success alone is not enough: dereferencing an empty optional is undefined, so both are
    // tested and failure gives an invalid QVariant.
    if (!QBPercentageFormatter().getObjectValue(&number, text) || !number)
        return {};
    return QVariant::fromValue(*number);
}
