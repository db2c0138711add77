#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "store/QBTreeParent.h"

class QBAbstractRule;
class QBDatabaseObject;

// What every holder of rules offers: a rule group, and the application's
// root object for the first level. The holder keeps the ordered list; every
// item has the holder as parent and its position as index, removed items have
// none and -1. Each operation registers its inverse with the holder's undo
// manager and announces its change of "rules".
//
// A holder derives from QBDatabaseObject and from this class, and answers
// ruleParentObject() with itself.
class QBAbstractRuleParent : public QBTreeParent<QBAbstractRule> {
public:
    virtual QBDatabaseObject* ruleParentObject() = 0;

    const QList<QBAbstractRule*>& rules() const { return treeChildren(); }
    // Nothing when the list is equal item by item; a rule that would come under itself is left out.
    void setRules(const QList<QBAbstractRule*>& rules) { setTreeChildren(rules); }
    // Indexes ascending, one per rule: each lands at its index of the result.
    void insertRules(const QList<QBAbstractRule*>& rules, const QList<qsizetype>& indexes)
    {
        insertTreeChildren(rules, indexes);
    }
    void removeRulesAtIndexes(const QList<qsizetype>& indexes) { removeTreeChildrenAtIndexes(indexes); }
    void addRules(const QList<QBAbstractRule*>& rules) { addTreeChildren(rules); }
    // Those of the rules that are in the list (by identity); others are ignored.
    void removeRules(const QList<QBAbstractRule*>& rules) { removeTreeChildren(rules); }
    // Inserts the rule where it keeps the order of the reference list of IDs.
    void insertRuleKeepingOrder(QBAbstractRule* rule, const QStringList& referenceIDs)
    {
        insertTreeChildKeepingOrder(rule, referenceIDs);
    }
    // Orders the list by name as a file browser does (case-insensitive, digits
    // by value) in one undoable step, then every nested group, depth first.
    void sortRulesAlphabetically();

    // Reads the rules and groups whose "parent" is this holder, in stored
    // order, each with its subtree (the application's root object calls it for
    // the first level). Rows that would loop back to an ancestor are skipped.
    void loadRules();

protected:
    // For loading and copying: the list without upkeep.
    QList<QBAbstractRule*>& storedRules() { return storedTreeChildren(); }

private:
    QBDatabaseObject* treeHolderObject() final { return ruleParentObject(); }
    const Upkeep& treeUpkeep() const final;
};
