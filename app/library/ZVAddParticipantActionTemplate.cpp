/*
 * Adds a person to a transaction as a participant by linking one split to that person with a given
 * ratio. updateObject gives the action a reference in parameter1 and a number in parameter2, the
 * widgets edit them, and applyAction reads both. Only the person's pop-up is handled here; other
 * widget keys go to the base class.
 */
#include "library/ZVAddParticipantActionTemplate.h"

#include "accounts/ZVPerson.h"
#include "library/ZVTemplateWidgets.h"
#include "platform/QBDecimal.h"
#include "rules/QBAction.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"

QB_DEFINE_RUNTIME_CLASS(ZVAddParticipantActionTemplate, QBActionTemplate,
                        [](QBClassBuilder<ZVAddParticipantActionTemplate>&) {})

void ZVAddParticipantActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBActionTemplate::updateObject(object);
    auto* action = dynamic_cast<QBAction*>(object);
    if (!action)
        return;
    QBDatabaseManager* manager = action->databaseManager();
    // The cast gives null both for a missing parameter and for one of another type, so either is
    // replaced. A reference already there is kept, and then cleared if it points to something
    // other than a person.
    if (!dynamic_cast<QBReferenceParameter*>(action->parameter1()))
        action->setParameter1(QBDatabaseObject::create<QBReferenceParameter>(manager));
    ZVTemplateWidgets::clearUnlessKindOf<ZVPerson>(action->parameter1());
    // Only a newly made parameter starts at 1, so a ratio already entered survives further
    // updates.
    if (!dynamic_cast<QBNumberParameter*>(action->parameter2())) {
        auto* ratio = QBDatabaseObject::create<QBNumberParameter>(manager);
        ratio->setNumber(QBDecimal(1));
        action->setParameter2(ratio);
    }
    clearParameters(action, 3, 5);
}

QStringList ZVAddParticipantActionTemplate::activeKeysForObject(QBRuntimeObject*) const
{
    return {ObjectButtonKey, QStringLiteral("Label:Action.participant.ratio"),
            QStringLiteral("PercentageField:parameter2.value")};
}

QBTemplateWidgetPointer ZVAddParticipantActionTemplate::createWidgetForKey(const QString& key,
                                                                          QBRuntimeObject* object) const
{
    if (key != ObjectButtonKey)
        return QBActionTemplate::createWidgetForKey(key, object);
    auto* action = dynamic_cast<QBAction*>(object);
    // Starts from the accounts pop-up and narrows it to persons, with its own title for the empty
    // entry.
    ZVTemplateWidgets::PopUp popUp = ZVTemplateWidgets::accountsPopUp();
    popUp.emptyTitleKey = QStringLiteral("NoPerson");
    popUp.filter = ZVTemplateWidgets::kindFilter<ZVPerson>();
    return ZVTemplateWidgets::libraryPopUp(action ? action->databaseManager() : nullptr, popUp,
                                           [action] { return action ? action->parameter1() : nullptr; });
}

void ZVAddParticipantActionTemplate::updateWidget(QBTemplateWidget& widget, const QString& key,
                                                  QBRuntimeObject* object) const
{
    if (key != ObjectButtonKey) {
        QBActionTemplate::updateWidget(widget, key, object);
        return;
    }
    auto* action = dynamic_cast<QBAction*>(object);
    ZVTemplateWidgets::selectValue(
        widget, qbWrap(action ? ZVTemplateWidgets::referencedObject<ZVPerson>(action->parameter1()) : nullptr));
}

void ZVAddParticipantActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext&) const
{
    auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object);
    ZVPerson* person = action ? ZVTemplateWidgets::referencedObject<ZVPerson>(action->parameter1()) : nullptr;
    // Without a person the ratios would change the splits' amounts for nothing.
    if (!transaction || !person || transaction->account() == person)
        return;
    // A person already linked to a split is not added twice. Running the rule again therefore
    // changes nothing, not even that split's ratio.
    for (const ZVAbstractTransactionSplit* split : transaction->splits())
        if (split->linkedAccount() == person)
            return;
    // Comes after every early return, so a transaction that gets no participant keeps its way of
    // computing the amount.
    transaction->setUseSumOfSplits(false);
    ZVAbstractTransactionSplit* chosen = nullptr;
    const QList<ZVAbstractTransactionSplit*>& splits = transaction->splits();
    // A lone plain split is taken over instead of adding another: ratio 1, no category and no
    // linked split. A lone split of ratio 0.5, or one with a category, stays as it is and a second
    // split is added.
    if (splits.size() == 1) {
        ZVAbstractTransactionSplit* only = splits.first();
        if (only->ratio().compare(QBDecimal(1)) == 0 && !only->category() && !only->linkedSplit())
            chosen = only;
    }
    if (!chosen)
        chosen = transaction->addSplit();
    // The action cannot be null here, since the person was read from it. A missing or NaN number
    // leaves the chosen split's ratio alone, which is 1 for a split taken over.
    const auto* ratio = dynamic_cast<const QBNumberParameter*>(action->parameter2());
    if (ratio && ratio->number() && !ratio->number()->isNaN())
        chosen->setRatio(*ratio->number());
    chosen->setLinkedAccount(person);
}
