#include "window/QBOutlineViewRows.h"

#include <QTreeView>

#include <algorithm>

int QBOutlineViewRows::count() const
{
    return view_.model() ? countsUnder(view_.rootIndex()).total() : 0;
}

int QBOutlineViewRows::rowOfIndex(const QModelIndex& index) const
{
    const QModelIndex root = view_.rootIndex();
    if (!index.isValid() || !view_.model() || index.model() != view_.model())
        return -1;
    QModelIndex at = index.siblingAtColumn(0);
    if (at == root)
        return -1;
    int row = 0;
    while (at != root) {
        if (!at.isValid())
            return -1; // not under the root
        const QModelIndex parent = at.parent();
        if ((parent != root && !view_.isExpanded(parent)) || view_.isRowHidden(at.row(), parent))
            return -1;
        const Counts& counts = countsUnder(parent);
        if (at.row() + 1 >= int(counts.before.size()))
            return -1;
        row += counts.before[size_t(at.row())] + (parent == root ? 0 : 1);
        at = parent;
    }
    return row;
}

QModelIndex QBOutlineViewRows::indexOfRow(int row) const
{
    const QAbstractItemModel* model = view_.model();
    if (row < 0 || !model)
        return {};
    QModelIndex parent = view_.rootIndex();
    // The first row is the root's first shown child, found without counting every row (a list
    // scrolled to its top as it is replaced asks for it).
    if (row == 0 && !isCounted()) {
        for (int child = 0, children = model->rowCount(parent); child < children; ++child)
            if (!view_.isRowHidden(child, parent))
                return model->index(child, 0, parent);
        return {};
    }
    for (;;) {
        const Counts& counts = countsUnder(parent);
        if (row >= counts.total())
            return {};
        // The child whose rows hold this one: hidden children show none, so never hold it.
        const auto after = std::upper_bound(counts.before.cbegin(), counts.before.cend(), row);
        const int child = int(after - counts.before.cbegin()) - 1;
        const int below = row - counts.before[size_t(child)];
        const QModelIndex index = model->index(child, 0, parent);
        if (below == 0 || !index.isValid())
            return index;
        row = below - 1;
        parent = index;
    }
}

// Counting -------------------------------------------------------------------------------

QBOutlineViewRows::Counts* QBOutlineViewRows::find(const QModelIndex& parent) const
{
    if (parent == view_.rootIndex())
        return &root_;
    const auto found = counts_.find(QPersistentModelIndex(parent));
    return found == counts_.end() ? nullptr : &*found;
}

const QBOutlineViewRows::Counts& QBOutlineViewRows::countsUnder(const QModelIndex& parent) const
{
    if (const Counts* counts = find(parent); counts && counts->counted)
        return *counts;
    // Counted apart first: counting the children stores theirs, which may move the table's entries.
    Counts fresh;
    const int children = view_.model()->rowCount(parent);
    fresh.before.resize(size_t(children) + 1);
    for (int child = 0; child < children; ++child)
        fresh.before[size_t(child) + 1] = fresh.before[size_t(child)] + rowsOfChild(parent, child);
    fresh.counted = true;
    ++countings_;
    Counts& stored = parent == view_.rootIndex() ? root_ : counts_[QPersistentModelIndex(parent)];
    stored = std::move(fresh);
    return stored;
}

int QBOutlineViewRows::rowsOfChild(const QModelIndex& parent, int row) const
{
    if (view_.isRowHidden(row, parent))
        return 0;
    const QModelIndex child = view_.model()->index(row, 0, parent);
    return 1 + (view_.model()->rowCount(child) > 0 && view_.isExpanded(child) ? countsUnder(child).total() : 0);
}

// Changes ----------------------------------------------------------------------------------

void QBOutlineViewRows::forget()
{
    root_ = Counts();
    counts_.clear();
    removalsSinceSweep_ = 0;
}

void QBOutlineViewRows::willChangeRows(const QModelIndex& from, const QModelIndex& to)
{
    countsBeforeChange_ = countings_;
    movedFrom_ = from;
    movedTo_ = to;
}

QBOutlineViewRows::Counts* QBOutlineViewRows::unchangedCounts(const QModelIndex& parent) const
{
    Counts* counts = find(parent);
    return counts && counts->counted && countings_ == countsBeforeChange_ ? counts : nullptr;
}

void QBOutlineViewRows::didInsertRows(const QModelIndex& parent, int first, int last)
{
    Counts* counts = unchangedCounts(parent);
    if (!counts || first < 0 || last < first || first >= int(counts->before.size())) {
        uncount(parent);
        return;
    }
    std::vector<int> inserted;
    inserted.reserve(size_t(last - first) + 1);
    int added = 0;
    for (int row = first; row <= last; ++row)
        inserted.push_back(added += rowsOfChild(parent, row));
    // Opened new rows were counted on the way, which may have moved the entries.
    counts = find(parent);
    std::vector<int>& before = counts->before;
    const int start = before[size_t(first)];
    for (int& rows : inserted)
        rows += start;
    for (auto rows = before.begin() + first + 1; rows != before.end(); ++rows)
        *rows += added;
    before.insert(before.begin() + first + 1, inserted.cbegin(), inserted.cend());
    add(parent, added);
}

void QBOutlineViewRows::didRemoveRows(const QModelIndex& parent, int first, int last)
{
    Counts* counts = unchangedCounts(parent);
    if (!counts || first < 0 || last < first || last + 1 >= int(counts->before.size())) {
        uncount(parent);
    } else {
        std::vector<int>& before = counts->before;
        const int removed = before[size_t(last) + 1] - before[size_t(first)];
        before.erase(before.begin() + first + 1, before.begin() + last + 2);
        for (auto rows = before.begin() + first + 1; rows != before.end(); ++rows)
            *rows -= removed;
        add(parent, -removed);
    }
    // A removed parent's persistent index is invalid from now on: dropped now and then.
    if (++removalsSinceSweep_ > std::max<qsizetype>(64, counts_.size()))
        sweepRemovedParents();
}

void QBOutlineViewRows::didMoveRows(int first, int last, int row)
{
    const QModelIndex from = movedFrom_;
    const QModelIndex to = movedTo_;
    movedFrom_ = movedTo_ = QPersistentModelIndex();
    if (from != to) {
        // The counts above a parent are read at its place after the move, so the side
        // whose place the move shifted is counted first: an ancestor that took the rows
        // has them before its descendant that gave them leaves them, and the reverse.
        if (isAncestor(to, from)) {
            didInsertRows(to, row, row + last - first);
            didRemoveRows(from, first, last);
        } else {
            didRemoveRows(from, first, last);
            didInsertRows(to, row, row + last - first);
        }
        return;
    }
    Counts* counts = unchangedCounts(from);
    const int moved = last - first + 1;
    if (!counts || first < 0 || moved < 1 || last + 1 >= int(counts->before.size()) || row < 0
        || row >= int(counts->before.size())) {
        uncount(from);
        return;
    }
    // Within one parent the total stays: only the counts between the two places change.
    std::vector<int>& before = counts->before;
    const int destination = row > last ? row - moved : row;
    const int low = std::min(first, destination);
    const int high = std::max(last, destination + moved - 1);
    std::vector<int> rows;
    rows.reserve(size_t(high - low) + 1);
    for (int child = low; child <= high; ++child)
        rows.push_back(before[size_t(child) + 1] - before[size_t(child)]);
    const std::vector<int> taken(rows.begin() + (first - low), rows.begin() + (last - low) + 1);
    rows.erase(rows.begin() + (first - low), rows.begin() + (last - low) + 1);
    rows.insert(rows.begin() + (destination - low), taken.cbegin(), taken.cend());
    for (int child = low; child <= high; ++child)
        before[size_t(child) + 1] = before[size_t(child)] + rows[size_t(child - low)];
}

void QBOutlineViewRows::didChangeExpansion(const QModelIndex& index, bool expanded)
{
    // Closed, its counts are not asked for until it opens again (each kept parent is one
    // more persistent index the model updates on every change).
    if (!expanded)
        counts_.remove(QPersistentModelIndex(index.siblingAtColumn(0)));
    uncount(index.parent());
}

bool QBOutlineViewRows::isAncestor(const QModelIndex& ancestor, const QModelIndex& index) const
{
    const QModelIndex root = view_.rootIndex();
    if (ancestor == root)
        return index != root;
    for (QModelIndex at = index.parent(); at.isValid() && at != root; at = at.parent())
        if (at == ancestor)
            return true;
    return false;
}

void QBOutlineViewRows::add(const QModelIndex& parent, int difference)
{
    const QModelIndex root = view_.rootIndex();
    for (QModelIndex at = parent; difference != 0 && at != root && at.isValid();) {
        const QModelIndex above = at.parent();
        // A closed or hidden parent shows the same rows whatever is under it.
        if (!view_.isExpanded(at) || view_.isRowHidden(at.row(), above))
            return;
        Counts* counts = find(above);
        if (!counts || !counts->counted || at.row() + 1 >= int(counts->before.size())) {
            uncount(above);
            return;
        }
        for (auto rows = counts->before.begin() + at.row() + 1; rows != counts->before.end(); ++rows)
            *rows += difference;
        at = above;
    }
}

void QBOutlineViewRows::uncount(const QModelIndex& parent)
{
    const QModelIndex root = view_.rootIndex();
    for (QModelIndex at = parent;; at = at.parent()) {
        if (Counts* counts = find(at))
            counts->counted = false;
        if (at == root || !at.isValid())
            break;
    }
}

void QBOutlineViewRows::sweepRemovedParents()
{
    removalsSinceSweep_ = 0;
    for (auto entry = counts_.begin(); entry != counts_.end();)
        entry = entry.key().isValid() ? std::next(entry) : counts_.erase(entry);
}
