#pragma once

#include <QtGlobal>

#include <limits>
#include <vector>

// The old-index bookkeeping of one batch of the tree observer.
//
// A batch is a list of single-object steps. Each step names where its object
// was (old parent and index) and where it is now (current parent and index);
// the delegate applies the steps in order to its copy of the tree. The old
// index a step reports must be the object's position in that copy as it
// stands when the step is reached: every earlier step that left a parent
// closed the gap behind it (later old indexes above it move down by one), and
// every earlier step that entered a parent at some index pushed the old
// indexes at or above it up by one.
//
// Done naively that is every earlier step times every later one. Here each
// parent keeps a Fenwick tree over the slots of its initial children (in old
// index order): a slot counts 1 while its step is pending, plus one for every
// object inserted just before it. An object's current position is then the
// prefix sum up to its slot, minus itself; an insertion at index c lands in
// the first slot whose prefix sum exceeds c (insertions past the last pending
// child can never move one and are dropped). Each step costs O(log n).
class QBObserverIndexTracker {
public:
    static constexpr qint64 notFound = std::numeric_limits<qint64>::max();

    // Parents are opaque identities; nullptr is the top level.
    struct Step {
        const void* oldParent = nullptr;
        qint64 oldIndex = notFound;
        const void* currentParent = nullptr;
        qint64 currentIndex = notFound;
    };

    // The old indexes of one parent's steps must be distinct, as they are
    // when they come from one tree.
    explicit QBObserverIndexTracker(const std::vector<Step>& steps);

    // The old index of the next step in the delegate's tree as it now stands
    // (notFound when the step has none); then records that step as applied.
    // Call once per step, in order.
    qint64 advance();

private:
    // Whether the batch only empties one parent from its first child on (a list hidden
    // whole): each step then leaves from the front, and no bookkeeping is needed.
    static bool emptiesInOrder(const std::vector<Step>& steps);

    struct Group {
        qsizetype offset = 0; // into tree_
        qsizetype size = 0;
    };

    qint64 prefix(const Group& group, qsizetype slot) const;
    void add(const Group& group, qsizetype slot, qint64 delta);
    qsizetype lowerBound(const Group& group, qint64 target) const;

    const std::vector<Step>& steps_;
    size_t next_ = 0;
    bool emptiesInOrder_ = false;
    std::vector<Group> groups_;
    std::vector<qint64> tree_;          // Fenwick trees of every group, one after the other
    std::vector<qint32> oldGroup_;      // per step: group of its old parent, -1 when none
    std::vector<qint32> currentGroup_;  // per step: group of its current parent, -1 when none
    std::vector<qsizetype> slot_;       // per step: slot in its old group
};
