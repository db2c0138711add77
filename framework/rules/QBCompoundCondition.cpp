/*
 * Implements the inner nodes of the condition tree: keeping the ordered children, storing and
 * copying them, and folding their predicates into one. Edits by callers end in setConditions,
 * insertConditions or removeConditionsAtIndexes, which go through childrenOf so that each child's
 * parent and index follow the list and an inverse is registered. Loading, copying and decoding
 * fill conditions_ directly instead, because there the children bring their own parent and index.
 * The tree must stay free of loops, since description and predicate recurse through it without a
 * limit.
 */
#include "rules/QBCompoundCondition.h"

#include "foundation/QBArrayExtensions.h"
#include "platform/QBLocalizedString.h"
#include "store/QBOrderedChildren.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBCompoundCondition, QBCondition, [](QBStoredClassBuilder<QBCompoundCondition>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("type"), QBColumnEncoding::Int}, &QBCompoundCondition::type, &QBCompoundCondition::setType)
        .synchronizedAs(QStringLiteral("CompoundCondition.type"))
        .archivedAs(QStringLiteral("type"));
    c.property(QStringLiteral("owner"), &QBCompoundCondition::owner);
    c.property(QStringLiteral("typeName"), &QBCompoundCondition::typeName, &QBCompoundCondition::setTypeName)
        .dependsOn({QStringLiteral("type")});
    // The children have no column in this node's row; readColumns finds them through the "parent"
    // column of their own rows.
    c.list(QStringLiteral("conditions"), &QBCompoundCondition::conditions, &QBCompoundCondition::setConditions);
    c.creatable();
})

namespace {

// Ties the list to its compound: the callback sets or clears the child's parent and stores its
// index. Changing conditions_ in an edit without this helper would leave children with a stale
// parent or index, and those are the values that get stored.
QBOrderedChildren<QBCondition> childrenOf(QBCompoundCondition* compound, QList<QBCondition*>& list)
{
    return QBOrderedChildren<QBCondition>(compound, list, QStringLiteral("conditions"),
                                          [compound](QBCondition* child, bool attached, qint64 index) {
                                              child->setParent(attached ? compound : nullptr);
                                              child->setIndex(index);
                                          });
}

// Whether adopting the node would make the tree hold itself.
bool isSelfOrAncestor(const QBCondition* node, const QBCompoundCondition* compound)
{
    // The walk starts at the compound itself, so putting a node into itself is caught as well as
    // putting it below one of its descendants. It ends only because parent chains have no loops,
    // which initWithCoder of the base class ensures for decoded nodes.
    for (const QBCondition* at = compound; at; at = at->parent()) {
        if (at == node)
            return true;
    }
    return false;
}

// Nulls are dropped silently and refused nodes with a warning; the others keep their relative
// order.
QList<QBCondition*> acceptable(const QList<QBCondition*>& nodes, const QBCompoundCondition* compound)
{
    QList<QBCondition*> kept;
    for (QBCondition* node : nodes) {
        if (!node)
            continue;
        if (isSelfOrAncestor(node, compound)) {
            qCWarning(lcQBRules) << "Refusing to put a condition into itself:" << node->ID();
            continue;
        }
        kept.append(node);
    }
    return kept;
}

} // namespace

QBCompoundCondition::QBCompoundCondition() = default;
QBCompoundCondition::~QBCompoundCondition() = default;

void QBCompoundCondition::setType(quint32 type)
{
    setStoredValue<&QBCompoundCondition::setType>(type_, type);
}

QString QBCompoundCondition::typeName() const
{
    switch (type_) {
    case Not: return QStringLiteral("Not");
    case And: return QStringLiteral("And");
    case Or: return QStringLiteral("Or");
    default: return {};
    }
}

void QBCompoundCondition::setTypeName(const QString& name)
{
    if (name == u"Not")
        setType(Not);
    else if (name == u"And")
        setType(And);
    else if (name == u"Or")
        setType(Or);
}

void QBCompoundCondition::setConditions(const QList<QBCondition*>& conditions)
{
    const QList<QBCondition*> kept = acceptable(conditions, this);
    // The inverse is this same method with the former list, so undoing passes through the same
    // checks and registers an inverse of its own.
    childrenOf(this, conditions_).set(kept, [this](const QList<QBCondition*>& old) { setConditions(old); });
}

void QBCompoundCondition::insertConditions(const QList<QBCondition*>& conditions, const QList<qsizetype>& indexes)
{
    // Nodes and indexes are pairs, so lists of different length are refused as a whole.
    if (conditions.size() != indexes.size())
        return;
    QList<QBCondition*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < conditions.size(); ++i) {
        // A node and its index are kept or dropped together, so the two lists stay matched. A node
        // already in this list is refused too: to move a child, it has to be removed first, as the
        // parent change in QBCondition::compareWithObject does.
        if (conditions[i] && !isSelfOrAncestor(conditions[i], this) && !conditions_.contains(conditions[i])) {
            kept.append(conditions[i]);
            keptIndexes.append(indexes[i]);
        } else if (conditions[i]) {
            qCWarning(lcQBRules) << "Refusing to insert a condition that is already in the tree:" << conditions[i]->ID();
        }
    }
    // The inverse works with the indexes at which the nodes were really placed, not with those
    // asked for. Insertion and removal undo each other this way.
    childrenOf(this, conditions_)
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeConditionsAtIndexes(placed); });
}

void QBCompoundCondition::removeConditionsAtIndexes(const QList<qsizetype>& indexes)
{
    childrenOf(this, conditions_)
        .removeAt(indexes, [this](const QList<QBCondition*>& removed, const QList<qsizetype>& at) {
            insertConditions(removed, at);
        });
}

void QBCompoundCondition::addConditions(const QList<QBCondition*>& conditions)
{
    // Appending is an insertion, so the same refusals and the same undo apply.
    insertConditions(conditions, childrenOf(this, conditions_).appendIndexes(conditions.size()));
}

void QBCompoundCondition::removeConditions(const QList<QBCondition*>& conditions)
{
    // The indexes are looked up in the current list just before the removal; nodes that are not
    // children have none, and without any index no change is announced.
    const QList<qsizetype> indexes = childrenOf(this, conditions_).indexesOf(conditions);
    if (!indexes.isEmpty())
        removeConditionsAtIndexes(indexes);
}

void QBCompoundCondition::insertConditionKeepingOrder(QBCondition* condition, const QStringList& referenceIDs)
{
    if (!condition)
        return;
    // The position is worked out from the IDs of the present children, so the reference list may
    // name siblings that are not here. With a and c present and the reference a, b, c, the node b
    // lands between them.
    const qsizetype at = QB::indexToInsertObject<QBCondition*>(conditions_, condition, referenceIDs,
                                                          [](QBCondition* const& node) { return node->ID(); });
    insertConditions({condition}, {at});
}

QString QBCompoundCondition::description() const
{
    const QString name = typeName();
    QString text = QStringLiteral("%1 %2").arg(
        QBFrameworkLocalizedString(QStringLiteral("CompoundCondition.%1").arg(name)),
        QBFrameworkLocalizedString(QStringLiteral("CompoundCondition.%1.text").arg(name)));
    for (const QBCondition* child : conditions_) {
        // Every line of the child's text gets one more tab, not only its first, so nesting adds
        // up: a grandchild's line has one tab from its own parent and a second one here.
        for (const QString& line : child->description().split(u'\n'))
            text += QStringLiteral("\n\t") + line;
    }
    return text;
}

void QBCompoundCondition::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    QBCondition::setID(ID);
    for (QBCondition* child : conditions_)
        child->addModification();
}

void QBCompoundCondition::deleteOwnedObjects(bool recordTombstone)
{
    // The loop needs its own copy of the list: a child being deleted takes itself out of its
    // parent through removeConditions, which changes conditions_ during the loop.
    const QList<QBCondition*> children = conditions_;
    for (QBCondition* child : children)
        deleteChild(child, QStringLiteral("parent"));
    // The base class comes last; it takes this node out of its own parent once the children are
    // dealt with.
    QBCondition::deleteOwnedObjects(recordTombstone);
}

void QBCompoundCondition::readColumns(QBDatabaseResultSet& row)
{
    QBCondition::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    // Loading recurses, as a child that is itself a compound reads its children in the same way.
    // The chain object must therefore live until all rows are done, and each row has to pass
    // mayLoadChild before an object is made from it.
    QBRulesSupport::LoadingChain chain(manager, ID());
    QBRulesSupport::forEachRow(
        manager, QStringLiteral("SELECT * FROM QBCondition WHERE \"parent\" = :parent ORDER BY \"index\""),
        QStringLiteral("parent"), ID(), [&](QBDatabaseResultSet& child) {
            if (!QBRulesSupport::LoadingChain::mayLoadChild(manager, child.stringForColumn(QStringLiteral("ID")),
                                                            "QBCondition"))
                return;
            // Leaves and compounds share the table, so the class is taken from the row; a row that
            // yields no class is skipped.
            const QBClass* cls = QBRulesSupport::classForRow(child, QBCondition::staticClass());
            if (!cls)
                return;
            // The plain append keeps loading from counting as an edit. The order comes from the
            // query, and the child reads its parent and index from its own row.
            if (auto* node = dynamic_cast<QBCondition*>(QBDatabaseObject::createFromRow(*cls, manager, child)))
                conditions_.append(node);
        });
}

void QBCompoundCondition::takeValuesFrom(const QBDatabaseObject& source)
{
    QBCondition::takeValuesFrom(source);
    const auto* compound = dynamic_cast<const QBCompoundCondition*>(&source);
    if (!compound)
        return;
    QBDatabaseManager* manager = databaseManager();
    // The source's owner may belong to another manager, so the owner is looked up here by ID and
    // is none when this manager does not give one.
    owner_ = compound->owner_ ? manager->objectWithID(compound->owner_->ID()) : nullptr;
    // During an import the parent may become available later than the child, so the child's own
    // takeValuesFrom requests it and inserts itself by the order of the source's siblings.
    if (isBeingImported()) {
        // Each child inserts itself here once imported.
        for (QBCondition* child : compound->conditions_)
            child->importInDatabaseManager(manager);
        return;
    }
    // A copied child sets its own parent and index in takeValuesFrom, so only the list has to be
    // filled, in the source's order.
    for (QBCondition* child : compound->conditions_) {
        if (auto* copy = dynamic_cast<QBCondition*>(child->copyInDatabaseManager(manager)))
            conditions_.append(copy);
    }
}

std::optional<QBPredicate> QBCompoundCondition::predicate() const
{
    // This test comes before the type is looked at, so an empty Not is true as well, not the
    // negation of true.
    if (conditions_.isEmpty())
        return QBPredicate::truePredicate();
    QList<QBPredicate> subpredicates;
    subpredicates.reserve(conditions_.size());
    for (const QBCondition* child : conditions_) {
        // A child without a predicate is left out and does not spoil the whole: And over a, b and
        // such a child becomes a AND b.
        if (std::optional<QBPredicate> sub = child->predicate())
            subpredicates.append(*sub);
    }
    switch (type_) {
    case Not:
        if (subpredicates.size() == 1)
            return QBPredicate::notPredicate(subpredicates.first());
        // Not means that none of the children holds: with a true and b false the inner OR is true
        // and the result false.
        return QBPredicate::notPredicate(QBPredicate::orPredicate(subpredicates));
    case And: return QBPredicate::andPredicate(subpredicates);
    case Or: return QBPredicate::orPredicate(subpredicates);
    default:
        qCWarning(lcQBRules) << "Condition" << ID() << "has the unknown compound type" << type_;
        return QBPredicate::falsePredicate();
    }
}

QString QBCompoundCondition::synchronizationDescription() const
{
    if (owner_)
        return QBRulesSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("CompoundCondition")),
                                          {owner_->synchronizationDescription()});
    return QBCondition::synchronizationDescription();
}

QBSynchronizationChangeList QBCompoundCondition::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBCondition::compareWithObject(other);
    const auto* compound = dynamic_cast<const QBCompoundCondition*>(other);
    if (!compound)
        return changes;
    // Only the order of the children is compared here; a child that moved to another parent is
    // reported by the child's own compareWithObject.
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareOrderBetweenArray(
                     QBRulesSupport::storedObjects(conditions_), this, QBRulesSupport::storedObjects(compound->conditions_),
                     other, QStringLiteral("CompoundCondition.conditions"),
                     [](QBDatabaseObject* target, const QStringList& IDs) {
                         // The change may be applied to either side, so the function captures
                         // nothing and works on the target it is given.
                         auto* node = dynamic_cast<QBCompoundCondition*>(target);
                         if (!node)
                             return;
                         // The target's current children are rearranged, and setConditions makes
                         // this an ordinary edit with undo.
                         node->setConditions(QB::reorderedArrayWithIDs<QBCondition*>(
                             node->conditions(), IDs, [](QBCondition* const& child) { return child->ID(); }));
                     }));
    return changes;
}

void QBCompoundCondition::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBCondition::encodeWithCoder(coder);
    // The owner is only referred to, hence the conditional encoding; the children belong to this
    // node and are encoded in full.
    coder.encodeConditionalObject(owner_, QStringLiteral("owner"));
    coder.encodeObject(QVariant(qbWrapList(conditions_)), QStringLiteral("conditions"));
}

void QBCompoundCondition::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBCondition::initWithCoder(coder);
    owner_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("owner"));
    conditions_ = coder.decodeArrayOfObjects<QBCondition>(QStringLiteral("conditions"));
    // An archive can list a node among its own descendants. Such links are cut before anything
    // walks the tree; the first function gives a node's children, with an empty list for leaves,
    // and the second removes one link.
    QBRulesSupport::breakCycles<QBCondition>(
        this,
        [](QBCondition* node) {
            auto* compound = dynamic_cast<QBCompoundCondition*>(node);
            return compound ? compound->conditions_ : QList<QBCondition*>();
        },
        [](QBCondition* node, QBCondition* child) {
            if (auto* compound = dynamic_cast<QBCompoundCondition*>(node))
                compound->conditions_.removeAll(child);
        });
}
