/*
 * Implements one step of a rule as a stored object that owns up to five parameters and points back
 * to its rule. The name is registered as an ordinary field, while rule, index and parameters are
 * custom columns, so readColumns, prepareBlock, takeValuesFrom and the coder methods must handle
 * them by hand. The rule's list operations keep rule and index, which is why their setters
 * register no undo; setParameter does, since the action itself owns what it replaces. An imported
 * action joins its rule through the rule's list, if need be after a request for that rule.
 */
#include "rules/QBAction.h"

#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBParameter.h"
#include "rules/QBRule.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

namespace {
// For number 3 this gives "parameter3", which serves as the database column, the observed key and
// the archive key, so changing the format would detach stored data.
QString parameterColumn(int number)
{
    return QStringLiteral("parameter%1").arg(number);
}
} // namespace

QB_DEFINE_STORED_CLASS(QBAction, QBDatabaseObject, [](QBStoredClassBuilder<QBAction>& c) {
    c.table(QStringLiteral("QBAction"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // The place in the rule: kept by the rule's ordered children.
    c.customColumns({QStringLiteral("rule"), QStringLiteral("index")});
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &QBAction::name, &QBAction::setName)
        .synchronizedAs(QStringLiteral("Action.name"),
                        [](const QVariant& value) { return QBLocalizedString(QStringLiteral("Action.") + value.toString()); })
        .archivedAs(QStringLiteral("name"));
    // The owned parameters.
    c.customColumns({parameterColumn(1), parameterColumn(2), parameterColumn(3), parameterColumn(4), parameterColumn(5)});
    // Registered without setters because the rule's list decides them, whereas the parameters
    // below can be set through their properties.
    c.property(QStringLiteral("rule"), &QBAction::rule);
    c.property(QStringLiteral("index"), &QBAction::index);
    c.property(QStringLiteral("parameter1"), &QBAction::parameter1, &QBAction::setParameter1);
    c.property(QStringLiteral("parameter2"), &QBAction::parameter2, &QBAction::setParameter2);
    c.property(QStringLiteral("parameter3"), &QBAction::parameter3, &QBAction::setParameter3);
    c.property(QStringLiteral("parameter4"), &QBAction::parameter4, &QBAction::setParameter4);
    c.property(QStringLiteral("parameter5"), &QBAction::parameter5, &QBAction::setParameter5);
    c.creatable();
})

QBAction::QBAction() = default;
QBAction::~QBAction() = default;

void QBAction::setRule(QBRule* rule)
{
    if (rule_ == rule)
        return;
    rule_ = rule;
    didChangeValueForKey(u"rule");
    addModification();
}

void QBAction::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void QBAction::setName(const QString& name)
{
    setStoredValue<&QBAction::setName>(name_, name);
}

QBParameter* QBAction::parameter(int number) const
{
    // Numbers count from 1 and the array from 0, so parameter 5 is parameters_[4]; 0 or 6 gives
    // nullptr.
    return number >= 1 && number <= parametersCount ? parameters_[number - 1] : nullptr;
}

void QBAction::setParameter(int number, QBParameter* parameter)
{
    if (number < 1 || number > parametersCount)
        return;
    QBParameter* old = parameters_[number - 1];
    if (old == parameter)
        return;
    // Undo calls this method again with the old pointer, so the step back notifies, counts a
    // modification and registers its own inverse.
    registerUndo([this, number, old] { setParameter(number, old); });
    if (old)
        old->deleteObject(true);
    parameters_[number - 1] = parameter;
    didChangeValueForKey(parameterColumn(number));
    addModification();
}

QString QBAction::synchronizationDescription() const
{
    // The place in the rule's list counts first, and index_ stands in when the action is not in
    // the list; both start at 0, so the third action is shown as 3.
    const qsizetype position = rule_ ? rule_->actions().indexOf(const_cast<QBAction*>(this)) : -1;
    return QBRulesSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Action")),
                                      {QString::number(position >= 0 ? position + 1 : index_ + 1),
                                       rule_ ? rule_->synchronizationDescription() : QString()});
}

QString QBAction::synchronizationParentID() const
{
    return QBRulesSupport::IDOf(rule_);
}

QBDatabaseBinder QBAction::prepareBlock() const
{
    QBDatabaseBinder base = QBDatabaseObject::prepareBlock();
    // IDs and index are copied into locals so that the binder holds values, not this object, and
    // writes the state of this moment even if the action changes before the query runs.
    const QString ruleID = QBRulesSupport::IDOf(rule_);
    const qint64 index = index_;
    QStringList parameterIDs;
    for (const QBParameter* parameter : parameters_)
        parameterIDs.append(QBRulesSupport::IDOf(parameter));
    return [=](QBDatabaseQuery& query) {
        base(query);
        query.setString(ruleID, QStringLiteral("rule"));
        query.setInt64(index, QStringLiteral("index"));
        for (int number = 1; number <= parametersCount; ++number)
            query.setString(parameterIDs[number - 1], parameterColumn(number));
    };
}

void QBAction::deleteOwnedObjects(bool recordTombstone)
{
    if (rule_)
        rule_->removeActions({this});
    for (QBParameter* parameter : parameters_) {
        if (parameter)
            parameter->deleteObject(recordTombstone);
    }
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void QBAction::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    // The rule is looked up by ID, while the parameters are loaded along with the action as owned
    // objects; a NULL column leaves the member as it was.
    if (!row.isNullForColumn(QStringLiteral("rule")))
        rule_ = manager->objectWithID<QBRule>(row.stringForColumn(QStringLiteral("rule")));
    index_ = row.int64ForColumn(QStringLiteral("index"));
    for (int number = 1; number <= parametersCount; ++number) {
        const QString column = parameterColumn(number);
        if (!row.isNullForColumn(column))
            parameters_[number - 1] = QBParameter::loadParameterWithID(manager, row.stringForColumn(column));
    }
}

void QBAction::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* action = dynamic_cast<const QBAction*>(&source);
    if (!action)
        return;
    QBDatabaseManager* manager = databaseManager();
    const bool importing = isBeingImported();
    // The reference must point into the destination manager, so the rule is found there by ID
    // instead of sharing the source's pointer.
    rule_ = action->rule_ ? manager->objectWithID<QBRule>(action->rule_->ID()) : nullptr;
    // An import leaves the index alone, since the position is settled when the action enters the
    // destination rule's list.
    if (!importing)
        index_ = action->index_;
    for (int number = 1; number <= parametersCount; ++number) {
        QBParameter* parameter = action->parameters_[number - 1];
        parameters_[number - 1] = importing ? QBParameter::importParameter(parameter, manager)
                                            : QBParameter::copyParameter(parameter, manager);
    }
    if (!importing || !action->rule_)
        return;
    // An imported rule takes its imported actions into its list itself.
    if (rule_ && rule_->isBeingImported())
        return;
    QStringList siblingIDs;
    for (const QBAction* sibling : action->rule_->actions())
        siblingIDs.append(sibling->ID());
    // Detached until the request answers, so that the action does not claim a rule whose list
    // lacks it.
    rule_ = nullptr;
    // The callback may outlive the action, so it holds a weak pointer, and the sibling IDs are
    // copied beforehand to place the action in source order. Without a living rule the imported
    // action is deleted with a tombstone.
    QBWeakPointer<QBAction> self(this);
    manager->requestObjectWithID(action->rule_->ID(), [self, siblingIDs](QBDatabaseObject* found) {
        QBAction* imported = self.get();
        if (!imported)
            return;
        auto* rule = dynamic_cast<QBRule*>(found);
        if (rule && !rule->isDeleted())
            rule->insertActionKeepingOrder(imported, siblingIDs);
        else
            imported->deleteObject(true);
    });
}

QBSynchronizationChangeList QBAction::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    const auto* action = dynamic_cast<const QBAction*>(other);
    if (!action)
        return changes;
    for (int number = 1; number <= parametersCount; ++number) {
        changes += QBSynchronizationChange::compareOwnedReference(
            parameters_[number - 1], this, action->parameters_[number - 1], other,
            QStringLiteral("Action.parameter%1").arg(number),
            [number](QBDatabaseObject* target, QBDatabaseObject* parameter) {
                // Accepting a change goes through setParameter, so the old parameter is deleted
                // and undo is registered; a null parameter empties the slot.
                if (auto* item = dynamic_cast<QBAction*>(target))
                    item->setParameter(number, dynamic_cast<QBParameter*>(parameter));
            });
    }
    return changes;
}

void QBAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // Conditional because the rule is a back reference the action does not own, unlike the
    // parameters encoded below.
    coder.encodeConditionalObject(rule_, QStringLiteral("rule"));
    coder.encodeInt64(index_, QStringLiteral("index"));
    for (int number = 1; number <= parametersCount; ++number)
        coder.encodeObject(parameters_[number - 1], parameterColumn(number));
}

void QBAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    rule_ = coder.decodeObjectOfClass<QBRule>(QStringLiteral("rule"));
    index_ = coder.decodeInt64(QStringLiteral("index"));
    for (int number = 1; number <= parametersCount; ++number)
        parameters_[number - 1] = coder.decodeObjectOfClass<QBParameter>(parameterColumn(number));
}
