#pragma once

#include <QSet>

#include "store/QBDatabaseObject.h"

class ZVCurrency;

// An invoice, whose amounts are cached in its currency.
// Declared with the operations the accounts and currencies call; its own
// table, fields and behaviour come with its subsystem.
class ZVInvoice : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVInvoice)
public:
    ZVInvoice();
    ~ZVInvoice() override;

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; with undo and a modification.
    void setCurrency(ZVCurrency* currency);
    // Drops the cached amounts (none are cached yet).
    void invalidateAmounts() {}

    // The splits that name the invoice, kept by the splits themselves.
    const QSet<QBDatabaseObject*>& splits() const { return splits_; }
    void addSplit(QBDatabaseObject* split) { splits_.insert(split); }
    void removeSplit(QBDatabaseObject* split) { splits_.remove(split); }

private:
    ZVCurrency* currency_ = nullptr;
    QSet<QBDatabaseObject*> splits_;
};
