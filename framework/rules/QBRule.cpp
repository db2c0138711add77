/*
 * Implements a rule that owns one root condition and an ordered list of actions, from creation and
 * editing to loading, copying, archiving and deletion. List edits go through a short-lived
 * QBOrderedChildren built by actionsOf, and their inverses call back into this class: insertion is
 * undone by removal, removal by insertion. Loading, plain copying and decoding fill condition_ and
 * actions_ directly and so bypass the setters and their undo, while an import adds its actions
 * through addActions.
 */
#include "rules/QBRule.h"

#include "foundation/QBArrayExtensions.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBAction.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBOrderedChildren.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBRule, QBAbstractRule, [](QBStoredClassBuilder<QBRule>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // An owned child: only its ID is bound generically.
    c.field({QStringLiteral("condition"), QBColumnEncoding::Reference}, &QBRule::condition, &QBRule::setCondition)
        .byClass(QBStoredAspect::All & ~QBStoredAspects(QBStoredAspect::Bind));
    c.list(QStringLiteral("actions"), &QBRule::actions, &QBRule::setActions);
    c.creatable();
})

namespace {

// Wraps the rule's list for one edit. The callback keeps the back references right: an attached
// action gets this rule and its position, a detached one loses its rule.
QBOrderedChildren<QBAction> actionsOf(QBRule* rule, QList<QBAction*>& list)
{
    return QBOrderedChildren<QBAction>(rule, list, QStringLiteral("actions"),
                                       [rule](QBAction* action, bool attached, qint64 index) {
                                           action->setRule(attached ? rule : nullptr);
                                           action->setIndex(index);
                                       });
}

} // namespace

QBRule::QBRule() = default;
QBRule::~QBRule() = default;

QString QBRule::defaultName() const
{
    return QBFrameworkLocalizedString(QStringLiteral("NewRule"));
}

void QBRule::awakeFromCreation()
{
    QBAbstractRule::awakeFromCreation();
    // Assigned directly rather than through setCondition, so the condition a new rule starts with
    // is not an undoable change of its own.
    condition_ = QBDatabaseObject::create<QBCompoundCondition>(databaseManager());
    if (condition_)
        condition_->setOwner(this);
}

void QBRule::setCondition(QBCompoundCondition* condition)
{
    QBCompoundCondition* old = condition_;
    // Without this test, setting the current condition again would delete the very object being
    // kept.
    if (old == condition)
        return;
    registerUndo([this, old] { setCondition(old); });
    if (old) {
        // The tie to this rule is cut before the deletion, so the old condition no longer names it
        // as owner while it is being deleted.
        old->setOwner(nullptr);
        old->deleteObject(true);
    }
    condition_ = condition;
    if (condition_)
        condition_->setOwner(this);
    didChangeValueForKey(u"condition");
    addModification();
}

void QBRule::setActions(const QList<QBAction*>& actions)
{
    // Nulls are dropped and the first of any duplicates is kept, so that an action has one
    // position: {a, null, b, a} becomes {a, b}.
    QList<QBAction*> kept;
    for (QBAction* action : actions) {
        if (action && !kept.contains(action))
            kept.append(action);
    }
    actionsOf(this, actions_).set(kept, [this](const QList<QBAction*>& old) { setActions(old); });
}

void QBRule::insertActions(const QList<QBAction*>& actions, const QList<qsizetype>& indexes)
{
    // Actions and indexes are paired by position, so lists of different length are refused as a
    // whole.
    if (actions.size() != indexes.size())
        return;
    QList<QBAction*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // A skipped action takes its index with it, which keeps the two lists aligned. In a rule
        // that holds {a}, inserting {a, b} at {0, 1} leaves b at 1.
        if (actions[i] && !actions_.contains(actions[i]) && !kept.contains(actions[i])) {
            kept.append(actions[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    // The inverse works from the positions handed to it by the helper, not from the requested
    // ones.
    actionsOf(this, actions_).insert(kept, keptIndexes,
                                     [this](const QList<qsizetype>& placed) { removeActionsAtIndexes(placed); });
}

void QBRule::removeActionsAtIndexes(const QList<qsizetype>& indexes)
{
    // The removed actions have left the list by the time this inverse runs, so insertActions does
    // not drop them as already present.
    actionsOf(this, actions_).removeAt(indexes, [this](const QList<QBAction*>& removed, const QList<qsizetype>& at) {
        insertActions(removed, at);
    });
}

void QBRule::addActions(const QList<QBAction*>& actions)
{
    // insertActions demands as many indexes as actions, so they are made for the full argument,
    // before nulls and duplicates are filtered out.
    insertActions(actions, actionsOf(this, actions_).appendIndexes(actions.size()));
}

void QBRule::removeActions(const QList<QBAction*>& actions)
{
    const QList<qsizetype> indexes = actionsOf(this, actions_).indexesOf(actions);
    // When none of the actions is found, no edit is made and no inverse registered.
    if (!indexes.isEmpty())
        removeActionsAtIndexes(indexes);
}

void QBRule::insertActionKeepingOrder(QBAction* action, const QStringList& referenceIDs)
{
    if (!action)
        return;
    const qsizetype at = QB::indexToInsertObject<QBAction*>(actions_, action, referenceIDs,
                                                       [](QBAction* const& item) { return item->ID(); });
    // An action the rule already holds is not moved: insertActions skips it.
    insertActions({action}, {at});
}

void QBRule::deleteOwnedObjects(bool recordTombstone)
{
    if (condition_)
        condition_->deleteObject(recordTombstone);
    // The loop runs over a copy because deleting a child may take it out of actions_ meanwhile.
    const QList<QBAction*> actions = actions_;
    for (QBAction* action : actions)
        deleteChild(action, QStringLiteral("rule"));
    QBAbstractRule::deleteOwnedObjects(recordTombstone);
}

void QBRule::readColumns(QBDatabaseResultSet& row)
{
    QBAbstractRule::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    // Lives until the end of the function, so it spans the loading of both the condition and the
    // actions.
    QBRulesSupport::LoadingChain chain(manager, ID());
    if (!row.isNullForColumn(QStringLiteral("condition"))) {
        const QString conditionID = row.stringForColumn(QStringLiteral("condition"));
        QBRulesSupport::forEachRow(manager, QStringLiteral("SELECT * FROM QBCondition WHERE \"ID\" = :ID LIMIT 1"),
                                   QStringLiteral("ID"), conditionID, [&](QBDatabaseResultSet& conditionRow) {
                                       // A condition that is already set is kept, since
                                       // overwriting the pointer would lose track of an object the
                                       // rule owns.
                                       if (condition_)
                                           return;
                                       condition_ = QBDatabaseObject::createFromRow<QBCompoundCondition>(
                                           manager, conditionRow);
                                   });
        if (condition_)
            condition_->setOwner(this);
    }
    // Rows arrive by stored index, so appending rebuilds the order. A row that yields no action is
    // left out.
    QBRulesSupport::forEachRow(manager, QStringLiteral("SELECT * FROM QBAction WHERE \"rule\" = :rule ORDER BY \"index\""),
                               QStringLiteral("rule"), ID(), [&](QBDatabaseResultSet& actionRow) {
                                   if (auto* action = QBDatabaseObject::createFromRow<QBAction>(manager, actionRow))
                                       actions_.append(action);
                               });
}

void QBRule::takeValuesFrom(const QBDatabaseObject& source)
{
    QBAbstractRule::takeValuesFrom(source);
    const auto* rule = dynamic_cast<const QBRule*>(&source);
    if (!rule)
        return;
    QBDatabaseManager* manager = databaseManager();
    if (isBeingImported()) {
        // The condition is set directly, so nothing is deleted and no undo is registered for it
        // here.
        condition_ = rule->condition_
                         ? dynamic_cast<QBCompoundCondition*>(rule->condition_->importInDatabaseManager(manager))
                         : nullptr;
        if (condition_)
            condition_->setOwner(this);
        QList<QBAction*> imported;
        for (QBAction* action : rule->actions_) {
            if (auto* made = dynamic_cast<QBAction*>(action->importInDatabaseManager(manager)))
                imported.append(made);
        }
        // Actions that could not be imported are already left out. Going through addActions gives
        // the others this rule and their index, and registers the inverse.
        addActions(imported);
        return;
    }
    condition_ = rule->condition_ ? dynamic_cast<QBCompoundCondition*>(rule->condition_->copyInDatabaseManager(manager))
                                  : nullptr;
    if (condition_)
        condition_->setOwner(this);
    // A plain copy follows the source's order and registers nothing.
    for (QBAction* action : rule->actions_) {
        if (auto* copy = dynamic_cast<QBAction*>(action->copyInDatabaseManager(manager)))
            actions_.append(copy);
    }
}

QBSynchronizationChangeList QBRule::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBAbstractRule::compareWithObject(other);
    const auto* rule = dynamic_cast<const QBRule*>(other);
    if (!rule)
        return changes;
    // Adds the order of the actions to the differences found by the base class. The function takes
    // its rule from the target argument instead of capturing one, so it works on whichever rule it
    // is handed.
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareOrderBetweenArray(
                     QBRulesSupport::storedObjects(actions_), this, QBRulesSupport::storedObjects(rule->actions_), other,
                     QStringLiteral("Rule.actions"), [](QBDatabaseObject* target, const QStringList& IDs) {
                         auto* item = dynamic_cast<QBRule*>(target);
                         if (!item)
                             return;
                         // Going through setActions renumbers the actions and makes the new order
                         // undoable.
                         item->setActions(QB::reorderedArrayWithIDs<QBAction*>(
                             item->actions(), IDs, [](QBAction* const& action) { return action->ID(); }));
                     }));
    return changes;
}

void QBRule::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBAbstractRule::encodeWithCoder(coder);
    // The condition and actions go into the archive as objects, not as IDs. The keys must stay the
    // same as those in initWithCoder.
    coder.encodeObject(condition_, QStringLiteral("condition"));
    coder.encodeObject(QVariant(qbWrapList(actions_)), QStringLiteral("actions"));
}

void QBRule::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBAbstractRule::initWithCoder(coder);
    condition_ = coder.decodeObjectOfClass<QBCompoundCondition>(QStringLiteral("condition"));
    if (condition_)
        condition_->setOwner(this);
    // Assigned without setActions, so decoding registers no undo for the list.
    actions_ = coder.decodeArrayOfObjects<QBAction>(QStringLiteral("actions"));
}
