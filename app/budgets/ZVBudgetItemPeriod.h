#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>

#include <optional>
#include <vector>

#include "budgets/ZVBudgetAmountSum.h"
#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"
#include "transactions/ZVSplitBudgetPeriod.h"

class ZVAbstractAccount;
class ZVAccount;
class ZVBudgetItem;
class ZVBudgetItemPeriodAllocation;
class ZVCurrency;
class ZVTransaction;
class ZVTransactionSplit;

// One period of a budget item: the planned amount for its days and what
// happened in them (the splits the library assigns), the allocations it
// sends and receives, and its remaining transactions. Made by its item.
//
// Table "ZVBudgetItemPeriod": "item", "index", "amount", "startDate",
// "endDate" (the last day itself). Balances are in the budget's currency,
// cached until invalidated.
class ZVBudgetItemPeriod : public ZVSplitBudgetPeriod {
    QB_RUNTIME_CLASS(ZVBudgetItemPeriod)
public:
    ZVBudgetItemPeriod();
    ~ZVBudgetItemPeriod() override;

    ZVBudgetItem* item() const { return item_; }
    void setItem(ZVBudgetItem* item);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);
    const QBDecimal& amount() const { return amount_; }
    // Signed by the item (an income item's amount is never negative, an
    // expense item's never positive); none means zero; with undo.
    void setAmount(const QBDecimal& amount);
    const QDateTime& startDate() const final { return startDate_; }
    void setStartDate(const QDateTime& date);
    const QDateTime& endDate() const final { return endDate_; }
    void setEndDate(const QDateTime& date);

    // The currency of the item's budget.
    ZVCurrency* currency() const;

    // In no set order; a list, so that the balances sweep it in one pass.
    const QList<ZVTransactionSplit*>& splits() const { return splits_; }
    // Called by the split itself; no undo.
    void addSplit(ZVTransactionSplit* split) final;
    void removeSplit(ZVTransactionSplit* split) final;
    // What a split adds here (its amount, its transaction's status, account
    // or way of sharing) changed, also while loading: its figure is read
    // again and the balances dropped. Called by the split's and its
    // transaction's hooks.
    void splitDidChange(const ZVTransactionSplit* split) final;
    // The figure read again, the balances dropped only when it differs: the
    // budgets computation does so for every split it looks at (one may have
    // moved to another transaction).
    void refreshSplitFigure(const ZVTransactionSplit* split);
    // Whether the split's figure was last read while it was out of every
    // transaction (taken out of one, on its way into another).
    bool isSplitUnplaced(const ZVTransactionSplit* split) const;

    // Real splits (created, imported, cleared, locked) and planned ones,
    // converted into the budget's currency; canceled ones count nowhere.
    QBDecimal balance() const;
    QBDecimal plannedBalance() const;
    QBDecimal totalBalance() const;
    // More spent (expense) or earned (income) than planned; equal is not.
    bool isExceeded() const;
    // Drops the cached balances; nothing while none is cached.
    void invalidateBalances();
    // How many sweeps of a period's splits have summed balances, in every
    // period of the process (a split appended extends them instead).
    static quint64 balanceSweepCount();
    // Balance plus received minus sent allocations, and with carry-over the
    // same of every earlier period of the item. Never cached.
    QBDecimal remainingBalance() const;
    // This period's balance and allocations, without carry-over.
    QBDecimal ownRemainingBalance() const;
    // The same as a sum in the unit of the budget's currency.
    ZVBudgetAmountSum ownRemainingSum(const ZVBudgetAmountSum::Unit& unit) const;
    // An allocation sent or received here came, went or changed its amount.
    void allocationsDidChange();

    const QSet<ZVBudgetItemPeriodAllocation*>& sentAllocations() const { return sentAllocations_; }
    const QSet<ZVBudgetItemPeriodAllocation*>& receivedAllocations() const { return receivedAllocations_; }
    // With undo; the item's displayed balances follow.
    void addSentAllocation(ZVBudgetItemPeriodAllocation* allocation);
    void removeSentAllocation(ZVBudgetItemPeriodAllocation* allocation);
    void addReceivedAllocation(ZVBudgetItemPeriodAllocation* allocation);
    void removeReceivedAllocation(ZVBudgetItemPeriodAllocation* allocation);
    // For loading: the set without upkeep.
    void adoptSentAllocation(ZVBudgetItemPeriodAllocation* allocation) { sentAllocations_.insert(allocation); }
    void adoptReceivedAllocation(ZVBudgetItemPeriodAllocation* allocation) { receivedAllocations_.insert(allocation); }
    // An allocation's amount received here, in this period's currency.
    QBDecimal receivedAmount(const ZVBudgetItemPeriodAllocation* allocation) const;

    const QSet<ZVTransaction*>& remainingTransactions() const { return remainingTransactions_; }
    void addRemainingTransaction(ZVTransaction* transaction) final;
    void removeRemainingTransaction(ZVTransaction* transaction) final;
    // The planned transaction of this period in that account, made when
    // missing; no undo step is left.
    ZVTransaction* remainingTransaction(ZVAccount* account);

    // "<start> - <end>" in the short date style.
    QString title() const;
    // "<budget> (<category>, <title>)".
    QString fullTitle() const;

    QString synchronizationDescription() const override;
    bool shouldCreateIfMissing() const override { return false; }
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;

protected:
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // What one split adds, kept beside the split list (same slots) so that
    // the balances sweep one array instead of every split and transaction.
    struct SplitFigure {
        // Unplaced: a split outside any transaction yet, read whole at each sum.
        enum class Side : std::uint8_t { None, Real, Planned, Unplaced };
        QBDecimal amount;
        const ZVAbstractAccount* account = nullptr;
        Side side = Side::None;
        // An amount made from the transaction's (a share) or from taxes: read
        // from the split at each sum, as it follows more than its own values.
        bool readsSplit = false;
        bool operator==(const SplitFigure&) const = default;
    };
    static SplitFigure figureOf(const ZVTransactionSplit* split);
    void refreshFigure(const ZVTransactionSplit* split, bool amountMayHaveChanged);

    void computeBalances() const;
    // Adds the figure to the cached balances; false when only a sweep can.
    bool extendBalances(const SplitFigure& figure, const ZVTransactionSplit* split);
    // What follows any change of the balances (the cache already updated).
    void balancesDidChange();
    qsizetype slotOf(const ZVTransactionSplit* split) const;
    const ZVBudgetItemPeriod* nextPeriod() const;
    // A figure the item's running sums hold changed.
    void carriedFiguresDidChange();
    void loadAllocations();
    void loadRemainingTransactions();

    // What a read of the balances touches comes first, together, so that it
    // takes few cache lines (the first read of every total is bound by memory).
    ZVBudgetItem* item_ = nullptr;
    qint64 index_ = -1;
    struct Balances {
        QBDecimal real, planned, total;
        // The sums they were read from, in slot order, so that a split
        // appended extends them as a sweep from the start would.
        ZVBudgetAmountSum realSum, plannedSum;
        const ZVCurrency* currency = nullptr;
    };
    // Total kept too: read by every carry-over sum.
    mutable std::optional<Balances> balances_;
    // Parallel to splits_ (an unplaced figure is filled at the next sum).
    mutable std::vector<SplitFigure> figures_;
    QBDecimal amount_ = QBDecimal::zero();
    QSet<ZVBudgetItemPeriodAllocation*> sentAllocations_;
    QSet<ZVBudgetItemPeriodAllocation*> receivedAllocations_;
    QDateTime startDate_;
    QDateTime endDate_;
    // Each split knows its place here (budgetItemPeriodSlot).
    QList<ZVTransactionSplit*> splits_;
    QSet<ZVTransaction*> remainingTransactions_;
};
