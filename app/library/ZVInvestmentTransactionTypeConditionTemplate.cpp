/*
 * Limits a list condition to investment transaction types: updateObject drops a constant of
 * another kind, and createWidgetForObject offers the shared manager's constants in a pop-up.
 */
#include "library/ZVInvestmentTransactionTypeConditionTemplate.h"

#include "transactions/ZVInvestmentTransactionType.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBConstantParameter.h"

QB_DEFINE_RUNTIME_CLASS(ZVInvestmentTransactionTypeConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVInvestmentTransactionTypeConditionTemplate>&) {})

namespace {

// The variant must hold exactly a const QBConstant pointer before the cast is tried; a null
// pointer fails the cast and counts as another kind.
bool isOfKind(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<const QBConstant*>()
           && dynamic_cast<const ZVInvestmentTransactionType*>(value.value<const QBConstant*>());
}

} // namespace

void ZVInvestmentTransactionTypeConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBListConditionTemplate::updateObject(object);
    auto* condition = dynamic_cast<QBComparisonCondition*>(object);
    auto* parameter = condition ? dynamic_cast<QBConstantParameter*>(condition->parameter()) : nullptr;
    // An empty parameter is left alone, so setConstant is called only when there is a wrong
    // constant to remove.
    if (parameter && parameter->constant() && !isOfKind(parameter->value()))
        parameter->setConstant(nullptr);
}

QBTemplateWidgetPointer ZVInvestmentTransactionTypeConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    QVariantList constants;
    for (const QBConstant* constant : ZVInvestmentTransactionType::sharedManager().constants())
        constants.append(QVariant::fromValue(constant));
    ZVTemplateWidgets::PopUp popUp;
    popUp.titleKeyPath = QStringLiteral("description");
    popUp.emptyTitleKey = QString();
    // The parameter is looked up at each call, so the pop-up follows a condition whose parameter
    // was replaced.
    return ZVTemplateWidgets::constantsPopUp(constants, popUp,
                                             [condition] { return condition ? condition->parameter() : nullptr; });
}
