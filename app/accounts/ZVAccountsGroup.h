#pragma once

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAbstractAccountParent.h"

// An inner node of the account tree: an ordered list of accounts, persons and
// further groups. Rows in "ZVAccount" with class "ZVAccountsGroup" and no
// column of their own; a group loads, copies and deletes its children.
class ZVAccountsGroup : public ZVAbstractAccount, public ZVAbstractAccountParent {
    QB_RUNTIME_CLASS(ZVAccountsGroup)
public:
    ZVAccountsGroup();
    ~ZVAccountsGroup() override;

    QBDatabaseObject* accountParentObject() override { return this; }

    // An empty name becomes the framework's "NewGroup" text, then the tree's rules apply.
    void setName(const QString& name) override;
    bool isLeaf() const override { return false; }
    // When at least one child is (a bank account, or a group holding one).
    bool isAccount() const override;
    bool ownsAccounts() const override;
    // When every child is a person (an empty group too).
    bool isPerson() const override;
    // The framework's "Group" image.
    QImage defaultIcon() const override;
    // The union of the children's transactions.
    QSet<ZVTransaction*> transactions() const override;
    // Does nothing: a group books nothing itself.
    void setTransactions(const QSet<ZVTransaction*>& transactions) override;
    // To the first leaf of the group, or of the library when the group has none.
    void addTransactions(const QSet<ZVTransaction*>& transactions) override;
    void addTransaction(ZVTransaction* transaction) override;
    // Each from its own account.
    void removeTransactions(const QSet<ZVTransaction*>& transactions) override;
    // Icon "Group" and the children's snapshots in order.
    ZVLAccount lightRepresentation() const override;

    // After the base's changes, the order of the children ("AccountsGroup.accounts").
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // Archive key after the base's: "accounts", the children with their subtrees.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    // The children's cached figures, converted into the group's currency and added.
    void computeBalances() override;
    void computeOwnedAccountsBalance() override;
    void computeSituations() override;
    void computeSecurityInfos() override;

    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // Where added transactions go: the first leaf of the group, else of the library.
    ZVAbstractAccount* receivingLeaf() const;
};
