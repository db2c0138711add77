#include "rules/QBPercentageActionTemplate.h"

#include "foundation/QBDateFormatter.h"
#include "foundation/QBDecimal.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "rules/QBAction.h"
#include "rules/QBColorParameter.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRegularExpressionGuard.h"
#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBPercentageActionTemplate, QBNumberActionTemplate, [](QBClassBuilder<QBPercentageActionTemplate>&) {})

QVariant QBPercentageActionTemplate::objectFromString(const QString& text) const
{
    std::optional<QBDecimal> number;
    if (!QBPercentageFormatter().getObjectValue(&number, text) || !number)
        return {};
    return QVariant::fromValue(*number);
}
