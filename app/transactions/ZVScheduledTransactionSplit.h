#pragma once

#include <QSet>

#include "transactions/ZVAbstractTransactionSplit.h"

class ZVScheduledTransaction;
class ZVTransaction;
class ZVTransactionSplit;

// A split template of a schedule, in table "ZVScheduledTransactionSplit"
// (the split columns, nothing of its own). It makes the split of every
// occurrence its schedule generates, keeps those still attached (`splits`,
// loaded by their "scheduledSplit" column) and passes its edits on to them.
class ZVScheduledTransactionSplit : public ZVAbstractTransactionSplit {
    QB_RUNTIME_CLASS(ZVScheduledTransactionSplit)
public:
    ZVScheduledTransactionSplit();
    ~ZVScheduledTransactionSplit() override;

    ZVScheduledTransaction* schedule() const;

    // The generated splits still attached; the operations register their
    // inverse and keep each member's template.
    const QSet<ZVTransactionSplit*>& splits() const { return splits_; }
    void setSplits(const QSet<ZVTransactionSplit*>& splits);
    void addSplits(const QSet<ZVTransactionSplit*>& splits);
    void removeSplits(const QSet<ZVTransactionSplit*>& splits);
    // The attached generated split of that occurrence.
    ZVTransactionSplit* split(qint64 occurrence) const;
    // A new split of the occurrence: ID derived from the template's, stored
    // values copied, linked to the other schedule's split of the same
    // occurrence, attached to this template.
    ZVTransactionSplit* createSplitForTransaction(ZVTransaction* transaction);

    qint64 disablePropagationCount() const { return disablePropagationCount_; }
    void setDisablePropagationCount(qint64 count) { disablePropagationCount_ = count; }
    void disablePropagation() { ++disablePropagationCount_; }
    void enablePropagation() { --disablePropagationCount_; }
    bool shouldPropagate() const { return disablePropagationCount_ == 0; }
    // Sets the template's value on every attached generated split (nothing
    // while undoing or redoing).
    void propagateChangeForKeyPath(const QString& keyPath);

    // Re-derives the generated splits' IDs.
    void setID(const QString& ID) override;
    void setTaxesCategory(const QString& text) override;
    void setComment(const QString& text) override;
    void setProject(const QString& text) override;
    void setCategory(ZVCategory* category) override;
    void setIgnoredInBudgets(bool ignored) override;
    void setInvoice(ZVSplitInvoice* invoice) override;
    void setIgnoredInReports(bool ignored) override;
    void setIgnoredInAverageBalance(bool ignored) override;
    void setRefund(bool refund) override;
    void setOwners(const QList<ZVOwner*>& owners) override;
    void insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes) override;
    void removeOwnersAtIndexes(const QList<qsizetype>& indexes) override;
    using ZVAbstractTransactionSplit::setAmount;
    using ZVAbstractTransactionSplit::setAmountWithoutTaxes;
    using ZVAbstractTransactionSplit::setTaxes;
    using ZVAbstractTransactionSplit::setTaxesRate;
    void setAmount(const QBDecimal& amount, bool updateLinkedSplit) override;
    void setAmountPreservingRawKeys(const QBDecimal& amount, bool updateLinkedSplit) override;
    void setAmountWithoutTaxes(const QBDecimal& amount, bool updateLinkedSplit) override;
    void setTaxes(const QBDecimal& taxes, bool updateLinkedSplit) override;
    void setTaxesRate(const QBDecimal& rate, bool updateLinkedSplit) override;
    // Links every attached generated split to the linked template's split of
    // the same occurrence.
    void setLinkedAccount(ZVAbstractAccount* account) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    bool isReplaying() const;
    template <class Apply>
    void onEveryGeneratedSplit(Apply apply);

    QSet<ZVTransactionSplit*> splits_;
    qint64 disablePropagationCount_ = 0;
};
