/*
 * Implements a group whose items are rules or further groups, so copying, deleting and archiving
 * recurse through a tree. The item list is inherited: setRules is the path for edits, while
 * storedRules gives direct access and is used for copying and decoding. Decoding has an extra step
 * that removes cycles, because the other methods walk down the items and rely on the tree having
 * an end.
 */
#include "rules/QBRulesGroup.h"
#include "foundation/QBArrayExtensions.h"

#include "platform/QBLocalizedString.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBRulesGroup, QBAbstractRule, [](QBStoredClassBuilder<QBRulesGroup>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.list(QStringLiteral("rules"), &QBRulesGroup::rules, &QBRulesGroup::setRules);
    c.creatable();
})

QBRulesGroup::QBRulesGroup() = default;
QBRulesGroup::~QBRulesGroup() = default;

QString QBRulesGroup::defaultName() const
{
    return QBFrameworkLocalizedString(QStringLiteral("NewGroup"));
}

void QBRulesGroup::deleteOwnedObjects(bool recordTombstone)
{
    // A copy, because deleting an item may change the group's list during the loop.
    const QList<QBAbstractRule*> items = rules();
    for (QBAbstractRule* item : items)
        deleteChild(item, QStringLiteral("parent"));
    QBAbstractRule::deleteOwnedObjects(recordTombstone);
}

void QBRulesGroup::readColumns(QBDatabaseResultSet& row)
{
    QBAbstractRule::readColumns(row);
    loadRules();
}

void QBRulesGroup::takeValuesFrom(const QBDatabaseObject& source)
{
    QBAbstractRule::takeValuesFrom(source);
    const auto* group = dynamic_cast<const QBRulesGroup*>(&source);
    // An imported group's items import themselves and find it as their parent.
    if (!group || isBeingImported())
        return;
    // Copying an item that is itself a group comes back to this method for its own items. The
    // copies are appended directly, without setRules.
    for (QBAbstractRule* item : group->rules()) {
        if (auto* copy = dynamic_cast<QBAbstractRule*>(item->copyInDatabaseManager(databaseManager())))
            storedRules().append(copy);
    }
}

QBSynchronizationChangeList QBRulesGroup::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBAbstractRule::compareWithObject(other);
    const auto* group = dynamic_cast<const QBRulesGroup*>(other);
    if (!group)
        return changes;
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareOrderBetweenArray(
                     QBRulesSupport::storedObjects(rules()), this, QBRulesSupport::storedObjects(group->rules()), other,
                     QStringLiteral("RulesGroup.rules"), [](QBDatabaseObject* target, const QStringList& IDs) {
                         auto* item = dynamic_cast<QBRulesGroup*>(target);
                         if (!item)
                             return;
                         // The order is applied to the target's own items, matched by ID, and set
                         // through setRules like any other edit.
                         item->setRules(QB::reorderedArrayWithIDs<QBAbstractRule*>(
                             item->rules(), IDs, [](QBAbstractRule* const& rule) { return rule->ID(); }));
                     }));
    return changes;
}

void QBRulesGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBAbstractRule::encodeWithCoder(coder);
    coder.encodeObject(QVariant(qbWrapList(rules())), QStringLiteral("rules"));
}

void QBRulesGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBAbstractRule::initWithCoder(coder);
    storedRules() = coder.decodeArrayOfObjects<QBAbstractRule>(QStringLiteral("rules"));
    // Must follow the assignment above, as it walks the decoded items. If group A holds B and B
    // holds A, a walk down the items would never end; the link that closes the loop is taken out.
    QBRulesSupport::breakCycles<QBAbstractRule>(
        this,
        [](QBAbstractRule* node) {
            // A plain rule has no items, so the walk ends there.
            auto* group = dynamic_cast<QBRulesGroup*>(node);
            return group ? group->rules() : QList<QBAbstractRule*>();
        },
        [](QBAbstractRule* node, QBAbstractRule* child) {
            // The link is removed from storedRules directly, not as an edit through setRules.
            // removeAll drops each entry of that child in this group.
            if (auto* group = dynamic_cast<QBRulesGroup*>(node))
                group->storedRules().removeAll(child);
        });
}
