/*
 * Implements what leaves and compounds of the condition tree have in common: their place under a
 * parent, their storage, and their creation from a predicate. A node's place is held twice, in the
 * parent's list and in parent_ and index_ here, and the compound's editing methods keep both in
 * step. Reading, copying and decoding restore only the node's side, while an import waits for the
 * parent and then inserts the node through it. conditionFromPredicate works recursively and leaves
 * the making of leaves to the caller's templates.
 */
#include "rules/QBCondition.h"
#include "platform/QBLocalizedString.h"

#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConditionSyntax.h"
#include "rules/QBParameter.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

// Nodes of different classes share one table, so "class" records what to create for a row.
// "parent" and "index" are bound in prepareBlock and read in readColumns; a name changed here must
// change there too.
QB_DEFINE_STORED_CLASS(QBCondition, QBDatabaseObject, [](QBStoredClassBuilder<QBCondition>& c) {
    c.table(QStringLiteral("QBCondition"));
    c.column({QStringLiteral("class"), QBColumnEncoding::Class});
    // The place in the tree: kept by the parent's ordered children.
    c.customColumns({QStringLiteral("parent"), QStringLiteral("index")});
    c.property(QStringLiteral("parent"), &QBCondition::parent);
    c.property(QStringLiteral("index"), &QBCondition::index);
    c.property(QStringLiteral("leaf"), &QBCondition::isLeaf);
    c.property(QStringLiteral("description"), &QBCondition::description);
})

QBCondition::QBCondition() = default;
QBCondition::~QBCondition() = default;

void QBCondition::setParent(QBCompoundCondition* parent)
{
    // An unchanged value returns early, so a child that stays where it is neither announces a
    // change nor counts a modification.
    if (parent_ == parent)
        return;
    // This sets just the child's side of the link. To move a node, use the compound's methods,
    // which change the list and call this.
    parent_ = parent;
    didChangeValueForKey(u"parent");
    addModification();
}

void QBCondition::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void QBCondition::deleteOwnedObjects(bool recordTombstone)
{
    // Leaving the parent's list first keeps the parent from holding a deleted node. The removal
    // also clears parent_ through the callback of the ordered children.
    if (parent_)
        parent_->removeConditions({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

QBDatabaseBinder QBCondition::prepareBlock() const
{
    QBDatabaseBinder base = QBDatabaseObject::prepareBlock();
    // Both values are taken now and captured by value, so the binder writes the state of this
    // moment and does not touch the node when it runs.
    const QString parentID = QBRulesSupport::IDOf(parent_);
    const qint64 index = index_;
    return [base, parentID, index](QBDatabaseQuery& query) {
        base(query);
        query.setString(parentID, QStringLiteral("parent"));
        query.setInt64(index, QStringLiteral("index"));
    };
}

QBCondition* QBCondition::loadConditionWithID(QBDatabaseManager* manager, const QString& ID)
{
    if (!manager || ID.isEmpty())
        return nullptr;
    return QBRulesSupport::loadObjectWithID<QBCondition>(manager, QStringLiteral("QBCondition"), ID);
}

void QBCondition::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    // A null column marks a node without a parent, such as the root of a tree; parent_ then stays
    // none.
    if (!row.isNullForColumn(QStringLiteral("parent")))
        parent_ = databaseManager()->objectWithID<QBCompoundCondition>(row.stringForColumn(QStringLiteral("parent")));
    index_ = row.int64ForColumn(QStringLiteral("index"));
}

void QBCondition::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* condition = dynamic_cast<const QBCondition*>(&source);
    if (!condition)
        return;
    QBCompoundCondition* sourceParent = condition->parent_;
    // A copy takes its place directly: the parent is looked up by the source parent's ID and the
    // index is taken over, while the compound's takeValuesFrom puts the copy into its list.
    if (!isBeingImported()) {
        if (sourceParent)
            parent_ = databaseManager()->objectWithID<QBCompoundCondition>(sourceParent->ID());
        index_ = condition->index_;
        return;
    }
    if (!sourceParent)
        return;
    // The order is recorded now, because the source's siblings may have changed by the time the
    // parent is found.
    QStringList siblingIDs;
    for (const QBCondition* sibling : sourceParent->conditions())
        siblingIDs.append(sibling->ID());
    // The request may be answered after this node is gone, so the callback holds it weakly and
    // then does nothing.
    QBWeakPointer<QBCondition> self(this);
    databaseManager()->requestObjectWithID(sourceParent->ID(), [self, siblingIDs](QBDatabaseObject* found) {
        QBCondition* node = self.get();
        if (!node)
            return;
        auto* parent = dynamic_cast<QBCompoundCondition*>(found);
        // If the parent is missing or deleted, the imported node would belong to no tree, so it is
        // deleted.
        if (parent && !parent->isDeleted())
            parent->insertConditionKeepingOrder(node, siblingIDs);
        else
            node->deleteObject();
    });
}

namespace {

QBCompoundCondition* makeCompound(QBDatabaseManager* manager, quint32 type, const QList<QBCondition*>& children)
{
    auto* compound = QBDatabaseObject::create<QBCompoundCondition>(manager);
    if (!compound)
        return nullptr;
    compound->setType(type);
    // setConditions gives the children their parent and index, which a freshly made child does not
    // have yet.
    compound->setConditions(children);
    return compound;
}

QBComparisonCondition* makeComparison(const QBCondition::ConditionFactory& templates, QBDatabaseManager* manager,
                                      const QString& key, const QString& conditionOperator, const QVariant& value)
{
    // An empty factory and a key without a template both end in none, and the callers pass that
    // on.
    QBComparisonCondition* condition = templates ? templates(key, manager) : nullptr;
    if (!condition)
        return nullptr;
    // The operator from the predicate replaces the default set by the template. The value can be
    // stored only if the template gave the node a parameter.
    condition->setOperator(conditionOperator);
    if (QBParameter* parameter = condition->parameter())
        parameter->setValue(value);
    return condition;
}

// The constant values of the right side of an IN comparison: the constants of
// an aggregate, or the elements of a constant list (a single constant counts
// as a one-element list). nullopt when an element is not a constant.
std::optional<QVariantList> elementsOf(const QBExpression& right)
{
    QVariantList elements;
    if (right.expressionType() == QBExpression::AggregateExpressionType) {
        for (const QBExpression& element : right.collection()) {
            if (element.expressionType() != QBExpression::ConstantValueExpressionType)
                return std::nullopt;
            elements.append(element.constantValue());
        }
        return elements;
    }
    const QVariant value = right.constantValue();
    // Lists of strings are taken apart first, each string becoming an element of its own.
    if (value.typeId() == QMetaType::QStringList) {
        for (const QString& text : value.toStringList())
            elements.append(text);
    } else if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString
               && value.typeId() != QMetaType::QByteArray) {
        // Strings and byte arrays are kept out of this branch so that they count as one value: the
        // constant "abc" gives the single element "abc".
        elements = value.toList();
    } else if (value.isValid()) {
        // An invalid constant adds nothing; the resulting empty list makes the caller return none.
        elements.append(value);
    }
    return elements;
}

} // namespace

// Compound predicates convert their subpredicates and keep those that give a
// node; comparisons need a key path on the left and a constant or aggregate
// on the right, and a template under the key (the key path with "ANY " or
// "ALL " for the modifier). IN becomes an Or of equalities ("ALL k IN {...}":
// Not(Or(ANY k != ...))). The constants and any other predicate give none,
// and so do a between comparison and an IN over an empty collection.
QBCondition* QBCondition::conditionFromPredicate(const QBPredicate& predicate, const ConditionFactory& templates,
                                                 QBDatabaseManager* manager)
{
    if (!manager)
        return nullptr;
    if (predicate.isCompound()) {
        QList<QBCondition*> children;
        for (const QBPredicate& sub : predicate.subpredicates()) {
            if (QBCondition* child = conditionFromPredicate(sub, templates, manager))
                children.append(child);
        }
        // The cast relies on the predicate's compound types having the same numbers as
        // QBCompoundCondition::Type, with Not 0, And 1 and Or 2. If no subpredicate could be
        // converted, the result is still a compound, without children.
        return makeCompound(manager, quint32(predicate.compoundPredicateType()), children);
    }
    if (!predicate.isComparison())
        return nullptr;
    const QBExpression& left = predicate.leftExpression();
    const QBExpression& right = predicate.rightExpression();
    if (left.expressionType() != QBExpression::KeyPathExpressionType
        || (right.expressionType() != QBExpression::ConstantValueExpressionType
            && right.expressionType() != QBExpression::AggregateExpressionType))
        return nullptr;

    // The modifier becomes part of the template key: ANY over the path tags.name looks for a
    // template named "ANY tags.name".
    QString key = left.keyPath();
    const auto modifier = predicate.comparisonPredicateModifier();
    if (modifier == QBPredicate::AnyPredicateModifier)
        key = QStringLiteral("ANY ") + key;
    else if (modifier == QBPredicate::AllPredicateModifier)
        key = QStringLiteral("ALL ") + key;

    const auto type = predicate.predicateOperatorType();
    // IN must get past this check as well, although its text is not used for the equalities made
    // below.
    const std::optional<QString> conditionOperator =
        QBConditionOperator::textForPredicate(type, predicate.options(), predicate.customSelector());
    if (!conditionOperator)
        return nullptr;

    if (type == QBPredicate::InPredicateOperatorType) {
        const std::optional<QVariantList> elements = elementsOf(right);
        if (!elements || elements->isEmpty())
            return nullptr;
        // Without a modifier, k IN {1, 2} becomes k = 1 and k = 2 under an Or. With ANY the key
        // already carries its prefix, so each comparison reads ANY k = 1 and so on.
        QString elementOperator = QStringLiteral("=");
        if (modifier == QBPredicate::AllPredicateModifier) {
            key = QStringLiteral("ANY ") + left.keyPath();
            elementOperator = QStringLiteral("!=");
        }
        QList<QBCondition*> comparisons;
        for (const QVariant& element : *elements) {
            QBComparisonCondition* comparison = makeComparison(templates, manager, key, elementOperator, element);
            if (!comparison)
                return nullptr; // no template: the first element already tells
            comparisons.append(comparison);
        }
        QBCompoundCondition* any = makeCompound(manager, QBCompoundCondition::Or, comparisons);
        if (modifier == QBPredicate::AllPredicateModifier)
            return makeCompound(manager, QBCompoundCondition::Not, {any});
        return any;
    }
    // A leaf compares with a single parameter value, so an aggregate is of use only to the IN case
    // above.
    if (right.expressionType() != QBExpression::ConstantValueExpressionType)
        return nullptr;
    return makeComparison(templates, manager, key, *conditionOperator, right.constantValue());
}

QString QBCondition::synchronizationDescription() const
{
    if (!parent_)
        return {};
    // The cast is needed only because the list holds non-const pointers; nothing is changed.
    // Positions are counted from 1 in the text, so the first child is shown as 1.
    const qsizetype position = parent_->conditions().indexOf(const_cast<QBCondition*>(this));
    return QBRulesSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Condition")),
                                      {QString::number(position + 1), parent_->description()});
}

QBSynchronizationChangeList QBCondition::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    const auto* condition = dynamic_cast<const QBCondition*>(other);
    QBCompoundCondition* otherParent = condition ? condition->parent_ : nullptr;
    // The siblings of both sides are passed along so that the change can also restore the node's
    // place among them; a node without a parent has an empty list.
    QBRulesSupport::addChange(
        changes,
        QBSynchronizationChange::compareParent(
            parent_, this, parent_ ? QBRulesSupport::storedObjects(parent_->conditions()) : QList<QBDatabaseObject*>(),
            otherParent, other,
            otherParent ? QBRulesSupport::storedObjects(otherParent->conditions()) : QList<QBDatabaseObject*>(),
            QStringLiteral("Condition.parent"),
            [](QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList& siblingIDs) {
                auto* node = dynamic_cast<QBCondition*>(target);
                if (!node)
                    return;
                auto* compound = dynamic_cast<QBCompoundCondition*>(parent);
                // No parent on the chosen side means that the node has no place in that tree, so
                // it is deleted, as in an import.
                if (!compound) {
                    node->deleteObject();
                    return;
                }
                // The node must leave its old list first. insertConditions refuses a node it
                // already holds, and another compound would go on listing it.
                if (node->parent())
                    node->parent()->removeConditions({node});
                compound->insertConditionKeepingOrder(node, siblingIDs);
            }));
    return changes;
}

void QBCondition::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // The parent owns the child and not the reverse, so encoding a node does not by itself ask for
    // its parent to be encoded.
    coder.encodeConditionalObject(parent_, QStringLiteral("parent"));
    coder.encodeInt64(index_, QStringLiteral("index"));
}

void QBCondition::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    parent_ = coder.decodeObjectOfClass<QBCompoundCondition>(QStringLiteral("parent"));
    // A parent chain that loops (a hostile archive) is cut here.
    QList<const QBCondition*> seen{this};
    // The list starts with this node, so a node that is its own parent is caught at the first
    // step. A chain longer than maxDepth is treated like a loop, which also bounds the walk. Only
    // this node's link is cut; the nodes above keep theirs.
    for (const QBCondition* at = parent_; at; at = at->parent_) {
        if (seen.contains(at) || seen.size() > QBRulesSupport::LoadingChain::maxDepth) {
            qCWarning(lcQBRules) << "Dropping the looping parent of a decoded condition";
            parent_ = nullptr;
            break;
        }
        seen.append(at);
    }
    index_ = coder.decodeInt64(QStringLiteral("index"));
}
