#pragma once

#include <QList>

#include "platform/QBDecimal.h"

class ZVImportPlugin;
class ZVTransaction;

// Transactions an import made matched with transactions the document
// already had. At finalization the existing side takes the amount
// difference (the first of them) and the fields the configuration enables.
class ZVTransactionsMatch {
public:
    ZVTransactionsMatch(QList<ZVTransaction*> importedTransactions, QList<ZVTransaction*> existingTransactions);

    const QList<ZVTransaction*>& importedTransactions() const { return importedTransactions_; }
    const QList<ZVTransaction*>& existingTransactions() const { return existingTransactions_; }
    // The imported amounts minus the existing ones, each step rounded in the
    // currency of that transaction's account.
    QBDecimal difference() const;
    // Linked transfer counterparts are never touched.
    void updateExistingTransactionsWithSettings(const ZVImportPlugin& settings);

private:
    QList<ZVTransaction*> importedTransactions_;
    QList<ZVTransaction*> existingTransactions_;
};
