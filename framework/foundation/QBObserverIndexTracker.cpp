/*
 * Works out, step by step, where each object stands at the moment its step is applied. The
 * constructor groups the steps by old parent, gives each a slot in its group and lays one Fenwick
 * tree per group into tree_. advance then walks the same steps in order, querying and updating
 * those trees; a batch recognised by emptiesInOrder skips them. steps_ is a reference, so the
 * caller's vector must outlive the tracker and stay unchanged.
 */
#include "foundation/QBObserverIndexTracker.h"

#include <QHash>

#include <algorithm>
#include <bit>

bool QBObserverIndexTracker::emptiesInOrder(const std::vector<Step>& steps)
{
    // Each parent's old indexes start at 0, so indexes that run 0, 1, 2... over the whole
    // batch are one parent's.
    qint64 left = 0;
    for (const Step& step : steps) {
        if (step.currentIndex != notFound)
            return false;
        if (step.oldIndex == notFound)
            continue;
        if (step.oldIndex != left)
            return false;
        ++left;
    }
    return true;
}

QBObserverIndexTracker::QBObserverIndexTracker(const std::vector<Step>& steps)
    : steps_(steps)
    , emptiesInOrder_(emptiesInOrder(steps))
{
    if (emptiesInOrder_)
        return;
    oldGroup_.assign(steps.size(), -1);
    currentGroup_.assign(steps.size(), -1);
    slot_.assign(steps.size(), 0);
    QHash<const void*, qint32> groupOf;
    std::vector<qint64> largest;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.oldIndex == notFound)
            continue;
        auto found = groupOf.find(step.oldParent);
        if (found == groupOf.end()) {
            found = groupOf.insert(step.oldParent, qint32(groups_.size()));
            groups_.push_back({});
            largest.push_back(-1);
        }
        oldGroup_[i] = *found;
        ++groups_[*found].size;
        largest[*found] = std::max(largest[*found], step.oldIndex);
    }

    qsizetype total = 0;
    for (Group& group : groups_) {
        group.offset = total;
        total += group.size;
    }

    // Slots follow the old index. Old indexes of one parent are normally
    // exactly 0..n-1 and serve as slots; anything else is ranked.
    std::vector<std::vector<std::pair<qint64, size_t>>> ranked(groups_.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const qint32 g = oldGroup_[i];
        if (g < 0)
            continue;
        // n distinct indexes with a largest below n must be 0..n-1. Indexes 4 and 7 form a group
        // of two whose largest is not below 2, so they are ranked into slots 0 and 1.
        if (largest[g] < groups_[g].size)
            slot_[i] = qsizetype(steps[i].oldIndex);
        else
            ranked[g].emplace_back(steps[i].oldIndex, i);
    }
    for (auto& list : ranked) {
        std::sort(list.begin(), list.end());
        for (size_t rank = 0; rank < list.size(); ++rank) {
            Q_ASSERT(rank == 0 || list[rank - 1].first != list[rank].first);
            slot_[list[rank].second] = qsizetype(rank);
        }
    }

    // Every slot starts at 1: a Fenwick tree of ones holds the low bit of each position.
    tree_.resize(size_t(total));
    // Cell i, counted from 1, sums the i & -i slots that end at it: a group of four starts as 1,
    // 2, 1, 4.
    for (const Group& group : groups_)
        for (qsizetype i = 1; i <= group.size; ++i)
            tree_[size_t(group.offset + i - 1)] = i & -i;

    // Needs a pass of its own, since a step may enter a parent that only a later step leaves. A
    // parent that no step leaves has no group and stays at -1: no reported index depends on it.
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].currentIndex == notFound)
            continue;
        const auto found = groupOf.constFind(steps[i].currentParent);
        if (found != groupOf.cend())
            currentGroup_[i] = *found;
    }
}

qint64 QBObserverIndexTracker::advance()
{
    Q_ASSERT(next_ < steps_.size());
    const size_t i = next_++;
    const Step& step = steps_[i];
    // The children before it have left: it is the first.
    if (emptiesInOrder_)
        return step.oldIndex == notFound ? notFound : 0;
    qint64 position = notFound;
    if (const qint32 g = oldGroup_[i]; g >= 0) {
        const Group& group = groups_[size_t(g)];
        // Read before the slot is decremented, so the sum still counts the object itself. Slots 2,
        // 0, 1 leaving in that order have prefix sums 3, 1, 1 and report 2, 0, 0.
        position = prefix(group, slot_[i]) - 1;
        add(group, slot_[i], -1);
    }
    if (const qint32 g = currentGroup_[i]; g >= 0) {
        const Group& group = groups_[size_t(g)];
        // Runs after the removal above, so in a move within one parent the object no longer counts
        // itself. With two pending children, an insertion at 1 looks for sum 2 and finds slot 1,
        // whose object then reports 2; an insertion at 2 finds no slot.
        const qsizetype slot = lowerBound(group, step.currentIndex + 1);
        if (slot < group.size)
            add(group, slot, 1);
    }
    return position;
}

qint64 QBObserverIndexTracker::prefix(const Group& group, qsizetype slot) const
{
    qint64 sum = 0;
    for (qsizetype i = slot + 1; i > 0; i -= i & -i)
        sum += tree_[size_t(group.offset + i - 1)];
    return sum;
}

void QBObserverIndexTracker::add(const Group& group, qsizetype slot, qint64 delta)
{
    for (qsizetype i = slot + 1; i <= group.size; i += i & -i)
        tree_[size_t(group.offset + i - 1)] += delta;
}

qsizetype QBObserverIndexTracker::lowerBound(const Group& group, qint64 target) const
{
    qsizetype position = 0;
    qint64 remaining = target;
    // Tries blocks of falling powers of two and passes each whose sum is still below the target,
    // so position ends as the number of slots passed, or group.size when all are. This needs
    // counts that never go negative: each slot starts at 1 and is decremented once.
    for (qsizetype bit = qsizetype(std::bit_floor(size_t(group.size))); bit > 0; bit >>= 1) {
        const qsizetype next = position + bit;
        if (next <= group.size && tree_[size_t(group.offset + next - 1)] < remaining) {
            position = next;
            remaining -= tree_[size_t(group.offset + next - 1)];
        }
    }
    return position;
}
