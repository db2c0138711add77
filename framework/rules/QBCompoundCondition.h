#pragma once

#include <QList>
#include <QString>

#include "rules/QBCondition.h"

// An inner node: combines its ordered children with Not (0), And (1) or Or (2).
// The compound owns its children; a root compound is held by its owner (a
// rule, or an owner of the application), which sets `owner`.
class QBCompoundCondition : public QBCondition {
    QB_RUNTIME_CLASS(QBCompoundCondition)
public:
    enum Type : quint32 { Not = 0, And = 1, Or = 2 };

    QBCompoundCondition();
    ~QBCompoundCondition() override;

    // The stored object holding this node as its root; not stored here.
    QBDatabaseObject* owner() const { return owner_; }
    void setOwner(QBDatabaseObject* owner) { owner_ = owner; }

    quint32 type() const { return type_; }
    // With undo, counting a modification.
    void setType(quint32 type);
    // "Not", "And" or "Or"; none for any other type.
    QString typeName() const;
    // One of the three names sets the type; any other text is ignored.
    void setTypeName(const QString& name);

    bool isLeaf() const override { return false; }

    // The ordered children. Every change is announced under "conditions" and
    // registers its inverse.
    const QList<QBCondition*>& conditions() const { return conditions_; }
    // Nothing when the list is equal item by item.
    void setConditions(const QList<QBCondition*>& conditions);
    // Indexes ascending, one per node: each lands at its index of the result.
    void insertConditions(const QList<QBCondition*>& conditions, const QList<qsizetype>& indexes);
    void removeConditionsAtIndexes(const QList<qsizetype>& indexes);
    void addConditions(const QList<QBCondition*>& conditions);
    // Those of the nodes that are children (by identity); nothing when none is.
    void removeConditions(const QList<QBCondition*>& conditions);
    // Inserts the node where it keeps the order of the reference list of IDs.
    void insertConditionKeepingOrder(QBCondition* condition, const QStringList& referenceIDs);

    // True without children; Not over several children is NOT(OR(...));
    // otherwise the compound of the type over the children's predicates.
    // A stored type other than Not, And and Or gives the false predicate.
    std::optional<QBPredicate> predicate() const override;
    QString description() const override;

    // A new `ID` makes every child count a modification (its "parent" changes).
    void setID(const QString& ID) override;
    // Only a compound without owner is created in a copy that lacks it.
    bool shouldCreateIfMissing() const override { return owner_ == nullptr; }

    // With an owner: "CompoundCondition" filled with the owner's description.
    QString synchronizationDescription() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QBDatabaseObject* owner_ = nullptr;
    quint32 type_ = And;
    QList<QBCondition*> conditions_;
};
