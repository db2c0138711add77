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

// Objects copied between two looks at the clock. Few: the copy's first objects land on
// fresh huge pages of its registry, and each first write to one waits a millisecond or two
// for the kernel to clear it.
constexpr qsizetype objectsBetweenClockReadings = 4;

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
    if (order_ == Order::RootLast) {
        // Copies look up what they refer to as they are made: what is referred to (lower
        // priorities: currencies, categories, accounts) goes first, as in a commit.
        QBDatabaseObject* root = original_->rootObject();
        std::vector<std::pair<quint64, QBDatabaseObject*>> ranked;
        ranked.reserve(size_t(objects_.size()));
        for (QBDatabaseObject* object : std::as_const(objects_))
            ranked.emplace_back(object == root ? std::numeric_limits<quint64>::max()
                                               : object->synchronizationPriority(),
                                object);
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < objects_.size(); ++i)
            objects_[i] = ranked[size_t(i)].second;
    }
    copy_->reserveObjects(objects_.size());
    next_ = 0;
}

bool QBDatabaseManagerCopyTask::copyObjectAt(qsizetype index)
{
    QBDatabaseObject* object = objects_.at(index);
    if (object->isDeleted() || original_->objects().objectForKey(object->ID()) != object)
        return false;
    // A holder copies its members as it is copied: they are there already.
    if (copy_->objects().objectForKey(object->ID()))
        return false;
    object->copyInDatabaseManager(copy_.get());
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
        return true;
    }
    if (copy_ && original_->mutationCount() != mutationCount_) {
        // The slices so far hold values of before the change.
        copy_.reset();
        ++restarts_;
    }
    if (!copy_)
        begin();
    const bool sliced = budget.count() > 0 && restarts_ <= maximumSlicedRestarts;
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNanoseconds = budget.count();
    qsizetype sinceReading = 0;
    while (next_ < objects_.size()) {
        copyObjectAt(next_++);
        if (sliced && ++sinceReading == objectsBetweenClockReadings) {
            sinceReading = 0;
            if (clock.nsecsElapsed() >= budgetNanoseconds)
                break;
        }
    }
    if (next_ == objects_.size())
        finish();
    // The copy's own reads may touch the original's counters (lazily made values): only
    // what happens between two slices counts as a change.
    mutationCount_ = original_->mutationCount();
    return complete_;
}

std::unique_ptr<QBDatabaseManager> QBDatabaseManagerCopyTask::takeCopy()
{
    if (!complete_)
        return nullptr;
    return std::move(copy_);
}
