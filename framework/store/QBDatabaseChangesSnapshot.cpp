#include "store/QBDatabaseChangesSnapshot.h"

#include "foundation/QBLocalZonePass.h"
#include "store/QBDatabaseManager.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// An object's sorting or snapshot takes a fraction of a microsecond to a few: the clock
// is read every few dozen of them.
constexpr size_t objectsBetweenClockReadings = 64;

} // namespace

class QBDatabaseChangesSnapshot::SliceClock {
public:
    SliceClock(std::chrono::nanoseconds budget, bool sliced)
        : budget_(budget.count())
        , sliced_(sliced)
    {
        clock_.start();
    }
    // Called once per object: true when the slice is over.
    bool spent()
    {
        if (!sliced_ || ++sinceReading_ < objectsBetweenClockReadings)
            return false;
        sinceReading_ = 0;
        return clock_.nsecsElapsed() >= budget_;
    }
    // After a larger step: true when the slice is over.
    bool spentNow() const { return sliced_ && clock_.nsecsElapsed() >= budget_; }

private:
    QElapsedTimer clock_;
    qint64 budget_;
    bool sliced_;
    size_t sinceReading_ = 0;
};

QBDatabaseChangesSnapshot::QBDatabaseChangesSnapshot(QBDatabaseManager& manager)
    : manager_(manager)
{
}

QBDatabaseChangesSnapshot::~QBDatabaseChangesSnapshot()
{
    if (started_ && !complete_)
        giveBack();
}

void QBDatabaseChangesSnapshot::giveBack()
{
    if (!sorted_)
        manager_.giveBackChanges({}, candidates_, next_);
    else
        manager_.giveBackChanges(changes_, taken_, taken_.size());
    candidates_.clear();
    pending_.clear();
    merged_.clear();
    sortWidth_ = 0;
    sortAt_ = 0;
    taken_.clear();
    changes_.clear();
    sorted_ = false;
    next_ = 0;
    started_ = false;
}

bool QBDatabaseChangesSnapshot::advance(std::chrono::nanoseconds budget)
{
    if (complete_)
        return true;
    // A slice's dates are written in one zone: TZ is read once, not for each.
    const QBLocalZonePass zonePass;
    if (started_ && manager_.mutationCount() != mutationCount_) {
        // The slices so far hold values of before the change.
        giveBack();
        ++restarts_;
    }
    if (!started_) {
        candidates_ = manager_.takeSaveCandidates();
        pending_.reserve(candidates_.size());
        started_ = true;
    }
    const bool sliced = budget.count() > 0 && restarts_ <= maximumSlicedRestarts;
    SliceClock clock(budget, sliced);
    bool spent = false;
    while (!sorted_ && next_ < candidates_.size() && !spent) {
        QBDatabaseObject* object = candidates_[next_++];
        if (manager_.sortSaveCandidate(object))
            pending_.push_back({object, object->sqlID(), object->isDeleted()});
        spent = clock.spent();
    }
    if (!sorted_ && next_ == candidates_.size() && !spent && sortPending(clock))
        finishSorting();
    while (sorted_ && next_ < taken_.size() && !spent) {
        manager_.appendObjectChanges(taken_[next_++], changes_);
        spent = clock.spent();
    }
    if (sorted_ && next_ == taken_.size()) {
        // The head last: the handler rows it takes as written need no giving back.
        QList<QBDatabaseChange> all = manager_.headChanges();
        all.append(std::move(changes_));
        changes_ = std::move(all);
        taken_.clear();
        complete_ = true;
    }
    // Snapshots read values, which may touch the counters: only what happens between two
    // slices counts as a change.
    mutationCount_ = manager_.mutationCount();
    return complete_;
}

namespace {

// Runs sorted in one step each before they are merged pairwise, a merge a step.
constexpr size_t sortedRunLength = 4096;

} // namespace

// A stable merge sort from the bottom up, in steps of a run's sort or of one merge: the
// deleted first, then by row id, newest first; listed order among equals.
bool QBDatabaseChangesSnapshot::sortPending(const SliceClock& clock)
{
    const auto writtenBefore = [](const Pending& a, const Pending& b) {
        if (a.deleted != b.deleted)
            return a.deleted;
        return a.sqlID > b.sqlID;
    };
    const size_t count = pending_.size();
    // Mostly so already (an import's new rows, listed as they were made): one look then.
    if (sortWidth_ == 0 && sortAt_ == 0 && std::is_sorted(pending_.cbegin(), pending_.cend(), writtenBefore))
        return true;
    if (sortWidth_ == 0) {
        while (sortAt_ < count) {
            const size_t end = std::min(sortAt_ + sortedRunLength, count);
            std::stable_sort(pending_.begin() + qsizetype(sortAt_), pending_.begin() + qsizetype(end), writtenBefore);
            sortAt_ = end;
            if (clock.spentNow())
                return false;
        }
        sortWidth_ = sortedRunLength;
        sortAt_ = 0;
        merged_.resize(count);
    }
    while (sortWidth_ < count) {
        while (sortAt_ < count) {
            const size_t middle = std::min(sortAt_ + sortWidth_, count);
            const size_t end = std::min(sortAt_ + 2 * sortWidth_, count);
            std::merge(pending_.begin() + qsizetype(sortAt_), pending_.begin() + qsizetype(middle),
                       pending_.begin() + qsizetype(middle), pending_.begin() + qsizetype(end),
                       merged_.begin() + qsizetype(sortAt_), writtenBefore);
            sortAt_ = end;
            if (clock.spentNow())
                return false;
        }
        pending_.swap(merged_);
        sortWidth_ *= 2;
        sortAt_ = 0;
    }
    return true;
}

void QBDatabaseChangesSnapshot::finishSorting()
{
    taken_.reserve(pending_.size());
    for (const Pending& pending : pending_)
        taken_.push_back(pending.object);
    pending_.clear();
    pending_.shrink_to_fit();
    merged_.clear();
    merged_.shrink_to_fit();
    sortWidth_ = 0;
    sortAt_ = 0;
    candidates_.clear();
    candidates_.shrink_to_fit();
    changes_.reserve(qsizetype(taken_.size())); // most objects bring one statement
    sorted_ = true;
    next_ = 0;
}

QList<QBDatabaseChange> QBDatabaseChangesSnapshot::takeChanges()
{
    if (!complete_)
        return {};
    return std::move(changes_);
}
