#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVAccount;
class ZVTransaction;

// One statement the bank sent for an account: one row of table
// "ZVBankStatement" ("account", "date", "name", "startingBalance",
// "endingBalance"). Its account owns it and loads it; its transactions name it
// in their own "statement" column. The sum of its transactions (canceled ones
// left out) and whether it matches the balances are cached until a change of
// those transactions or of the balances.
class ZVBankStatement : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVBankStatement)
public:
    ZVBankStatement();
    ~ZVBankStatement() override;

    ZVAccount* account() const { return account_; }
    // Weak, no undo: the account's statement operations carry it.
    void setAccount(ZVAccount* account);
    const QDateTime& date() const { return date_; }
    // None means the start of today.
    void setDate(const QDateTime& date);
    const QString& name() const { return name_; }
    void setName(const QString& name);
    const QBDecimal& startingBalance() const { return startingBalance_; }
    // None means zero; a change empties the cached sum.
    void setStartingBalance(const QBDecimal& balance);
    const QBDecimal& endingBalance() const { return endingBalance_; }
    void setEndingBalance(const QBDecimal& balance);

    // The account's transactions that name this statement, read from the
    // statement's own index (kept by each transaction's statement link).
    QSet<ZVTransaction*> transactions() const;
    // Computed on the first read after a change (the cache is not part of the state).
    QBDecimal transactionsSum() const;
    bool isValid() const;
    bool hasCachedTransactionsSum() const { return transactionsSum_.has_value(); }
    // Drops the cache, announcing "transactionsSum" and "valid" only when one was held.
    void invalidateTransactionsSum();
    void computeTransactionsSum() const;

    // Kept by ZVTransaction::setStatement.
    void transactionDidLink(ZVTransaction* transaction) { linkedTransactions_.insert(transaction); }
    void transactionDidUnlink(ZVTransaction* transaction) { linkedTransactions_.remove(transaction); }

    // "BankStatement" filled with the date and the account's description.
    QString synchronizationDescription() const override;

protected:
    void awakeFromCreation() override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    ZVAccount* account_ = nullptr;
    QDateTime date_;
    QString name_;
    QBDecimal startingBalance_ = QBDecimal::zero();
    QBDecimal endingBalance_ = QBDecimal::zero();
    QSet<ZVTransaction*> linkedTransactions_;
    mutable std::optional<QBDecimal> transactionsSum_;
    mutable bool valid_ = false;
};
