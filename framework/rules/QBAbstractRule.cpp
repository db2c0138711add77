/*
 * Implements what the nodes of a rule tree share: their stored columns, name, place in the tree,
 * and how they are loaded, copied, compared, archived and deleted. A rule holds its parent and
 * index, but the parent's ordered children keep the place, so moves and deletions here go through
 * the holder's insertRuleKeepingOrder and removeRules. setName keeps names unique among siblings,
 * and setParent runs it again for the new siblings. Loading, copying and decoding write the parent
 * and index directly, past the setters that record a modification.
 */
#include "rules/QBAbstractRule.h"

#include <QSet>

#include "foundation/QBArrayExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBAbstractRuleParent.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBAbstractRule, QBDatabaseObject, [](QBStoredClassBuilder<QBAbstractRule>& c) {
    c.table(QStringLiteral("QBRule"));
    c.column({QStringLiteral("class"), QBColumnEncoding::Class});
    // The place in the tree: kept by the parent's ordered children.
    c.customColumns({QStringLiteral("parent"), QStringLiteral("index")});
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &QBAbstractRule::name, &QBAbstractRule::setName)
        .synchronizedAs(QStringLiteral("AbstractRule.name"))
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("active"), QBColumnEncoding::Bool}, &QBAbstractRule::isActive, &QBAbstractRule::setActive)
        .synchronizedAs(QStringLiteral("AbstractRule.active"))
        .archivedAs(QStringLiteral("active"));
    c.property(QStringLiteral("parent"), &QBAbstractRule::parent);
    c.property(QStringLiteral("index"), &QBAbstractRule::index);
    // The path is computed, not stored. Depending on parent.fullName carries a renamed group down
    // to the rules below it.
    c.property(QStringLiteral("fullName"), &QBAbstractRule::fullName)
        .dependsOn({QStringLiteral("name"), QStringLiteral("parent.fullName")});
    c.property(QStringLiteral("leaf"), &QBAbstractRule::isLeaf);
})

QBAbstractRule::QBAbstractRule() = default;
QBAbstractRule::~QBAbstractRule() = default;

// Null both for a rule without a parent and for a parent that does not hold rules, so callers test
// the result.
QBAbstractRuleParent* QBAbstractRule::ruleParent() const
{
    return dynamic_cast<QBAbstractRuleParent*>(parent_);
}

void QBAbstractRule::setParent(QBDatabaseObject* parent)
{
    if (parent_ != parent) {
        parent_ = parent;
        didChangeValueForKey(u"parent");
        addModification();
    }
    // The name is checked even if the parent stayed the same. During undo and redo it is left
    // alone, so that no new number is added to it.
    QBDatabaseManager* manager = databaseManager();
    if (!manager || (!manager->isUndoing() && !manager->isRedoing()))
        setName(name_);
}

void QBAbstractRule::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void QBAbstractRule::setName(const QString& name)
{
    // Read, copied and decoded names are kept as they were stored.
    if (isLoadingValues()) {
        setStoredValue<&QBAbstractRule::setName>(name_, name);
        return;
    }
    QString value = name;
    if (value.isEmpty())
        value = defaultName();
    else
        value.replace(u':', u'/');
    // The rule itself is left out of the set; otherwise its own current name would count as taken.
    // Without a holder there is nothing to compare with, and setParent repeats the check later.
    if (const QBAbstractRuleParent* holder = ruleParent()) {
        QSet<QString> siblings;
        for (const QBAbstractRule* sibling : holder->rules()) {
            if (sibling != this)
                siblings.insert(sibling->name());
        }
        // The expression splits "Rent 2" into "Rent" and "2", and the format joins text and number
        // with the same single space. The two must keep matching.
        value = QB::uniqueValue(siblings, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    setStoredValue<&QBAbstractRule::setName>(name_, value);
}

void QBAbstractRule::setActive(bool active)
{
    setStoredValue<&QBAbstractRule::setActive>(active_, active);
}

// Builds the path from the top down by asking the group first: group path "Home" and name "Rent"
// give "Home : Rent". A parent that is not a group adds nothing.
QString QBAbstractRule::fullName() const
{
    if (const auto* group = dynamic_cast<const QBRulesGroup*>(parent_))
        return group->fullName() + QStringLiteral(" : ") + name_;
    return name_;
}

QString QBAbstractRule::synchronizationDescription() const
{
    return QBRulesSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("AbstractRule")), {fullName()});
}

QBDatabaseBinder QBAbstractRule::prepareBlock() const
{
    QBDatabaseBinder base = QBDatabaseObject::prepareBlock();
    // The parent's ID and the index are copied now, and the binder captures them instead of the
    // rule, so later changes to the rule do not alter what it binds.
    const QString parentID = QBRulesSupport::IDOf(parent_);
    const qint64 index = index_;
    return [=](QBDatabaseQuery& query) {
        base(query);
        query.setString(parentID, QStringLiteral("parent"));
        query.setInt64(index, QStringLiteral("index"));
    };
}

// The row decides which class is made. The answer is null if no class is found for it or if the
// object made is not a rule, so callers must expect null.
QBAbstractRule* QBAbstractRule::loadRuleFromRow(QBDatabaseManager* manager, QBDatabaseResultSet& row)
{
    const QBClass* cls = QBRulesSupport::classForRow(row, QBAbstractRule::staticClass());
    if (!cls)
        return nullptr;
    return dynamic_cast<QBAbstractRule*>(QBDatabaseObject::createFromRow(*cls, manager, row));
}

void QBAbstractRule::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // The empty text makes setName take defaultName() and number it if the rule already has
    // siblings.
    setName(QString());
}

void QBAbstractRule::deleteOwnedObjects(bool recordTombstone)
{
    // The rule leaves its holder's children before the base class goes on with the deletion.
    if (QBAbstractRuleParent* holder = ruleParent())
        holder->removeRules({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void QBAbstractRule::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    // Assigned directly: setParent would record a modification and check the name again while the
    // row is still being read. A null column leaves parent_ as it is.
    if (!row.isNullForColumn(QStringLiteral("parent")))
        parent_ = databaseManager()->objectWithID(row.stringForColumn(QStringLiteral("parent")));
    index_ = row.int64ForColumn(QStringLiteral("index"));
}

void QBAbstractRule::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* rule = dynamic_cast<const QBAbstractRule*>(&source);
    if (!rule)
        return;
    QBDatabaseManager* manager = databaseManager();
    // A plain copy looks up the parent by ID in its own manager instead of taking over the
    // source's pointer. It does not insert itself into the holder's children.
    if (!isBeingImported()) {
        parent_ = rule->parent_ ? manager->objectWithID(rule->parent_->ID()) : nullptr;
        index_ = rule->index_;
        return;
    }
    // The order of the siblings is noted now as IDs, so the callback below needs nothing from the
    // source.
    QStringList siblingIDs;
    if (const QBAbstractRuleParent* holder = rule->ruleParent()) {
        for (const QBAbstractRule* sibling : holder->rules())
            siblingIDs.append(sibling->ID());
    }
    // The rule may be gone by the time the parent is found, so the callback holds it weakly.
    QBWeakPointer<QBAbstractRule> self(this);
    manager->requestObjectWithID(QBRulesSupport::IDOf(rule->parent_), [self, siblingIDs](QBDatabaseObject* found) {
        QBAbstractRule* imported = self.get();
        if (!imported)
            return;
        auto* holder = dynamic_cast<QBAbstractRuleParent*>(found);
        // If the parent is missing, deleted or no holder of rules, the imported rule has no place
        // and is deleted.
        if (holder && !found->isDeleted())
            holder->insertRuleKeepingOrder(imported, siblingIDs);
        else
            imported->deleteObject(true);
    });
}

QBSynchronizationChangeList QBAbstractRule::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    const auto* rule = dynamic_cast<const QBAbstractRule*>(other);
    if (!rule)
        return changes;
    const auto siblingsOf = [](const QBAbstractRule* item) {
        const QBAbstractRuleParent* holder = item->ruleParent();
        return holder ? QBRulesSupport::storedObjects(holder->rules()) : QList<QBDatabaseObject*>();
    };
    // Parent and order among siblings are compared as one change. The function passed in applies
    // it to whichever side is the target.
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareParent(
                     parent_, this, siblingsOf(this), rule->parent_, other, siblingsOf(rule),
                     QStringLiteral("AbstractRule.parent"),
                     [](QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList& siblingIDs) {
                         auto* item = dynamic_cast<QBAbstractRule*>(target);
                         if (!item)
                             return;
                         auto* holder = dynamic_cast<QBAbstractRuleParent*>(parent);
                         // Moving to no holder means the rule is deleted, not left without a
                         // parent.
                         if (!holder) {
                             item->deleteObject(true);
                             return;
                         }
                         // The rule leaves its current holder first, also when that is the new one
                         // and just the order differs; otherwise it would be inserted while still
                         // listed.
                         if (QBAbstractRuleParent* current = item->ruleParent())
                             current->removeRules({item});
                         holder->insertRuleKeepingOrder(item, siblingIDs);
                     }));
    return changes;
}

void QBAbstractRule::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(parent_, QStringLiteral("parent"));
    coder.encodeInt64(index_, QStringLiteral("index"));
}

void QBAbstractRule::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    parent_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("parent"));
    // A parent chain that loops (a hostile archive) is cut here.
    QList<const QBDatabaseObject*> seen{this};
    // Walks up from the decoded parent until a parent is missing or is not a rule. With A under B
    // and B under A, decoding A notes B, then meets A again and clears the parent. The depth limit
    // also cuts a chain that is too long without looping.
    for (const QBDatabaseObject* at = parent_; at;) {
        if (seen.contains(at) || seen.size() > QBRulesSupport::LoadingChain::maxDepth) {
            qCWarning(lcQBRules) << "Dropping the looping parent of a decoded rule";
            parent_ = nullptr;
            break;
        }
        seen.append(at);
        const auto* rule = dynamic_cast<const QBAbstractRule*>(at);
        at = rule ? rule->parent_ : nullptr;
    }
    index_ = coder.decodeInt64(QStringLiteral("index"));
}
