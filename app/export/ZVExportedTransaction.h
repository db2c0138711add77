#pragma once

#include <QList>

#include <memory>

#include "export/ZVExportedValues.h"

class ZVAbstractTransaction;
class ZVExportedAccount;

// One transaction of an export run with its formatted values and, per split
// in the transaction's order, the split's formatted values. Never stored.
class ZVExportedTransaction : public std::enable_shared_from_this<ZVExportedTransaction> {
public:
    // The record listing it, set by ZVExportedAccount.
    const ZVExportedAccount* account() const { return account_; }
    void setAccount(const ZVExportedAccount* account) { account_ = account; }
    ZVAbstractTransaction* transaction() const { return transaction_; }
    void setTransaction(ZVAbstractTransaction* transaction) { transaction_ = transaction; }
    ZVExportedValues& values() { return values_; }
    const ZVExportedValues& values() const { return values_; }
    QList<ZVExportedValues>& splits() { return splits_; }
    const QList<ZVExportedValues>& splits() const { return splits_; }

private:
    const ZVExportedAccount* account_ = nullptr;
    ZVAbstractTransaction* transaction_ = nullptr;
    ZVExportedValues values_;
    QList<ZVExportedValues> splits_;
};
