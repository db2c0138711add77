#pragma once

#include <QList>
#include <QStringList>

#include "store/QBTreeParent.h"

class QBDatabaseObject;
class ZVAbstractAccount;

// What holds nodes of the account tree: account groups and the library (for
// the top level). Every member has the holder as parent and its position as
// index; each operation registers its inverse as undo and announces its change
// of "accounts". A node is never placed under itself or one of its descendants.
class ZVAbstractAccountParent : public QBTreeParent<ZVAbstractAccount> {
public:
    // The holder as a stored object (the group or the library).
    virtual QBDatabaseObject* accountParentObject() = 0;

    const QList<ZVAbstractAccount*>& accounts() const { return treeChildren(); }
    // Nothing when the list is equal item by item; a list holding an ancestor is refused whole.
    void setAccounts(const QList<ZVAbstractAccount*>& accounts) { setTreeChildren(accounts); }
    // Indexes ascending, one per node: each lands at its index of the result.
    void insertAccounts(const QList<ZVAbstractAccount*>& accounts, const QList<qsizetype>& indexes)
    {
        insertTreeChildren(accounts, indexes);
    }
    void removeAccountsAtIndexes(const QList<qsizetype>& indexes) { removeTreeChildrenAtIndexes(indexes); }
    // The one-element forms, the list's mutators for key-value coding (the lists' screens).
    void insertAccount(ZVAbstractAccount* account, qsizetype index) { insertAccounts({account}, {index}); }
    void removeAccountAt(qsizetype index) { removeAccountsAtIndexes({index}); }
    void addAccounts(const QList<ZVAbstractAccount*>& accounts) { addTreeChildren(accounts); }
    // Those of the nodes that are members (by identity); nothing when none is.
    void removeAccounts(const QList<ZVAbstractAccount*>& accounts) { removeTreeChildren(accounts); }
    // Inserts the node where it keeps the order of the reference list of IDs.
    void insertAccountKeepingOrder(ZVAbstractAccount* account, const QStringList& referenceIDs)
    {
        insertTreeChildKeepingOrder(account, referenceIDs);
    }

    // False (logged) when the account is this holder or one of its ancestors.
    bool canHoldAccount(const ZVAbstractAccount* account) { return account && mayHoldTreeChild(account); }

    // Reads the rows of "ZVAccount" whose "parent" is this holder, in stored
    // order, each as the class its "class" column names, with its subtree.
    void loadAccounts();

protected:
    // For loading and copying: the list without upkeep.
    QList<ZVAbstractAccount*>& storedAccounts() { return storedTreeChildren(); }

private:
    QBDatabaseObject* treeHolderObject() final { return accountParentObject(); }
    const Upkeep& treeUpkeep() const final;
};
