#pragma once

#include <QSet>
#include <QString>

#include "platform/QBDecimal.h"
#include "store/QBLibraryObject.h"

class ZVAbstractAccountParent;
class ZVAccountsGroup;
class ZVCurrency;
class ZVLibrary;
class ZVTransaction;

// A node of the account tree shown in the library's sidebar: a bank account
// (ZVAccount), a group of nodes (ZVAccountsGroup) or a person (ZVPerson). All
// three live in table "ZVAccount", told apart by the "class" column.
//
// Columns after those of QBLibraryObject: "parent" (the holder's ID: a group,
// or the library for the top level), "index", "comment", "currency",
// "warningBalance". A node moves only through its holder's list operations
// (ZVAbstractAccountParent), which carry the undo.
class ZVAbstractAccount : public QBLibraryObject {
    QB_RUNTIME_CLASS(ZVAbstractAccount)
public:
    ZVAbstractAccount();
    ~ZVAbstractAccount() override;

    // The holder: a ZVAccountsGroup, or the library; none outside the tree.
    QBDatabaseObject* parent() const { return parent_; }
    ZVAbstractAccountParent* accountParent() const;
    ZVAccountsGroup* parentGroup() const;
    // Invalidates the totals of the old and the new group, makes the name unique
    // among the new siblings (not while undoing or redoing) and counts a
    // modification; no undo of its own.
    void setParent(QBDatabaseObject* parent);
    qint64 index() const { return index_; }
    // Counts a modification when the value changes; no undo.
    void setIndex(qint64 index);

    // ":" becomes "/"; the name is made unique among the siblings ("Cash 2").
    void setName(const QString& name) override;

    const QString& comment() const { return comment_; }
    void setComment(const QString& comment);
    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency. Invalidates the node's totals
    // and what budgets and invoices computed in the old currency.
    void setCurrency(ZVCurrency* currency);
    const QBDecimal& warningBalance() const { return warningBalance_; }
    // Not-a-number (none) becomes zero.
    void setWarningBalance(const QBDecimal& balance);

    // The transactions booked on the node (loaded by "account"). The set
    // operations register their inverse, keep each member's account in step
    // and invalidate the balances.
    virtual QSet<ZVTransaction*> transactions() const { return transactions_; }
    const QSet<ZVTransaction*>& rawTransactions() const { return transactions_; }
    void setTransactions(const QSet<ZVTransaction*>& transactions);
    void addTransactions(const QSet<ZVTransaction*>& transactions);
    void removeTransactions(const QSet<ZVTransaction*>& transactions);

    // The names of the enclosing groups from the top down and this name,
    // joined by " : ".
    QString fullName() const;
    // The positions from the top level down to this node.
    QList<qsizetype> indexPath() const;
    // True for the node itself and for every node below it.
    bool isDescendantOfAccount(const ZVAbstractAccount* account) const;

    // Node kind (the subclasses answer their own).
    virtual bool isAccount() const { return false; }
    virtual bool isPerson() const { return false; }
    virtual bool ownsAccounts() const { return false; }
    virtual bool validatesTransactionsAutomatically() const { return false; }

    // Drop cached totals (computed by the balance code of each kind).
    virtual void invalidateBalances() {}
    virtual void invalidateSituations() {}
    virtual void invalidateSecurityInfos() {}
    virtual void invalidateOwnedAccountsBalance() {}

    // For the loading holder: takes the holder as parent, as read.
    void adoptLoadedParent(QBDatabaseObject* parent) { parent_ = parent; }

    QString synchronizationDescription() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    QBDatabaseBinder prepareBlock() const override;
    // Archive keys after the base's: "parent" (conditional), "index", "comment",
    // "currency" (its ID), "warningBalance", "transactions" (those with neither
    // schedule nor budget period).
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Walks over parent links give up beyond this depth (a damaged document).
    static constexpr int MaxDepth = 512;

protected:
    ZVLibrary* library() const;
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void loadTransactions();

    QBDatabaseObject* parent_ = nullptr;
    qint64 index_ = 0;
    QString comment_;
    ZVCurrency* currency_ = nullptr;
    QBDecimal warningBalance_;
    QSet<ZVTransaction*> transactions_;
};
