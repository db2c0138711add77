#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "platform/QBPredicate.h"
#include "store/QBDatabaseObject.h"

class QBComparisonCondition;
class QBCompoundCondition;

// A node of a stored condition tree: a compound (Not, And, Or over its
// ordered children) or a comparison (the value at a key path compared with a
// parameter). All nodes live in table QBCondition, told apart by "class".
// Never instantiated by itself.
class QBCondition : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBCondition)
public:
    QBCondition();
    ~QBCondition() override;

    // The compound whose list holds this node; none for a root.
    QBCompoundCondition* parent() const { return parent_; }
    // Count a modification; no undo of their own (the list operations register it).
    void setParent(QBCompoundCondition* parent);
    // Position in the parent's list; 0 for a new node, -1 once removed.
    qint64 index() const { return index_; }
    void setIndex(qint64 index);

    virtual bool isLeaf() const { return true; }

    // The predicate the node stands for, built from its parts at this moment
    // (a relative date is relative to now); none for the base class.
    virtual std::optional<QBPredicate> predicate() const { return std::nullopt; }

    // Makes a new comparison condition in the manager from the template
    // registered under the name (a key path, "ANY " or "ALL " in front), or
    // answers nullptr when there is no such template. The condition
    // templates provide it over their map of templates.
    using ConditionFactory = std::function<QBComparisonCondition*(const QString& templateName, QBDatabaseManager*)>;
    // A new tree in the manager from a predicate, its comparisons made by the
    // templates; nullptr for what cannot be converted (see the .cpp).
    static QBCondition* conditionFromPredicate(const QBPredicate& predicate, const ConditionFactory& templates,
                                               QBDatabaseManager* manager);

    // One line (a compound: one line per node, children indented by a tab).
    virtual QString description() const { return {}; }

    // "Condition" filled with the 1-based position and the parent's
    // description; none without a parent.
    QString synchronizationDescription() const override;
    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // The archive keys of the pasteboard and of duplicates; decoding sets the fields directly.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // The node stored under the ID (of the condition class its row names), with
    // its subtree; nullptr when there is none.
    static QBCondition* loadConditionWithID(QBDatabaseManager* manager, const QString& ID);

protected:
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QBCompoundCondition* parent_ = nullptr;
    qint64 index_ = 0;
};
