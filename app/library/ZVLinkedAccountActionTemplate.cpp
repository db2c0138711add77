/*
 * Links a transaction's unlinked splits to a target account and can pass the transaction created
 * there on to the actions that follow. updateObject equips the action with a number parameter, the
 * checkbox writes it, and updateWidget and applyAction read it back through isFlagOn. The result
 * travels in the rule context under TransactionContextKey, where the rule runner picks it up. Keys
 * other than the checkbox are handled by ZVAccountActionTemplate.
 */
#include "library/ZVLinkedAccountActionTemplate.h"

#include "accounts/ZVAccount.h"
#include "library/ZVRuleApplication.h"
#include "library/ZVTemplateWidgets.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBAction.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBTemplateSupport.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"

QB_DEFINE_RUNTIME_CLASS(ZVLinkedAccountActionTemplate, ZVAccountActionTemplate,
                        [](QBClassBuilder<ZVLinkedAccountActionTemplate>&) {})

namespace {

const QString typeLabelKey = QStringLiteral("Label:lib:SimpleAction.value");

std::optional<QBDecimal> flagOf(const QBAction* action)
{
    // An action without a number parameter and one whose number is unset both give an empty
    // result.
    const auto* flag = action ? dynamic_cast<const QBNumberParameter*>(action->parameter3()) : nullptr;
    return flag ? flag->number() : std::nullopt;
}

bool isFlagOn(const QBAction* action)
{
    const std::optional<QBDecimal> flag = flagOf(action);
    // Unset, NaN and 0 count as off, while another number such as 2 or -1 counts as on.
    return flag && !flag->isNaN() && !flag->isZero();
}

} // namespace

void ZVLinkedAccountActionTemplate::updateObject(QBRuntimeObject* object) const
{
    auto* action = dynamic_cast<QBAction*>(object);
    // The base clears parameter3; the box of an action already of this kind
    // keeps its state, so that normalising again changes nothing.
    const bool sameKind = action && action->name() == name();
    // Must be read before the base call. For an action of another kind it stays empty, so a number
    // left in parameter3 is not mistaken for a checkbox state.
    const std::optional<QBDecimal> kept = sameKind ? flagOf(action) : std::nullopt;
    ZVAccountActionTemplate::updateObject(object);
    if (!action)
        return;
    auto* flag = QBDatabaseObject::create<QBNumberParameter>(action->databaseManager());
    // An action that is new to this kind gets an unset number, which isFlagOn reads as off.
    flag->setNumber(kept);
    action->setParameter3(flag);
}

QStringList ZVLinkedAccountActionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    QStringList keys = ZVAccountActionTemplate::activeKeysForObject(object);
    keys << QStringLiteral("Label:Action.applyNextActionsToCreatedTransaction") << ApplyNextActionsButtonKey;
    return keys;
}

QBTemplateWidgetPointer ZVLinkedAccountActionTemplate::createWidgetForKey(const QString& key,
                                                                         QBRuntimeObject* object) const
{
    if (key == ApplyNextActionsButtonKey) {
        auto* action = dynamic_cast<QBAction*>(object);
        auto box = std::make_shared<QBTemplateWidget>(QBTemplateWidget::CheckBox, QBTemplateWidget::Control::Button);
        // parameter3 is looked up at each click, so a parameter that updateObject has replaced
        // since is still found. The action itself is held as a bare pointer and must outlive the
        // widget's use.
        box->setAction([action](QBTemplateWidget& widget, const QVariant&) {
            if (auto* flag = action ? dynamic_cast<QBNumberParameter*>(action->parameter3()) : nullptr)
                flag->setNumber(QBDecimal(widget.state()));
        });
        return box;
    }
    return ZVAccountActionTemplate::createWidgetForKey(key, object);
}

void ZVLinkedAccountActionTemplate::updateWidget(QBTemplateWidget& widget, const QString& key,
                                                 QBRuntimeObject* object) const
{
    if (key == ApplyNextActionsButtonKey) {
        widget.setState(isFlagOn(dynamic_cast<QBAction*>(object)) ? 1 : 0);
        return;
    }
    ZVAccountActionTemplate::updateWidget(widget, key, object);
    // Set after the base call, so this text wins over the base's own.
    if (key == typeLabelKey)
        widget.setText(QBLocalizedString(QStringLiteral("Action.linkedAccount.to")));
}

QBTemplateWidget::ItemTest ZVLinkedAccountActionTemplate::accountFilter() const
{
    return ZVTemplateWidgets::kindFilter<ZVAccount>();
}

void ZVLinkedAccountActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object,
                                                QBRuleContext& context) const
{
    auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object);
    if (!transaction)
        return;
    ZVAbstractAccount* target = targetAccount(action);
    ZVAbstractTransaction* created = nullptr;
    // One split on the target is enough to skip the linking, so a second run adds no second
    // transfer. A null target would equal the account of an unlinked split, hence the test of
    // target before this call.
    const auto alreadyLinked = [&] {
        for (const ZVAbstractTransactionSplit* split : transaction->splits())
            if (split->linkedAccount() == target)
                return true;
        return false;
    };
    if (target && transaction->account() != target && !alreadyLinked()) {
        if (transaction->splits().isEmpty())
            transaction->addSplit();
        ZVAbstractTransactionSplit* first = nullptr;
        // Walks a copy of the list, so splits added or removed while linking cannot disturb the
        // loop.
        for (ZVAbstractTransactionSplit* split : QList<ZVAbstractTransactionSplit*>(transaction->splits())) {
            // Splits linked elsewhere keep their account. With links A, none, none and target B,
            // the last two get B and the second becomes first.
            if (split->linkedAccount())
                continue;
            split->setLinkedAccount(target);
            if (!first)
                first = split;
        }
        if (first && first->linkedSplit())
            created = first->linkedSplit()->transaction();
    }
    // With the box off the context is left untouched, including an entry from an earlier action.
    if (!isFlagOn(action))
        return;
    // Removing the key does not return the run to the old transaction, because runActions switches
    // only when it finds one.
    if (created)
        context.insert(ZVRuleApplication::TransactionContextKey, qbWrap(created));
    else
        context.remove(ZVRuleApplication::TransactionContextKey);
}
