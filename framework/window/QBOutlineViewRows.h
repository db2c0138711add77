#pragma once

#include <QHash>
#include <QModelIndex>
#include <QPersistentModelIndex>

#include <cstdint>
#include <vector>

class QTreeView;

// The rows a tree view shows, counted per parent: under each parent, the rows its children
// show before each child (a child shows itself and, opened, what is shown under it). A row's
// number is then its place under each of its parents, found without Qt's coordinates (which
// measure every row between the top one shown and it) or a list of every row.
//
// The view tells it each change: an insert, removal or move adds the difference to the
// counts of its parent and of every opened parent above, an expansion has its parents counted
// again on the next question (each parent's counts are its children's totals, so that costs
// the children of each parent up the way), and a layout change or reset counts everything
// again. Parents are kept by persistent index, so they follow their rows through the changes.
//
// Qt announces no change to hidden rows or to expandAll-like calls: the view reports those.
class QBOutlineViewRows {
public:
    explicit QBOutlineViewRows(const QTreeView& view) : view_(view) {}

    int count() const;
    // Whether the rows under the root were counted since the last change that forgot them.
    bool isCounted() const { return root_.counted; }
    // The shown row of the index's row; -1 when it is not shown (a parent closed, hidden, the
    // root, another model's).
    int rowOfIndex(const QModelIndex& index) const;
    // The first column of a shown row; invalid outside the rows.
    QModelIndex indexOfRow(int row) const;

    // Changes -----------------------------------------------------------------------------
    void forget();
    // Called before each insert, removal and move (a move names its parents, which the
    // move may shift): a question answered while the model changes may count a parent as it
    // already stands, which the change's own difference would then count twice.
    void willChangeRows(const QModelIndex& from = {}, const QModelIndex& to = {});
    void didInsertRows(const QModelIndex& parent, int first, int last);
    void didRemoveRows(const QModelIndex& parent, int first, int last);
    // The rows [first, last] of the parent told before went before the row `row` of the
    // other (Qt's numbering: before the rows left).
    void didMoveRows(int first, int last, int row);
    void didChangeExpansion(const QModelIndex& index, bool expanded);
    // The rows under the parent may show differently (hidden, shown again).
    void didChangeRowsUnder(const QModelIndex& parent) { uncount(parent); }

private:
    struct Counts {
        // before[i]: the rows shown by the children before child i; one entry more than
        // there are children.
        std::vector<int> before{0};
        bool counted = false;
        int total() const { return before.back(); }
    };

    const Counts& countsUnder(const QModelIndex& parent) const;
    Counts* find(const QModelIndex& parent) const;
    int rowsOfChild(const QModelIndex& parent, int row) const;
    // The parent's counts, when they stand as they did before the change being told.
    Counts* unchangedCounts(const QModelIndex& parent) const;
    // Whether index lies under ancestor (the view's root is above every row).
    bool isAncestor(const QModelIndex& ancestor, const QModelIndex& index) const;
    // Adds the difference of the parent's total to every opened parent above it.
    void add(const QModelIndex& parent, int difference);
    // The parent and every parent above it are counted again on the next question.
    void uncount(const QModelIndex& parent);
    void sweepRemovedParents();

    const QTreeView& view_;
    mutable Counts root_;
    mutable QHash<QPersistentModelIndex, Counts> counts_;
    mutable std::uint64_t countings_ = 0;
    std::uint64_t countsBeforeChange_ = 0;
    QPersistentModelIndex movedFrom_;
    QPersistentModelIndex movedTo_;
    int removalsSinceSweep_ = 0;
};
