/*
 * Lets a rule move a transaction to the account referenced by parameter2. The same parameter backs
 * the pop-up, the widget's selection and applyAction, the last two reading it through
 * targetAccount. Subclasses narrow the choice through accountFilter.
 */
#include "library/ZVAccountActionTemplate.h"

#include "accounts/ZVAbstractAccount.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBAction.h"
#include "rules/QBReferenceParameter.h"
#include "transactions/ZVTransaction.h"

QB_DEFINE_RUNTIME_CLASS(ZVAccountActionTemplate, QBListActionTemplate, [](QBClassBuilder<ZVAccountActionTemplate>&) {})

const QBClass* ZVAccountActionTemplate::parameterClass() const
{
    return &QBReferenceParameter::staticClass();
}

void ZVAccountActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBListActionTemplate::updateObject(object);
    if (auto* action = dynamic_cast<QBAction*>(object))
        ZVTemplateWidgets::clearUnlessKindOf<ZVAbstractAccount>(action->parameter2());
}

QBTemplateWidgetPointer ZVAccountActionTemplate::createWidgetForObject(QBAction* action) const
{
    ZVTemplateWidgets::PopUp popUp = ZVTemplateWidgets::accountsPopUp();
    popUp.filter = accountFilter();
    // The lambda asks the action for parameter2 at each call, so a parameter replaced later is
    // still found. It holds a bare pointer, so the action must outlive its use.
    return ZVTemplateWidgets::libraryPopUp(action ? action->databaseManager() : nullptr, popUp,
                                           [action] { return action ? action->parameter2() : nullptr; });
}

void ZVAccountActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    ZVTemplateWidgets::selectValue(widget, qbWrap(targetAccount(action)));
}

ZVAbstractAccount* ZVAccountActionTemplate::targetAccount(const QBAction* action)
{
    return action ? ZVTemplateWidgets::referencedObject<ZVAbstractAccount>(action->parameter2()) : nullptr;
}

void ZVAccountActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext&) const
{
    ZVAbstractAccount* target = targetAccount(action);
    auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object);
    if (!target || !transaction || transaction->account() == target)
        return;
    // A ZVTransaction moves through the accounts themselves, leaving the old one before it joins
    // the new. With no account yet, only the adding happens.
    if (auto* booked = dynamic_cast<ZVTransaction*>(transaction)) {
        if (ZVAbstractAccount* source = booked->account())
            source->removeTransactions({booked});
        target->addTransactions({booked});
    } else {
        transaction->setAccount(target);
    }
}
