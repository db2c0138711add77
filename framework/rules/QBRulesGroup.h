/*
 * Declares the group as both an item and a parent of items, which is what lets groups nest.
 * Loading, copying, archiving and deletion are overridden to take the items along.
 */
#pragma once

#include "rules/QBAbstractRule.h"
#include "rules/QBAbstractRuleParent.h"

// A folder of rules and groups (mixed, ordered). Deleting it deletes its
// whole subtree.
class QBRulesGroup : public QBAbstractRule, public QBAbstractRuleParent {
    QB_RUNTIME_CLASS(QBRulesGroup)
public:
    QBRulesGroup();
    ~QBRulesGroup() override;

    // The group is its own parent object, being a stored object itself.
    QBDatabaseObject* ruleParentObject() override { return this; }
    // Holds for an empty group too.
    bool isLeaf() const override { return false; }
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    QString defaultName() const override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
};
