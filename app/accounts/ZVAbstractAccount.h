#pragma once

#include <QSet>
#include <QString>

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/QBDecimal.h"
#include "store/QBLibraryObject.h"

class ZVAbstractAccountParent;
class ZVAbstractSecurityInfo;
class ZVAccount;
class ZVAccountsGroup;
class ZVCurrency;
class ZVLAccount;
class ZVLibrary;
class ZVLTransaction;
class ZVOwner;
class ZVPerson;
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
    using Situations = QHash<ZVPerson*, QBDecimal>;
    // A position held through the node's transactions.
    using SecurityInfo = std::shared_ptr<ZVAbstractSecurityInfo>;

    // What an investment account holds: its positions and their value, and
    // the value of what its cleared transactions hold.
    struct SecurityPositions {
        QList<SecurityInfo> infos;
        QBDecimal balance;
        QBDecimal clearedBalance;
    };
    // How positions are computed: the securities feature installs it at
    // start-up (without it, nodes hold none).
    struct SecurityInfosComputation {
        std::function<SecurityPositions(const ZVAccount& account)> ofAccount;
        // One position per security over the positions of a group's members.
        std::function<QList<SecurityInfo>(const QList<SecurityInfo>& positions)> merged;
    };
    static void setSecurityInfosComputation(SecurityInfosComputation computation);
    static const SecurityInfosComputation& securityInfosComputation();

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
    virtual void setTransactions(const QSet<ZVTransaction*>& transactions);
    virtual void addTransactions(const QSet<ZVTransaction*>& transactions);
    // The same as adding a set of that one transaction, without making the set
    // (one per transaction an import books).
    virtual void addTransaction(ZVTransaction* transaction);
    virtual void removeTransactions(const QSet<ZVTransaction*>& transactions);
    // Room in the set for at least count transactions, so that a batch about to join grows it once.
    void reserveTransactions(qsizetype count);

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

    // The owner shares of the node: a bank account's owners, a person's own
    // owner; none for a group.
    virtual QList<ZVOwner*> owners() const { return {}; }
    // The persons of the owners drop their situations (transfers of the node changed).
    void invalidateOwnersSituations() const;
    // Placed under the library, directly or through groups.
    bool isInLibraryTree() const;
    // A snapshot of plain values with the current figures.
    virtual ZVLAccount lightRepresentation() const;

    // Cached totals in the node's currency, computed on first read by a single
    // pass (over the transactions, or over the children's cached figures for a
    // group). The setters only store: no undo, no modification, no notice.
    QBDecimal balance() const;
    QBDecimal taxesBalance() const;
    QBDecimal clearedBalance() const;
    void setBalance(const std::optional<QBDecimal>& balance) { balance_ = balance; }
    void setTaxesBalance(const std::optional<QBDecimal>& balance) { taxesBalance_ = balance; }
    void setClearedBalance(const std::optional<QBDecimal>& balance) { clearedBalance_ = balance; }
    // None for a node that owns no accounts (not-a-number).
    QBDecimal ownedAccountsBalance() const;
    void setOwnedAccountsBalance(const std::optional<QBDecimal>& balance) { ownedAccountsBalance_ = balance; }
    // The debt situation per person, and its sum.
    Situations situations() const;
    QBDecimal situationsBalance() const;
    void setSituations(const std::optional<Situations>& situations) { situations_ = situations; }
    void setSituationsBalance(const std::optional<QBDecimal>& balance) { situationsBalance_ = balance; }
    // The positions held through the node's transactions (a group's merged by
    // security) and their market value.
    QList<SecurityInfo> securityInfos() const;
    QBDecimal securitiesBalance() const;
    QBDecimal securitiesClearedBalance() const;
    void setSecurityInfos(const std::optional<QList<SecurityInfo>>& infos);
    void setSecuritiesBalance(const std::optional<QBDecimal>& balance) { securitiesBalance_ = balance; }
    void setSecuritiesClearedBalance(const std::optional<QBDecimal>& balance) { securitiesClearedBalance_ = balance; }
    // Whether any of the three balances is cached.
    bool hasCachedBalances() const { return balance_ || taxesBalance_ || clearedBalance_; }

    // Each drops its group of cached values and, only when something of it was
    // cached, announces the keys and passes the invalidation on to the parent group.
    virtual void invalidateBalances();
    virtual void invalidateSituations();
    virtual void invalidateSecurityInfos();
    virtual void invalidateOwnedAccountsBalance();

    // The amount in the node's currency: unchanged from the same currency, else
    // times the rates' quotient when both rates are set and neither is zero
    // (rounded in the node's currency), else unchanged.
    QBDecimal convertedAmount(const QBDecimal& amount, const ZVCurrency* from) const;

    // New Imported transactions filled from quick-entry records, added in one step.
    QList<ZVTransaction*> addUnclassifiedTransactions(const QList<const ZVLTransaction*>& records);

    // For the loading holder: takes the holder as parent, as read.
    void adoptLoadedParent(QBDatabaseObject* parent) { parent_ = parent; }
    // For a transaction copied on its own after this node's copy: joins it as the node's
    // copy would have taken it.
    void adoptCopiedTransaction(ZVTransaction* transaction) { transactions_.insert(transaction); }

    // While one lives, nodes read from rows leave their transactions to it, and
    // it reads the transaction table in one pass, giving each waiting node the
    // rows that name it (rows of no waiting node stay unread).
    class TransactionsLoadingBatch {
    public:
        TransactionsLoadingBatch();
        ~TransactionsLoadingBatch();
        TransactionsLoadingBatch(const TransactionsLoadingBatch&) = delete;
        TransactionsLoadingBatch& operator=(const TransactionsLoadingBatch&) = delete;
        void loadAllTransactions(QBDatabaseManager* manager);
        static bool isActive() { return current() != nullptr; }

    private:
        friend class ZVAbstractAccount;
        void end();
        static TransactionsLoadingBatch*& current();
        TransactionsLoadingBatch* previous_ = nullptr;
        bool ended_ = false;
        QHash<QString, ZVAbstractAccount*> waiting_;
    };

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
    // Fill the cached values (the kinds replace them).
    virtual void computeBalances();
    virtual void computeOwnedAccountsBalance() {}
    // Sums the situations map (the kinds that have situations build it first).
    virtual void computeSituations();
    virtual void computeSecurityInfos();

    ZVLibrary* library() const;
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void loadTransactions();
    // Those not yet in the set, none null.
    void addNewTransactions(const QList<ZVTransaction*>& added);
    void addNewTransaction(ZVTransaction* transaction);
    // Their undo registered: puts them in the set and tells the observers.
    void insertNewTransactions(std::span<ZVTransaction* const> added);

    QBDatabaseObject* parent_ = nullptr;
    qint64 index_ = 0;
    QString comment_;
    ZVCurrency* currency_ = nullptr;
    QBDecimal warningBalance_;
    QSet<ZVTransaction*> transactions_;
    std::optional<QBDecimal> balance_;
    std::optional<QBDecimal> taxesBalance_;
    std::optional<QBDecimal> clearedBalance_;
    std::optional<QBDecimal> ownedAccountsBalance_;
    std::optional<Situations> situations_;
    std::optional<QBDecimal> situationsBalance_;
    std::optional<QList<SecurityInfo>> securityInfos_;
    std::optional<QBDecimal> securitiesBalance_;
    std::optional<QBDecimal> securitiesClearedBalance_;
};
