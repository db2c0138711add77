#pragma once

#include <QList>

#include <chrono>
#include <vector>

#include "store/QBDatabaseChange.h"

class QBDatabaseManager;
class QBDatabaseObject;

// A save's changes (QBDatabaseManager::computeChanges) taken in slices on the main
// thread, each change holding a snapshot of its object's values. A save after many
// edits snapshots a hundred thousand objects: in slices the user's events come between.
// The save is still of one moment: a change to the document between two slices
// (mutationCount) gives back what was taken and the snapshot starts over; after a few
// restarts the rest is taken in one go. A snapshot that completes in its first slice (any
// small save) is taken within the call that asked for it.
class QBDatabaseChangesSnapshot {
public:
    explicit QBDatabaseChangesSnapshot(QBDatabaseManager& manager);
    // Unfinished, it gives the objects back what it took: the next save writes them.
    ~QBDatabaseChangesSnapshot();
    QBDatabaseChangesSnapshot(const QBDatabaseChangesSnapshot&) = delete;
    QBDatabaseChangesSnapshot& operator=(const QBDatabaseChangesSnapshot&) = delete;

    // Takes changes until the budget is spent (a zero budget takes all); true once complete.
    bool advance(std::chrono::nanoseconds budget);
    bool isComplete() const { return complete_; }
    int restartsCount() const { return restarts_; }
    // The complete list, in the order computeChanges gives it (empty before).
    QList<QBDatabaseChange> takeChanges();

    // Restarts after which the rest is taken in one go.
    static constexpr int maximumSlicedRestarts = 2;

private:
    // The object's place in the writing order, read as it is sorted: the sort then
    // reads no object (a hundred thousand of them lie all over memory).
    struct Pending {
        QBDatabaseObject* object;
        qint64 sqlID;
        bool deleted;
    };

    class SliceClock;
    bool sortPending(const SliceClock& clock);
    void finishSorting();
    void giveBack();

    QBDatabaseManager& manager_;
    // Sorting, then snapshotting, each from next_ on.
    std::vector<QBDatabaseObject*> candidates_;
    std::vector<Pending> pending_;
    std::vector<Pending> merged_;
    size_t sortWidth_ = 0;
    size_t sortAt_ = 0;
    std::vector<QBDatabaseObject*> taken_;
    bool sorted_ = false;
    size_t next_ = 0;
    QList<QBDatabaseChange> changes_;
    quint64 mutationCount_ = 0;
    bool started_ = false;
    bool complete_ = false;
    int restarts_ = 0;
};
