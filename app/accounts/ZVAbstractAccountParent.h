#pragma once

#include <QList>
#include <QStringList>

class QBDatabaseObject;
class ZVAbstractAccount;

// What holds nodes of the account tree: account groups and the library (for
// the top level). Every member has the holder as parent and its position as
// index; each operation registers its inverse as undo and announces its change
// of "accounts". A node is never placed under itself or one of its descendants.
class ZVAbstractAccountParent {
public:
    virtual ~ZVAbstractAccountParent();

    // The holder as a stored object (the group or the library).
    virtual QBDatabaseObject* accountParentObject() = 0;

    const QList<ZVAbstractAccount*>& accounts() const { return accounts_; }
    // Nothing when the list is equal item by item.
    void setAccounts(const QList<ZVAbstractAccount*>& accounts);
    // Indexes ascending, one per node: each lands at its index of the result.
    void insertAccounts(const QList<ZVAbstractAccount*>& accounts, const QList<qsizetype>& indexes);
    void removeAccountsAtIndexes(const QList<qsizetype>& indexes);
    // The one-element forms, the list's mutators for key-value coding (the lists' screens).
    void insertAccount(ZVAbstractAccount* account, qsizetype index) { insertAccounts({account}, {index}); }
    void removeAccountAt(qsizetype index) { removeAccountsAtIndexes({index}); }
    void addAccounts(const QList<ZVAbstractAccount*>& accounts);
    // Those of the nodes that are members (by identity); nothing when none is.
    void removeAccounts(const QList<ZVAbstractAccount*>& accounts);
    // Inserts the node where it keeps the order of the reference list of IDs.
    void insertAccountKeepingOrder(ZVAbstractAccount* account, const QStringList& referenceIDs);

    // False (logged) when the account is this holder or one of its ancestors.
    bool canHoldAccount(const ZVAbstractAccount* account);

    // Reads the rows of "ZVAccount" whose "parent" is this holder, in stored
    // order, each as the class its "class" column names, with its subtree.
    void loadAccounts();

protected:
    // For loading and copying: the list without upkeep.
    QList<ZVAbstractAccount*>& storedAccounts() { return accounts_; }

private:
    QList<ZVAbstractAccount*> accounts_;
};
