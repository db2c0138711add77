/*
 * Gives a rule action a transaction status to set. updateObject makes sure parameter2 holds a
 * status, the pop-up offers the others, and setValue puts the given one on the transaction.
 * statusOf decides for both the repair and the writing what counts as a status, and values travel
 * as const QBConstant* inside a QVariant.
 */
#include "library/ZVTransactionStatusActionTemplate.h"

#include "library/ZVTemplateWidgets.h"
#include "rules/QBAction.h"
#include "rules/QBConstantParameter.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

QB_DEFINE_RUNTIME_CLASS(ZVTransactionStatusActionTemplate, QBListActionTemplate,
                        [](QBClassBuilder<ZVTransactionStatusActionTemplate>&) {})

namespace {

const ZVTransactionStatus* statusOf(const QVariant& value)
{
    // The metatype must match exactly: a QVariant holding a const ZVTransactionStatus* would give
    // null here.
    if (value.metaType() != QMetaType::fromType<const QBConstant*>())
        return nullptr;
    return dynamic_cast<const ZVTransactionStatus*>(value.value<const QBConstant*>());
}

QVariantList statusConstants()
{
    QVariantList constants;
    // The loop variable's type fixes the metatype of each QVariant, the one statusOf looks for.
    for (const QBConstant* status : ZVTransactionStatus::sharedManager().constants())
        constants.append(QVariant::fromValue(status));
    return constants;
}

} // namespace

void ZVTransactionStatusActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBListActionTemplate::updateObject(object);
    auto* action = dynamic_cast<QBAction*>(object);
    auto* parameter = action ? dynamic_cast<QBConstantParameter*>(action->parameter2()) : nullptr;
    if (parameter && !statusOf(parameter->value()))
        parameter->setConstant(ZVTransactionStatus::createdStatus());
}

QBTemplateWidgetPointer ZVTransactionStatusActionTemplate::createWidgetForObject(QBAction* action) const
{
    ZVTemplateWidgets::PopUp popUp;
    popUp.titleKeyPath = QStringLiteral("description");
    popUp.imageKeyPath = QStringLiteral("icon");
    return ZVTemplateWidgets::constantsPopUp(statusConstants(), popUp,
                                             [action] { return action ? action->parameter2() : nullptr; });
}

void ZVTransactionStatusActionTemplate::setValue(const QVariant& value, QBRuntimeObject* object) const
{
    auto* transaction = dynamic_cast<ZVTransaction*>(object);
    // A value that is no status, or an object that is no transaction, changes nothing.
    if (const ZVTransactionStatus* status = statusOf(value); transaction && status)
        transaction->setStatus(status);
}
