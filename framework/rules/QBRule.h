#pragma once

#include <QList>

#include "rules/QBAbstractRule.h"

class QBAction;
class QBCompoundCondition;

// A root condition and the ordered actions carried out, in order, on an
// object for which the condition holds. The rule owns both.
class QBRule : public QBAbstractRule {
    QB_RUNTIME_CLASS(QBRule)
public:
    QBRule();
    ~QBRule() override;

    QBCompoundCondition* condition() const { return condition_; }
    // Deletes the old condition (with its tombstone); with undo. The new
    // condition's owner becomes this rule.
    void setCondition(QBCompoundCondition* condition);

    // The actions; action i has this rule as `rule` and index i. Changes are
    // announced under "actions" and register their inverses.
    const QList<QBAction*>& actions() const { return actions_; }
    void setActions(const QList<QBAction*>& actions);
    void insertActions(const QList<QBAction*>& actions, const QList<qsizetype>& indexes);
    void removeActionsAtIndexes(const QList<qsizetype>& indexes);
    void addActions(const QList<QBAction*>& actions);
    void removeActions(const QList<QBAction*>& actions);
    void insertActionKeepingOrder(QBAction* action, const QStringList& referenceIDs);

    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    QString defaultName() const override;
    // A new rule gets an empty root condition of its own.
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QBCompoundCondition* condition_ = nullptr;
    QList<QBAction*> actions_;
};
