#include "ZVTransactionsDataSource.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "foundation/QBPrefetch.h"
#include "platform/QBClass.h"
#include "platform/QBDecimalSum.h"
#include "platform/QBExpression.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBColumn.h"

#include <algorithm>

QB_DEFINE_RUNTIME_CLASS(ZVTransactionsDataSource, ZVAbstractTransactionsDataSource,
                        [](QBClassBuilder<ZVTransactionsDataSource>&) {})

ZVTransactionsDataSource::ZVTransactionsDataSource(const QString& name) : ZVAbstractTransactionsDataSource(name)
{
    setObserver(std::make_unique<QBObserver>(QStringLiteral("transactions"), QString(), QString()));
    observer()->setUpdateKeyPaths({"date", "valueDate", "index", "name", "payee", "comment", "amount", "status",
                                   "type", "number", "category", "account"});
    observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("date")), QBSortDescriptor(QStringLiteral("index"))});
    // Rows of one day and index keep one order from launch to launch.
    observer()->setTieBreakKeyPath(QStringLiteral("ID"));
    updateGrouper();
}

ZVTransactionsDataSource::~ZVTransactionsDataSource() = default;

void ZVTransactionsDataSource::setAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    QList<ZVAbstractAccount*> live;
    for (ZVAbstractAccount* account : accounts)
        if (account && !account->isDeleted() && !live.contains(account))
            live << account;
    accounts_ = live;
    updateFilterPredicate();
    observer()->setObservedObjects(QList<QBRuntimeObject*>(live.begin(), live.end()));
}

ZVAbstractAccount* ZVTransactionsDataSource::accountForNewTransaction() const
{
    return accounts_.size() == 1 ? dynamic_cast<ZVAccount*>(accounts_.first()) : nullptr;
}

bool ZVTransactionsDataSource::showsRunningBalance() const
{
    if (accounts_.size() != 1 || !dynamic_cast<ZVAccount*>(accounts_.first()))
        return false;
    const QList<QBSortDescriptor>& descriptors = observer()->sortDescriptors();
    return !descriptors.isEmpty() && descriptors.first().key() == u"date";
}

namespace {

// Rows per block: an edit re-sums its block, a shown row costs at most one block's sums.
constexpr size_t blockRows = 512;

// What a row adds is read from its transaction, its list of splits and its split, three
// places far apart in memory: summing many rows asks for each row's a few rows ahead of its
// turn, one step of that chain at a time, so that the reads of many rows overlap.
constexpr size_t rowsAhead = 8;

// Inlined: the compiler takes a call that only prefetches for one without effect, and drops it.
[[gnu::always_inline]] inline void fetchRowsAhead(std::span<const ZVTransaction* const> rows, size_t at)
{
    if (at + 3 * rowsAhead < rows.size())
        rows[at + 3 * rowsAhead]->prefetchAmount();
    if (at + 2 * rowsAhead < rows.size())
        __builtin_prefetch(rows[at + 2 * rowsAhead]->splits().constData());
    if (at + rowsAhead < rows.size() && !rows[at + rowsAhead]->splits().isEmpty())
        rows[at + rowsAhead]->splits().constFirst()->prefetchAmount();
}

} // namespace

std::optional<size_t> ZVTransactionsDataSource::summedPosition(const ZVTransaction* transaction, size_t count) const
{
    // The list's own node places the row: its index among the shown rows is kept exact.
    const QBTreeNode* node = transaction ? nodeWithID(transaction->ID()) : nullptr;
    if (!node || node->representedObject() != transaction || node->parentNode())
        return std::nullopt;
    const qsizetype index = node->indexInParent();
    if (index < 0 || size_t(index) >= count)
        return std::nullopt;
    return balancesAscending_ ? size_t(index) : count - 1 - size_t(index);
}

std::optional<QBDecimal> ZVTransactionsDataSource::runningBalance(const ZVTransaction* transaction) const
{
    const std::optional<size_t> position = summedPosition(transaction, summedRows_);
    if (!position)
        return std::nullopt;
    const size_t at = *position;
    const size_t b = blockOfRow(at);
    const BalanceBlock& block = blocks_[b];
    const size_t local = at - blockFirstRows_[b];
    if (block.rows[local] != transaction)
        return std::nullopt;
    for (; startsKnown_ <= b; ++startsKnown_)
        blockStarts_[startsKnown_] = startsKnown_ == 0 ? QBDecimal::zero()
                                                       : blockStarts_[startsKnown_ - 1] + blocks_[startsKnown_ - 1].sum;
    if (block.balances.empty()) {
        block.balances.reserve(block.rows.size());
        QBDecimal balance = QBDecimal::zero();
        for (const ZVTransaction* row : block.rows)
            block.balances.push_back(balance = balance + amountAdded(row));
    }
    return blockStarts_[b] + block.balances[local];
}

QBDecimal ZVTransactionsDataSource::amountAdded(const ZVTransaction* transaction)
{
    if (transaction->status() == ZVTransactionStatus::canceledStatus())
        return QBDecimal::zero();
    const QBDecimal amount = transaction->amount();
    return amount.isNaN() ? QBDecimal::zero() : amount;
}

std::vector<const ZVTransaction*> ZVTransactionsDataSource::rowsOldestFirst() const
{
    // Read from the observer's order in place: a copy of the list first would double the walk.
    const std::vector<QBObserverObject*>& order = observer()->objectsMap().objects();
    std::vector<const ZVTransaction*> rows;
    rows.reserve(order.size());
    for (const QBObserverObject* node : order)
        if (!node->isHidden())
            rows.push_back(static_cast<const ZVTransaction*>(node->representedObject()));
    if (!observer()->sortDescriptors().first().ascending())
        std::reverse(rows.begin(), rows.end());
    return rows;
}

void ZVTransactionsDataSource::clearRunningBalances()
{
    blocks_.clear();
    blockFirstRows_.clear();
    blockStarts_.clear();
    summedRows_ = 0;
    startsKnown_ = 0;
}

size_t ZVTransactionsDataSource::blockOfRow(size_t position) const
{
    const auto after = std::upper_bound(blockFirstRows_.begin(), blockFirstRows_.end(), position);
    return after == blockFirstRows_.begin() ? blocks_.size() : size_t(after - blockFirstRows_.begin()) - 1;
}

void ZVTransactionsDataSource::renumberBlocksFrom(size_t block)
{
    blockFirstRows_.resize(blocks_.size());
    for (size_t b = block; b < blocks_.size(); ++b)
        blockFirstRows_[b] = b == 0 ? 0 : blockFirstRows_[b - 1] + blocks_[b - 1].rows.size();
}

void ZVTransactionsDataSource::blockDidChange(size_t block)
{
    BalanceBlock& changed = blocks_[block];
    QBDecimalSum sum;
    for (const ZVTransaction* row : changed.rows)
        sum.add(amountAdded(row));
    changed.sum = sum.value();
    changed.balances.clear();
    startsKnown_ = std::min(startsKnown_, block + 1);
}

void ZVTransactionsDataSource::replaceBalanceRows(size_t from, size_t to, std::span<const ZVTransaction* const> rows)
{
    // The blocks holding `from` and the last replaced row; their rows outside [from, to) are kept.
    size_t first = 0;
    size_t last = 0;
    size_t keptBefore = 0;
    size_t keptAfterFrom = 0;
    if (!blocks_.empty()) {
        first = from < summedRows_ ? blockOfRow(from) : blocks_.size() - 1;
        keptBefore = from - blockFirstRows_[first];
        last = to > from ? blockOfRow(to - 1) : first;
        keptAfterFrom = to > from ? to - blockFirstRows_[last] : keptBefore;
    }
    // The rows of the blocks replaced: the kept head, the new rows, the kept tail.
    const std::span<const ZVTransaction* const> head =
        blocks_.empty() ? std::span<const ZVTransaction* const>() : std::span(blocks_[first].rows).first(keptBefore);
    const std::span<const ZVTransaction* const> tail =
        blocks_.empty() ? std::span<const ZVTransaction* const>() : std::span(blocks_[last].rows).subspan(keptAfterFrom);
    const size_t total = head.size() + rows.size() + tail.size();
    const auto joinedAt = [&](size_t i) {
        return i < head.size() ? head[i] : i < head.size() + rows.size() ? rows[i - head.size()]
                                                                          : tail[i - head.size() - rows.size()];
    };
    // Cut into blocks of even sizes, none above blockRows.
    const size_t pieces = (total + blockRows - 1) / blockRows;
    std::vector<BalanceBlock> made(pieces);
    for (size_t p = 0; p < pieces; ++p) {
        const size_t begin = p * total / pieces;
        const size_t end = (p + 1) * total / pieces;
        BalanceBlock& block = made[p];
        block.rows.reserve(end - begin);
        QBDecimalSum sum;
        for (size_t i = begin; i < end; ++i) {
            if (i >= head.size() && i < head.size() + rows.size())
                fetchRowsAhead(rows, i - head.size());
            block.rows.push_back(joinedAt(i));
            sum.add(amountAdded(block.rows.back()));
        }
        block.sum = sum.value();
    }
    if (!blocks_.empty())
        blocks_.erase(blocks_.begin() + qsizetype(first), blocks_.begin() + qsizetype(last) + 1);
    blocks_.insert(blocks_.begin() + qsizetype(first), std::make_move_iterator(made.begin()),
                   std::make_move_iterator(made.end()));
    summedRows_ = summedRows_ + rows.size() - (to - from);
    blockStarts_.resize(blocks_.size());
    // The balance before the first replaced block is that of the blocks before it.
    startsKnown_ = std::min({startsKnown_, first + 1, blocks_.size()});
    renumberBlocksFrom(first);
}

void ZVTransactionsDataSource::refreshBalanceRows(const std::vector<size_t>& positions)
{
    std::vector<size_t> changed;
    changed.reserve(positions.size());
    for (const size_t position : positions)
        changed.push_back(blockOfRow(position));
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (const size_t block : changed)
        if (block < blocks_.size())
            blockDidChange(block);
}

void ZVTransactionsDataSource::observerWillBeginUpdates(QBObserver* observer)
{
    ZVAbstractTransactionsDataSource::observerWillBeginUpdates(observer);
    if (observer != this->observer())
        return;
    splices_.clear();
    splicesPass_ = observer->passCount();
    splicesKnown_ = observer->batchIsIncremental();
}

QVariant ZVTransactionsDataSource::observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent,
                                                       const QVariant& parentAssociatedObject, QBRuntimeObject* child,
                                                       qint64 index)
{
    if (observer == this->observer() && splicesKnown_) {
        splicesKnown_ = !parent;
        if (splicesKnown_)
            splices_.push_back({-1, index, static_cast<const ZVTransaction*>(child)});
    }
    return ZVAbstractTransactionsDataSource::observerDidAddChild(observer, parent, parentAssociatedObject, child,
                                                                 index);
}

void ZVTransactionsDataSource::observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                                         const QVariant& parentAssociatedObject,
                                                         const QList<qint64>& indexes)
{
    if (observer == this->observer() && splicesKnown_) {
        splicesKnown_ = !parent;
        // Several at once go from the last, so that each index holds when it is removed.
        for (auto index = indexes.crbegin(); splicesKnown_ && index != indexes.crend(); ++index)
            splices_.push_back({*index, -1, nullptr});
    }
    ZVAbstractTransactionsDataSource::observerDidRemoveChildren(observer, parent, parentAssociatedObject, indexes);
}

void ZVTransactionsDataSource::observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                                                    const QVariant& oldParentAssociatedObject, qint64 newIndex,
                                                    QBRuntimeObject* newParent, const QVariant& newParentAssociatedObject)
{
    if (observer == this->observer() && splicesKnown_) {
        splicesKnown_ = !oldParent && !newParent;
        splices_.push_back({oldIndex, newIndex, nullptr});
    }
    ZVAbstractTransactionsDataSource::observerDidMoveChild(observer, oldIndex, oldParent, oldParentAssociatedObject,
                                                           newIndex, newParent, newParentAssociatedObject);
}

bool ZVTransactionsDataSource::mergeBalanceSplices()
{
    // Removals first, from the end or from the front of the list as it stands, then
    // additions in list order: as places in the old list and in the new one, ascending.
    std::vector<qsizetype> heard;
    std::vector<std::pair<size_t, const ZVTransaction*>> added;
    for (const Splice& splice : splices_) {
        if (splice.removed >= 0 && splice.added >= 0)
            return false; // a move
        if (splice.added >= 0) {
            if (!splice.row || (!added.empty() && size_t(splice.added) <= added.back().first))
                return false;
            added.emplace_back(size_t(splice.added), splice.row);
        } else if (!added.empty()) {
            return false;
        } else {
            heard.push_back(qsizetype(splice.removed));
        }
    }
    const std::optional<std::vector<qsizetype>> places = placesOfRemovals(heard);
    if (!places)
        return false;
    std::vector<size_t> removed(places->cbegin(), places->cend());
    const size_t oldCount = summedRows_;
    if ((!removed.empty() && removed.back() >= oldCount) || oldCount < removed.size())
        return false;
    const size_t newCount = oldCount - removed.size() + added.size();
    if (!added.empty() && added.back().first >= newCount)
        return false;
    // Positions count from the oldest row: in a list newest first, index i of n rows is n - 1 - i.
    if (!balancesAscending_) {
        std::reverse(removed.begin(), removed.end());
        for (size_t& at : removed)
            at = oldCount - 1 - at;
        std::reverse(added.begin(), added.end());
        for (auto& entry : added)
            entry.first = newCount - 1 - entry.first;
    }

    // One walk of the blocks: a block without a removed or added row stays as it is; the
    // others are made again from their rows that stay and the rows added among them. An
    // added row with k rows that stay before it goes right after the k-th of them.
    const QSet<QBRuntimeObject*>& changed = observer()->lastPassChangedObjects();
    std::vector<BalanceBlock> blocks;
    blocks.reserve(blocks_.size() + added.size() / blockRows + 1);
    size_t r = 0;
    size_t a = 0;
    size_t keptBefore = 0; // rows that stay, in the blocks before
    size_t firstTouched = blocks_.size();
    std::vector<const ZVTransaction*> rows;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        BalanceBlock& block = blocks_[b];
        const size_t first = blockFirstRows_[b];
        const size_t end = first + block.rows.size();
        const size_t removedFrom = r;
        while (r < removed.size() && removed[r] < end)
            ++r;
        const size_t keptHere = block.rows.size() - (r - removedFrom);
        const auto staysBefore = [&](size_t entry) { return added[entry].first - entry; };
        size_t addedTo = a;
        while (addedTo < added.size() && (staysBefore(addedTo) <= keptBefore + keptHere || b + 1 == blocks_.size()))
            ++addedTo;
        if (r == removedFrom && addedTo == a) {
            blocks.push_back(std::move(block));
            keptBefore += keptHere;
            continue;
        }
        firstTouched = std::min(firstTouched, blocks.size());
        rows.clear();
        // What the block's sum gains and loses: a row that stays adds what it added when the
        // block was summed (it would be among the changed rows otherwise), and so does a row
        // that leaves, unless it changed or went with the document's objects it reads.
        QBDecimal delta = QBDecimal::zero();
        bool deltaKnown = !block.sum.isNaN();
        const auto take = [&](const ZVTransaction* row) {
            rows.push_back(row);
            delta = delta + amountAdded(row);
        };
        size_t gone = removedFrom;
        size_t kept = keptBefore;
        for (; a < addedTo && staysBefore(a) == kept; ++a)
            take(added[a].second);
        for (size_t local = 0; local < block.rows.size(); ++local) {
            const ZVTransaction* row = block.rows[local];
            if (gone < r && removed[gone] == first + local) {
                ++gone;
                deltaKnown = deltaKnown && !row->isDeleted() && !changed.contains(const_cast<ZVTransaction*>(row));
                if (deltaKnown)
                    delta = delta - amountAdded(row);
                continue;
            }
            rows.push_back(row);
            ++kept;
            for (; a < addedTo && staysBefore(a) == kept; ++a)
                take(added[a].second);
        }
        for (; a < addedTo; ++a) // past the rows that stay: only at the very end
            take(added[a].second);
        keptBefore = kept;
        // Cut into blocks of even sizes, none above blockRows.
        const size_t pieces = (rows.size() + blockRows - 1) / blockRows;
        for (size_t p = 0; p < pieces; ++p) {
            BalanceBlock& made = blocks.emplace_back();
            made.rows.assign(rows.begin() + qsizetype(p * rows.size() / pieces),
                             rows.begin() + qsizetype((p + 1) * rows.size() / pieces));
            if (pieces == 1 && deltaKnown && !delta.isNaN()) {
                // The old sum and the rows that came and left: right for the rows that stayed
                // unchanged. A row changed in place is summed again after the merge, with the
                // pass's other changed rows (refreshBalanceRows in applyBalanceSplices).
                made.sum = block.sum + delta;
                continue;
            }
            made.sum = QBDecimal::zero();
            for (const ZVTransaction* row : made.rows)
                made.sum = made.sum + amountAdded(row);
        }
    }
    if (a != added.size())
        return false; // cannot happen with blocks to walk; the caller sums afresh
    blocks_ = std::move(blocks);
    summedRows_ = newCount;
    blockStarts_.resize(blocks_.size());
    // The balance before each block up to the first one made again still holds.
    startsKnown_ = std::min({startsKnown_, firstTouched + 1, blocks_.size()});
    renumberBlocksFrom(std::min(firstTouched, blocks_.size()));
    return true;
}

bool ZVTransactionsDataSource::applyBalanceSplices()
{
    // Many splices join the blocks in one walk; a few go one by one.
    constexpr size_t fewSplices = 16;
    if (splices_.size() > fewSplices && !mergeBalanceSplices())
        return false;
    // Positions count from the oldest row: in a list newest first, index i of n rows is n - 1 - i.
    const bool ascending = balancesAscending_;
    const std::span<const Splice> oneByOne = splices_.size() > fewSplices ? std::span<const Splice>() : std::span<const Splice>(splices_);
    for (const Splice& splice : oneByOne) {
        const ZVTransaction* row = splice.row;
        if (splice.removed >= 0) {
            if (size_t(splice.removed) >= summedRows_)
                return false;
            const size_t at = ascending ? size_t(splice.removed) : summedRows_ - 1 - size_t(splice.removed);
            const size_t b = blockOfRow(at);
            row = blocks_[b].rows[at - blockFirstRows_[b]];
            replaceBalanceRows(at, at + 1, {});
        }
        if (splice.added < 0)
            continue;
        if (size_t(splice.added) > summedRows_ || !row)
            return false;
        const size_t at = ascending ? size_t(splice.added) : summedRows_ - size_t(splice.added);
        replaceBalanceRows(at, at, std::span(&row, 1));
    }
    if (summedRows_ != size_t(nodes().size()))
        return false;
    // Rows changed in place read their amounts again; each must be where the observer has it.
    std::vector<size_t> edited;
    for (QBRuntimeObject* changed : observer()->lastPassChangedObjects()) {
        const auto* transaction = static_cast<const ZVTransaction*>(changed);
        const std::optional<size_t> at = summedPosition(transaction, summedRows_);
        if (!at)
            continue; // not shown
        const size_t b = blockOfRow(*at);
        if (b >= blocks_.size() || blocks_[b].rows[*at - blockFirstRows_[b]] != transaction)
            return false;
        edited.push_back(*at);
    }
    refreshBalanceRows(edited);
    return true;
}

void ZVTransactionsDataSource::computeRunningBalances()
{
    if (!showsRunningBalance()) {
        clearRunningBalances();
        return;
    }
    const quint64 splicedPass = observer()->passCount();
    const bool ascendingNow = observer()->sortDescriptors().first().ascending();
    // A burst of a few changes after the one summed: its splices, not a walk of every row.
    if (splicesKnown_ && splicesPass_ == splicedPass && splicedPass == balancesPass_ + 1
        && ascendingNow == balancesAscending_ && !blocks_.empty()) {
        splicesKnown_ = false;
        balancesPass_ = splicedPass;
        if (applyBalanceSplices())
            return;
        clearRunningBalances();
    }
    splicesKnown_ = false;
    // Summed from the oldest, whatever the direction of the list, in blocks: the rows alike
    // at both ends of the last sum keep their blocks, the run between them is summed anew,
    // and a row edited in place re-sums its block only.
    const bool ascending = observer()->sortDescriptors().first().ascending();
    const std::vector<const ZVTransaction*> rows = rowsOldestFirst();
    const quint64 pass = observer()->passCount();
    const bool follows = ascending == balancesAscending_ && (pass == balancesPass_ || pass == balancesPass_ + 1);
    balancesPass_ = pass;
    balancesAscending_ = ascending;
    if (!follows)
        clearRunningBalances();
    const size_t count = rows.size();
    const size_t common = std::min(count, summedRows_);
    size_t first = 0;
    for (size_t b = 0; b < blocks_.size() && first < common; ++b) {
        const std::vector<const ZVTransaction*>& blockRows = blocks_[b].rows;
        size_t k = 0;
        while (k < blockRows.size() && first < common && rows[first] == blockRows[k])
            ++k, ++first;
        if (k < blockRows.size())
            break;
    }
    size_t tail = 0;
    for (size_t b = blocks_.size(); b-- > 0 && tail < common - first;) {
        const std::vector<const ZVTransaction*>& blockRows = blocks_[b].rows;
        size_t k = blockRows.size();
        while (k > 0 && tail < common - first && rows[count - 1 - tail] == blockRows[k - 1])
            --k, ++tail;
        if (k > 0)
            break;
    }
    // The rows read afresh, whose amounts need no second look.
    size_t freshFrom = first;
    size_t freshTo = count - tail;
    if (first + tail != summedRows_ || first + tail != count) {
        if (!moveOneBalanceRow(first, summedRows_ - tail, std::span(rows).subspan(first, count - tail - first)))
            replaceBalanceRows(first, summedRows_ - tail, std::span(rows).subspan(first, count - tail - first));
        else
            freshFrom = freshTo = 0;
    }
    std::vector<size_t> edited;
    for (QBRuntimeObject* changed : observer()->lastPassChangedObjects()) {
        const std::optional<size_t> at = summedPosition(static_cast<const ZVTransaction*>(changed), count);
        if (at && (*at < freshFrom || *at >= freshTo))
            edited.push_back(*at);
    }
    refreshBalanceRows(edited);
}

bool ZVTransactionsDataSource::summedRowsEqual(size_t from, std::span<const ZVTransaction* const> rows) const
{
    if (from + rows.size() > summedRows_)
        return false;
    if (rows.empty())
        return true;
    size_t k = 0;
    const size_t start = blockOfRow(from);
    for (size_t b = start; b < blocks_.size() && k < rows.size(); ++b) {
        const std::vector<const ZVTransaction*>& blockRows = blocks_[b].rows;
        for (size_t local = b == start ? from - blockFirstRows_[b] : 0; local < blockRows.size() && k < rows.size();
             ++local, ++k)
            if (blockRows[local] != rows[k])
                return false;
    }
    return k == rows.size();
}

bool ZVTransactionsDataSource::moveOneBalanceRow(size_t from, size_t to, std::span<const ZVTransaction* const> rows)
{
    // A date edit moves one row: the rows between its old and new places only shift by one.
    const size_t span = rows.size();
    if (span < 2 || to - from != span)
        return false;
    const size_t last = from + span - 1;
    const ZVTransaction* const moved = rows[span - 1];
    if (summedRowsEqual(from, rows.subspan(span - 1, 1)) && summedRowsEqual(from + 1, rows.first(span - 1))) {
        replaceBalanceRows(from, from + 1, {});
        replaceBalanceRows(last, last, std::span(&moved, 1));
        return true;
    }
    const ZVTransaction* const raised = rows[0];
    if (summedRowsEqual(last, rows.first(1)) && summedRowsEqual(from, rows.subspan(1))) {
        replaceBalanceRows(last, last + 1, {});
        replaceBalanceRows(from, from, std::span(&raised, 1));
        return true;
    }
    return false;
}

void ZVTransactionsDataSource::listDidUpdate()
{
    computeRunningBalances();
}

QString ZVTransactionsDataSource::keyPathForColumn(const QBColumn* column) const
{
    return ZVAbstractTransactionsDataSource::keyPathForColumn(column);
}

QString ZVTransactionsDataSource::textForValue(const QVariant& value, ZVTransaction* transaction,
                                               const QBColumn* column) const
{
    if (column->name() == u"Preview") {
        const std::optional<QBDecimal> balance = runningBalance(transaction);
        return balance ? ZVAbstractTransactionsDataSource::textForValue(QVariant::fromValue(*balance), transaction, column)
                       : QString();
    }
    return ZVAbstractTransactionsDataSource::textForValue(value, transaction, column);
}

std::optional<QBPredicate> ZVTransactionsDataSource::filterPredicate() const
{
    std::optional<QBPredicate> predicate = ZVAbstractTransactionsDataSource::filterPredicate();
    if (QBUserDefaults::standardUserDefaults()->boolForKey(ZVShowPlannedTransactions))
        return predicate;
    const QBPredicate notPlanned = QBPredicate::comparisonPredicate(
        QBExpression::expressionForKeyPath(QStringLiteral("status")),
        QBExpression::expressionForConstantValue(QVariant::fromValue<const QBConstant*>(ZVTransactionStatus::plannedStatus())),
        QBPredicate::DirectPredicateModifier, QBPredicate::NotEqualToPredicateOperatorType);
    return predicate ? QBPredicate::andPredicate({*predicate, notPlanned}) : notPlanned;
}
