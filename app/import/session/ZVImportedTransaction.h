#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "import/session/ZVImportedValues.h"

class ZVImportedAccount;
class ZVImportedTransactionAction;
class ZVTransaction;
class ZVTransactionsMatch;

// One statement transaction: its raw values and raw split values, the
// transaction made for it in the session's copy, the action finalization
// takes and the match it is part of.
class ZVImportedTransaction {
public:
    ZVImportedTransaction();
    ~ZVImportedTransaction();

    // The imported account listing it (set by that account).
    ZVImportedAccount* account() const { return account_; }
    void setAccount(ZVImportedAccount* account) { account_ = account; }
    ZVImportedValues& values() { return values_; }
    const ZVImportedValues& values() const { return values_; }
    QList<ZVImportedValues>& splits() { return splits_; }
    const QList<ZVImportedValues>& splits() const { return splits_; }
    ZVTransaction* transaction() const { return transaction_; }
    void setTransaction(ZVTransaction* transaction) { transaction_ = transaction; }
    const ZVImportedTransactionAction* action() const { return action_; }
    void setAction(const ZVImportedTransactionAction* action) { action_ = action; }
    const std::shared_ptr<ZVTransactionsMatch>& match() const { return match_; }
    void setMatch(std::shared_ptr<ZVTransactionsMatch> match) { match_ = std::move(match); }

private:
    ZVImportedAccount* account_ = nullptr;
    ZVImportedValues values_;
    QList<ZVImportedValues> splits_;
    ZVTransaction* transaction_ = nullptr;
    const ZVImportedTransactionAction* action_;
    std::shared_ptr<ZVTransactionsMatch> match_;
};
