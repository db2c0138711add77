/*
 * Prepares the status a rule condition compares with. updateObject puts the Created status into a
 * constant parameter that holds no status, and the pop-up offers the shared manager's constants in
 * its place. Both reach the value through the condition's parameter.
 */
#include "library/ZVTransactionStatusConditionTemplate.h"

#include "transactions/ZVTransactionStatus.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBConstantParameter.h"

QB_DEFINE_RUNTIME_CLASS(ZVTransactionStatusConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVTransactionStatusConditionTemplate>&) {})

namespace {

bool isOfKind(const QVariant& value)
{
    // The metatype is tested before the value is read out; a null pointer of the right type then
    // fails the cast.
    return value.metaType() == QMetaType::fromType<const QBConstant*>()
           && dynamic_cast<const ZVTransactionStatus*>(value.value<const QBConstant*>());
}

} // namespace

void ZVTransactionStatusConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBListConditionTemplate::updateObject(object);
    auto* condition = dynamic_cast<QBComparisonCondition*>(object);
    auto* parameter = condition ? dynamic_cast<QBConstantParameter*>(condition->parameter()) : nullptr;
    if (parameter && !isOfKind(parameter->value()))
        parameter->setConstant(ZVTransactionStatus::createdStatus());
}

QBTemplateWidgetPointer ZVTransactionStatusConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    QVariantList constants;
    for (const QBConstant* constant : ZVTransactionStatus::sharedManager().constants())
        constants.append(QVariant::fromValue(constant));
    ZVTemplateWidgets::PopUp popUp;
    popUp.titleKeyPath = QStringLiteral("description");
    popUp.imageKeyPath = QStringLiteral("icon");
    // The lambda keeps the raw condition pointer and asks for the parameter at each call, so the
    // condition must outlive its use.
    return ZVTemplateWidgets::constantsPopUp(constants, popUp,
                                             [condition] { return condition ? condition->parameter() : nullptr; });
}
