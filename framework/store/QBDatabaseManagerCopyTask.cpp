#include "store/QBDatabaseManagerCopyTask.h"

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseObject.h"

#include <QElapsedTimer>

namespace {

// Objects copied between two looks at the clock: a look costs more than a small object.
constexpr qsizetype objectsBetweenClockReadings = 64;

} // namespace

QBDatabaseManagerCopyTask::QBDatabaseManagerCopyTask(QBDatabaseManager& original)
    : original_(&original)
    , originalLifetime_(original.lifetime())
{
}

QBDatabaseManagerCopyTask::~QBDatabaseManagerCopyTask() = default;

void QBDatabaseManagerCopyTask::begin()
{
    copy_ = QBDatabaseManagerCopyDetail::newManagerLike(*original_);
    copy_->setOriginalDatabaseManager(original_);
    copy_->setLoaded(false);
    objects_ = original_->allObjects();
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
