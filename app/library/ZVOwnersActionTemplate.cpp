/*
 * Gives the splits of a transaction the owner shares kept in the action's parameter1. updateObject
 * makes sure that this parameter is a ZVOwnersParameter, the custom widget shows it for editing,
 * and applyAction copies its shares into new split owners.
 */
#include "library/ZVOwnersActionTemplate.h"

#include "accounts/ZVOwner.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "library/ZVOwnersParameter.h"
#include "rules/QBAction.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"

QB_DEFINE_RUNTIME_CLASS(ZVOwnersActionTemplate, QBActionTemplate, [](QBClassBuilder<ZVOwnersActionTemplate>&) {})

void ZVOwnersActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBActionTemplate::updateObject(object);
    auto* action = dynamic_cast<QBAction*>(object);
    if (!action)
        return;
    // An existing owners parameter is kept, so normalising an action again does not lose its
    // shares.
    if (!dynamic_cast<ZVOwnersParameter*>(action->parameter1()))
        action->setParameter1(QBDatabaseObject::create<ZVOwnersParameter>(action->databaseManager()));
    clearParameters(action, 2, 5);
}

QStringList ZVOwnersActionTemplate::activeKeysForObject(QBRuntimeObject*) const
{
    return {QStringLiteral("Label:Action.owners.to"), OwnersViewKey};
}

QBTemplateWidgetPointer ZVOwnersActionTemplate::createWidgetForKey(const QString& key, QBRuntimeObject* object) const
{
    if (key != OwnersViewKey)
        return QBActionTemplate::createWidgetForKey(key, object);
    auto view = std::make_shared<QBTemplateWidget>(QBTemplateWidget::Custom, QBTemplateWidget::Control::Custom);
    view->setCustomKind(OwnersViewKey);
    QBTemplateWidget::SizeConstraints size;
    size.width = 300;
    size.widthPriority = 999;
    size.height = 20;
    view->setSizeConstraints(size);
    return view;
}

void ZVOwnersActionTemplate::updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const
{
    if (key != OwnersViewKey) {
        QBActionTemplate::updateWidget(widget, key, object);
        return;
    }
    auto* action = dynamic_cast<QBAction*>(object);
    // The widget gets the parameter object itself rather than a copy of its list, and a null
    // object when there is no action.
    widget.setCustomObject(qbWrap(action ? action->parameter1() : nullptr));
}

void ZVOwnersActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext&) const
{
    auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object);
    const auto* list = action ? dynamic_cast<const ZVOwnersParameter*>(action->parameter1()) : nullptr;
    if (!transaction || !list)
        return;
    // An empty list is applied too: the splits then end up without owners of their own and without
    // their account's.
    const QList<ZVOwner*> shares = list->owners();
    for (ZVAbstractTransactionSplit* split : transaction->splits()) {
        split->setUsesAccountOwners(false);
        // Must be read before setOwners replaces the list, or the old owners could no longer be
        // found for deletion.
        const QList<ZVOwner*> former = split->rawOwners();
        QList<ZVOwner*> owners;
        for (const ZVOwner* share : shares) {
            // Each split gets objects of its own, since an owner belongs to one parent. Two shares
            // and three splits make six new owners.
            auto* owner = QBDatabaseObject::create<ZVTransactionSplitOwner>(split->databaseManager());
            owner->setPerson(share->person());
            owner->setRatio(share->ratio());
            owners.append(owner);
        }
        split->setOwners(owners);
        // Deleted only after the new list is in place, so the split does not refer to deleted
        // owners in between.
        for (ZVOwner* owner : former)
            owner->deleteObject();
    }
}
