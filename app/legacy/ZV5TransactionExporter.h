#pragma once

class ZV5DocumentExporter;
class ZV5ManagedObject;
class ZVAbstractTransaction;
class ZVAbstractTransactionSplit;
class ZVInvestmentTransactionInfo;

// The v5 export of transactions and schedules with their splits, owner shares
// and investment information. The side of the amounts a transaction stores is
// written from its stored values, the other side as computed; every link whose
// two ends are written in an order the export does not control is requested.
class ZV5TransactionExporter {
public:
    explicit ZV5TransactionExporter(ZV5DocumentExporter& exporter) : exporter_(exporter) {}

    ZV5ManagedObject* exportTransaction(ZVAbstractTransaction* transaction);
    ZV5ManagedObject* exportTransactionSplit(ZVAbstractTransactionSplit* split);
    ZV5ManagedObject* exportInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info);

private:
    ZV5ManagedObject* insertTransaction(ZVAbstractTransaction* transaction);
    void writeAmounts(ZV5ManagedObject* v5, const ZVAbstractTransaction& transaction) const;
    void writeAmounts(ZV5ManagedObject* v5, const ZVAbstractTransactionSplit& split) const;
    void writeOwners(ZV5ManagedObject* v5, const ZVAbstractTransactionSplit& split);

    ZV5DocumentExporter& exporter_;
};
