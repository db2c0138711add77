#include "store/QBDatabaseManagerCopyTask.h"

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseObject.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Objects copied between two looks at the clock. One: the copy's first objects land on
// fresh huge pages of its registry, and each first write to one waits a millisecond or two
// for the kernel to clear it; a holder's step walks its members. A look costs far less
// than any object's copy.
constexpr qsizetype objectsBetweenClockReadings = 1;
constexpr qsizetype objectsBetweenRankingClockReadings = 256;
// How far ahead of its copy an object and its slot among the copied originals are fetched:
// most objects are passed at once (their holders copied them), so the loop would otherwise
// wait on each of those reads in turn.
constexpr qsizetype objectsCopiedAhead = 8;

// The copy a slice is filling on this thread, the originals it has made shadows of, and
// whether it copies each object on its own (RootLast): a task advances on one thread, and a
// slice fills one copy.
struct Filling {
    const QBDatabaseManager* copy = nullptr;
    QBCopiedOriginals* copied = nullptr;
    bool membersApart = false;
};
thread_local Filling filling;

struct FillingScope {
    explicit FillingScope(Filling now)
        : previous(std::exchange(filling, now))
    {
    }
    ~FillingScope() { filling = previous; }
    FillingScope(const FillingScope&) = delete;
    FillingScope& operator=(const FillingScope&) = delete;

    Filling previous;
};

} // namespace

QBDatabaseManagerCopyTask::QBDatabaseManagerCopyTask(QBDatabaseManager& original, Order order)
    : original_(&original)
    , originalLifetime_(original.lifetime())
    , order_(order)
{
}

QBDatabaseManagerCopyTask::~QBDatabaseManagerCopyTask() = default;

void QBDatabaseManagerCopyTask::begin()
{
    copy_ = QBDatabaseManagerCopyDetail::newManagerLike(*original_);
    copy_->setOriginalDatabaseManager(original_);
    copy_->setLoaded(false);
    objects_ = original_->allObjects();
    ranking_ = order_ == Order::RootLast;
    buckets_.clear();
    copy_->reserveObjects(objects_.size());
    next_ = 0;
    copied_.clear();
    copied_.reserve(objects_.size());
}

// Copies look up what they refer to as they are made: what is referred to (lower
// priorities: currencies, categories, accounts) goes first, as in a commit, the root last.
// Objects of one class come together: the bucket found last is asked for first.
void QBDatabaseManagerCopyTask::rankObjectAt(qsizetype index, Bucket*& last)
{
    QBDatabaseObject* object = objects_.at(index);
    const quint64 priority = object == original_->rootObject() ? std::numeric_limits<quint64>::max()
                                                               : object->synchronizationPriority();
    if (!last || last->first != priority) {
        const auto found = std::find_if(buckets_.begin(), buckets_.end(),
                                        [priority](const Bucket& bucket) { return bucket.first == priority; });
        last = found != buckets_.end() ? &*found : &buckets_.emplace_back(priority, QList<QBDatabaseObject*>());
    }
    last->second.append(object);
}

void QBDatabaseManagerCopyTask::finishRanking()
{
    std::stable_sort(buckets_.begin(), buckets_.end(), [](const Bucket& a, const Bucket& b) { return a.first < b.first; });
    qsizetype at = 0;
    for (const Bucket& bucket : std::as_const(buckets_)) {
        std::copy(bucket.second.cbegin(), bucket.second.cend(), objects_.begin() + at);
        at += bucket.second.size();
    }
    buckets_.clear();
    ranking_ = false;
    next_ = 0;
}

void QBDatabaseManagerCopyTask::prefetchObjectAt(qsizetype index) const
{
    if (index >= objects_.size())
        return;
    const QBDatabaseObject* object = objects_.at(index);
    __builtin_prefetch(object);
    copied_.prefetch(object);
}

bool QBDatabaseManagerCopyTask::copyObjectAt(qsizetype index)
{
    QBDatabaseObject* object = objects_.at(index);
    if (object->isDeleted())
        return false;
    const QStringView ID(object->ID());
    // A holder copies its members as it is copied: they are there already.
    if (copied_.contains(object)) {
        Q_ASSERT(copy_->objects().objectForKey(ID));
        return false;
    }
    // One hash of the ID for both registries and the shadow's registration.
    QBObjectRegistry::Place place;
    if (copy_->objects().objectForKey(ID, place))
        return false;
    if (original_->objects().objectForKeyHashedAs(ID, place) != object)
        return false;
    object->copyInDatabaseManager(copy_.get(), place);
    return true;
}

// Done in the slice that copies the last object, with nothing changed since the first.
void QBDatabaseManagerCopyTask::finish()
{
    copy_->removeAllObjectRequests();
    // The root's shadow is the copy's object under its ID, when the root was copied at all.
    if (QBDatabaseObject* root = original_->rootObject();
        root && !root->isDeleted() && original_->objects().objectForKey(root->ID()) == root)
        copy_->setRootObject(copy_->objects().objectForKey(root->ID()));

    const QHash<QString, QDateTime>& tombstones = original_->deletedIDs();
    for (auto it = tombstones.cbegin(); it != tombstones.cend(); ++it)
        copy_->addDeletedID(it.key(), it.value());
    objects_.clear();
    copied_.clear();
    complete_ = true;
}

bool QBDatabaseManagerCopyTask::advance(std::chrono::nanoseconds budget)
{
    if (complete_ || abandoned_)
        return true;
    if (originalLifetime_.expired()) {
        abandoned_ = true;
        copy_.reset();
        objects_.clear();
        copied_.clear();
        return true;
    }
    if (copy_ && original_->mutationCount() != mutationCount_) {
        // The slices so far hold values of before the change.
        copy_.reset();
        ++restarts_;
    }
    const bool sliced = budget.count() > 0 && restarts_ <= maximumSlicedRestarts;
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNanoseconds = budget.count();
    // Listing a large document's objects and sizing the copy's registry may spend a slice alone.
    if (!copy_) {
        begin();
        if (sliced && clock.nsecsElapsed() >= budgetNanoseconds) {
            mutationCount_ = original_->mutationCount();
            return false;
        }
    }
    qsizetype sinceReading = 0;
    // Ranking is a pass of its own over the objects, sliced as the copy is.
    Bucket* last = nullptr;
    while (ranking_ && next_ < objects_.size()) {
        rankObjectAt(next_++, last);
        if (sliced && ++sinceReading == objectsBetweenRankingClockReadings) {
            sinceReading = 0;
            if (clock.nsecsElapsed() >= budgetNanoseconds)
                break;
        }
    }
    if (ranking_ && next_ == objects_.size()) {
        finishRanking();
        sinceReading = 0;
    }
    // Each object in a step of its own: a holder leaves out the members the task reaches.
    const FillingScope fillingCopy({copy_.get(), &copied_, order_ == Order::RootLast});
    while (!ranking_ && next_ < objects_.size()) {
        prefetchObjectAt(next_ + objectsCopiedAhead);
        copyObjectAt(next_++);
        if (sliced && ++sinceReading == objectsBetweenClockReadings) {
            sinceReading = 0;
            if (clock.nsecsElapsed() >= budgetNanoseconds)
                break;
        }
    }
    if (!ranking_ && next_ == objects_.size())
        finish();
    // The copy's own reads may touch the original's counters (lazily made values): only
    // what happens between two slices counts as a change.
    mutationCount_ = original_->mutationCount();
    return complete_;
}

bool QBDatabaseManagerCopyTask::isFillingMembersApart(const QBDatabaseManager& copy)
{
    return filling.membersApart && filling.copy == &copy;
}

void QBDatabaseManagerCopyTask::noteShadowMade(const QBDatabaseManager* copy, const QBDatabaseObject& original)
{
    if (copy && filling.copy == copy)
        filling.copied->insert(&original);
}

void QBDatabaseManagerCopyTask::prefetchCopyOf(const QBDatabaseManager& copy, const QBDatabaseObject& original)
{
    if (original.ID().isEmpty())
        return;
    copy.objects().prefetch(QStringView(original.ID()));
    if (filling.copy == &copy)
        filling.copied->prefetch(&original);
}

std::unique_ptr<QBDatabaseManager> QBDatabaseManagerCopyTask::takeCopy()
{
    if (!complete_)
        return nullptr;
    return std::move(copy_);
}

bool QBDatabaseManagerCopyTask::fitsInOneSlice(const QBDatabaseManager& original, std::chrono::nanoseconds budget)
{
    constexpr std::chrono::nanoseconds slowestCopyPerObject = std::chrono::microseconds(3);
    return original.objects().count() <= budget / slowestCopyPerObject;
}
