#pragma once

#include "transactions/ZVAbstractTransactionSplit.h"

class ZVSplitBudgetPeriod;
class ZVScheduledTransactionSplit;

// The split of a real transaction (ZVTransaction), in table
// "ZVTransactionSplit". Its two own columns, "scheduledSplit" (the ID of the
// schedule's split template that generated it, which keeps it through its
// own set operations) and "budgetItemPeriod" (the budget period its amount
// counts in), are kept as the IDs read; neither is archived. It keeps the totals that depend
// on its amount current (budget period, invoice, account) and asks the
// library to recompute schedules and budgets.
class ZVTransactionSplit : public ZVAbstractTransactionSplit {
    QB_RUNTIME_CLASS(ZVTransactionSplit)
public:
    ZVTransactionSplit();
    ~ZVTransactionSplit() override;
    // A document holds these by the million: each takes a slot of its own size (QBObjectSlab).
    static void* operator new(std::size_t bytes);
    static void operator delete(void* storage, std::size_t bytes);

    const QString& scheduledSplitID() const { return links().scheduledSplitID; }
    void setScheduledSplitID(const QString& ID);
    // The template named by scheduledSplitID, when the document holds it.
    ZVScheduledTransactionSplit* scheduledSplit() const;
    const QString& budgetItemPeriodID() const { return links().budgetItemPeriodID; }
    // The stored ID; the period follows when the document holds it.
    void setBudgetItemPeriodID(const QString& ID);
    ZVSplitBudgetPeriod* budgetItemPeriod() const { return links().budgetItemPeriod; }
    // With undo; asks for a budget recomputation.
    void setBudgetItemPeriod(ZVSplitBudgetPeriod* period);
    // The split's place in its period's list (-1 outside one), kept by the
    // period so that leaving it costs no search.
    qsizetype budgetItemPeriodSlot() const { return links().budgetItemPeriodSlot; }
    void setBudgetItemPeriodSlot(qsizetype slot);

    // After an amount that counts changed: the transaction's own effects when
    // summed, the budget period's balances, the invoice's amounts, then the
    // library's recomputations of schedules and budgets.
    void amountDidChange();

    void setCategory(ZVCategory* category) override;
    // Ignored splits leave their budget period.
    void setIgnoredInBudgets(bool ignored) override;
    void setRefund(bool refund) override;

    // Not for the occurrences of a schedule an account detail maintains.
    bool shouldCreateIfMissing() const override;
    // The base comparison, then the budget period as a reference.
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;

protected:
    // The stored amounts count in a summed transaction, the ratio in a
    // proportional one.
    void storedAmountDidChange(bool ratio) override;
    // Its overrides of the plain setters add nothing while loading, but for a split in a period.
    bool storesPlainColumnsWhileLoading() const override { return !budgetItemPeriod(); }
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void askForRecomputation(bool scheduledTransactions) const;

    // What only some splits have: the schedule's template that made them and the
    // budget period they count in. Made when one is first set and kept while the
    // split lives (the getters hand out references); without it every value reads
    // as its default (noLinks_). The links live in a table beside the splits, which
    // the split's mark (subclassMark) says to look in: a split of a document of a
    // million holds not even a pointer for them.
    struct Links {
        QString scheduledSplitID;
        QString budgetItemPeriodID;
        ZVSplitBudgetPeriod* budgetItemPeriod = nullptr;
        qsizetype budgetItemPeriodSlot = -1;
    };
    struct LinksTable;
    static LinksTable& linksTable();
    static const Links noLinks_;
    const Links& links() const { return subclassMark() ? markedLinks() : noLinks_; }
    const Links& markedLinks() const;
    Links& linksForWriting();
};
