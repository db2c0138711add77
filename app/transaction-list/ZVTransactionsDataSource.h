#pragma once

#include "ZVAbstractTransactionsDataSource.h"

#include "platform/QBDecimal.h"

#include <QHash>

#include <optional>
#include <span>
#include <vector>

class ZVAbstractAccount;

// The list of the transactions screen: the transactions of the shown accounts, with
// a running balance when one account is shown in date order; planned transactions
// only while the user shows them.
class ZVTransactionsDataSource : public ZVAbstractTransactionsDataSource {
    QB_RUNTIME_CLASS(ZVTransactionsDataSource)
public:
    explicit ZVTransactionsDataSource(const QString& name = QStringLiteral("Transactions"));
    ~ZVTransactionsDataSource() override;

    const QList<ZVAbstractAccount*>& accounts() const { return accounts_; }
    // Deleted nodes are left out.
    void setAccounts(const QList<ZVAbstractAccount*>& accounts);
    ZVAbstractAccount* accountForNewTransaction() const override;

    // The balance after the transaction in list order; none unless one account is
    // shown sorted by date.
    std::optional<QBDecimal> runningBalance(const ZVTransaction* transaction) const;
    bool showsRunningBalance() const;
    QString textForValue(const QVariant& value, ZVTransaction* transaction, const QBColumn* column) const override;
    QString keyPathForColumn(const QBColumn* column) const override;

    std::optional<QBPredicate> filterPredicate() const override;
    void listDidUpdate() override;

    void observerWillBeginUpdates(QBObserver* observer) override;
    QVariant observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent, const QVariant& parentAssociatedObject,
                                 QBRuntimeObject* child, qint64 index) override;
    void observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                   const QVariant& parentAssociatedObject, const QList<qint64>& indexes) override;
    void observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                              const QVariant& oldParentAssociatedObject, qint64 newIndex, QBRuntimeObject* newParent,
                              const QVariant& newParentAssociatedObject) override;

private:
    // A run of consecutive rows, oldest first, with the sum of what they add to the
    // balance; the balances inside the run are summed only when one of its rows is asked.
    // What a row adds is read from the row whenever its block is summed: no copy per row.
    struct BalanceBlock {
        std::vector<const ZVTransaction*> rows;
        QBDecimal sum;
        mutable std::vector<QBDecimal> balances; // empty until asked
    };

    // One row added to, removed from or moved in the shown rows, as the observer told it:
    // indexes in the list as it was at that step (for an addition, its place once added).
    // A move removes, then adds the row removed.
    struct Splice {
        qint64 removed = -1;
        qint64 added = -1;
        const ZVTransaction* row = nullptr; // the row added; none for a move
    };

    void computeRunningBalances();
    // Applies the burst's splices to the summed rows; false when they do not lead to the
    // shown rows (the caller then sums from the rows themselves).
    bool applyBalanceSplices();
    // The same in one walk of the blocks, for removals (from either end of the list as it
    // stands) then additions in list order; false (and nothing changed) for anything else.
    bool mergeBalanceSplices();
    void clearRunningBalances();
    // The rows of the list in order, the oldest first.
    std::vector<const ZVTransaction*> rowsOldestFirst() const;
    // Replaces the summed rows [from, to) by `rows` (fresh amounts), leaving the other blocks.
    void replaceBalanceRows(size_t from, size_t to, std::span<const ZVTransaction* const> rows);
    // Whether the summed rows from a position on are these.
    bool summedRowsEqual(size_t from, std::span<const ZVTransaction* const> rows) const;
    // When `rows` are the summed rows [from, to) with one of them moved from one end to the
    // other, moves that row alone; false (and nothing changed) otherwise.
    bool moveOneBalanceRow(size_t from, size_t to, std::span<const ZVTransaction* const> rows);
    // Sums the blocks holding the rows edited in place again, each once.
    void refreshBalanceRows(const std::vector<size_t>& positions);
    // The row's position among `count` rows summed oldest first; none unless it is a shown row.
    std::optional<size_t> summedPosition(const ZVTransaction* transaction, size_t count) const;
    // The block holding the row at a position (of the rows summed), or blocks_.size().
    size_t blockOfRow(size_t position) const;
    void renumberBlocksFrom(size_t block);
    void blockDidChange(size_t block);
    static QBDecimal amountAdded(const ZVTransaction* transaction);

    QList<ZVAbstractAccount*> accounts_;
    // The rows summed in blocks, as of the observer's pass balancesPass_ in the order
    // balancesAscending_; the balance before each block is kept for the first
    // startsKnown_ blocks and extended on demand.
    std::vector<BalanceBlock> blocks_;
    std::vector<size_t> blockFirstRows_;
    size_t summedRows_ = 0;
    mutable std::vector<QBDecimal> blockStarts_;
    mutable size_t startsKnown_ = 0;
    quint64 balancesPass_ = 0;
    bool balancesAscending_ = true;
    // The splices of the observer's pass splicesPass_, when it reported changes of
    // top-level rows only.
    std::vector<Splice> splices_;
    quint64 splicesPass_ = 0;
    bool splicesKnown_ = false;
};
