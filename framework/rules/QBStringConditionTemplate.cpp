#include "rules/QBStringConditionTemplate.h"

#include "foundation/QBDecimal.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"
#include "store/QBDatabaseObject.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBStringConditionTemplate, QBComparisonConditionTemplate,
                        [](QBClassBuilder<QBStringConditionTemplate>&) {})

QStringList QBStringConditionTemplate::operators() const
{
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
