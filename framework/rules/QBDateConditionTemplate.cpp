/*
 * Compares a key path with a date that is either fixed or relative to now. The parameter's type
 * decides which controls follow the operator and type menus, so the key list is worked out from
 * the condition at each call.
 */
#include "rules/QBDateConditionTemplate.h"

#include "rules/QBComparisonCondition.h"
#include "rules/QBDateParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBDateConditionTemplate, QBStringConditionTemplate, [](QBClassBuilder<QBDateConditionTemplate>&) {})

QStringList QBDateConditionTemplate::operators() const
{
    return orderingOperators();
}

const QBClass* QBDateConditionTemplate::parameterClass() const
{
    return &QBDateParameter::staticClass();
}

QStringList QBDateConditionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    const QString dateItem = QStringLiteral("|lib:DateParameter.%1;%2");
    QStringList keys{operatorKey(), QStringLiteral("Button:parameter.type") + qbMenuSource(dateItem, QBDateParameter::types())};
    QBComparisonCondition* condition = comparison(object);
    auto* parameter = condition ? dynamic_cast<QBDateParameter*>(condition->parameter()) : nullptr;
    // Without a date parameter the row falls back to the plain date field. With type
    // "startOfWeek", for example, the list has four keys: operator, type, date operator and
    // duration.
    if (!parameter || parameter->type() == u"value") {
        keys << widgetKey();
    } else {
        keys << QStringLiteral("Button:parameter.operator") + qbMenuSource(dateItem, QBDateParameter::operators())
             << QStringLiteral("DurationField:parameter.duration");
    }
    return keys;
}
