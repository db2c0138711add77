/*
 * Replaces the amount at the template's key path with its opposite, so 12.50 becomes -12.50 and a
 * second run restores it; updateObject clears parameters of the action on top of the base class's
 * work.
 */
#include "library/ZVInverseAmountActionTemplate.h"

#include "library/ZVAmountActionTemplate.h"
#include "platform/QBDecimal.h"
#include "rules/QBAction.h"
#include "transactions/ZVAbstractTransaction.h"

QB_DEFINE_RUNTIME_CLASS(ZVInverseAmountActionTemplate, QBKeyPathActionTemplate,
                        [](QBClassBuilder<ZVInverseAmountActionTemplate>&) {})

void ZVInverseAmountActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBKeyPathActionTemplate::updateObject(object);
    if (auto* action = dynamic_cast<QBAction*>(object))
        clearParameters(action, 1, QBAction::parametersCount);
}

void ZVInverseAmountActionTemplate::applyAction(QBAction*, QBRuntimeObject* object, QBRuleContext&) const
{
    auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object);
    if (!transaction)
        return;
    const QVariant value = transaction->valueForKeyPath(keyPath());
    // A key path that gives no QBDecimal, such as one without a value, leaves the transaction as
    // it is instead of writing a zero.
    if (value.metaType() != QMetaType::fromType<QBDecimal>())
        return;
    ZVAmountActionTemplate::setAmountForKeyPath(keyPath(), QVariant::fromValue(value.value<QBDecimal>().oppositeDecimalNumber()),
                                                transaction);
}
