#include "store/QBDatabaseOperation.h"

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseManagerCopyTask.h"
#include "store/QBDatabaseManagerRelease.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <chrono>

#include <algorithm>
#include <deque>

namespace {

// The serial queue of one manager: its operations start one after the other on the
// threads of a pool shared by every manager. The queue is forgotten when it runs dry, so
// a manager never leaves one behind.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(const QBDatabaseManager* manager) : manager_(manager) {}

    // Called with the map of queues locked.
    void push(const QBDatabaseOperationPtr& operation);
    qsizetype count()
    {
        QMutexLocker lock(&mutex_);
        return qsizetype(pending_.size()) + (running_ ? 1 : 0);
    }
    void startNext();

private:

    const QBDatabaseManager* manager_;
    QMutex mutex_;
    std::deque<QBDatabaseOperationPtr> pending_;
    bool running_ = false;
};

struct Queues {
    QMutex mutex;
    QHash<const QBDatabaseManager*, std::shared_ptr<SerialQueue>> byManager;
};

Queues& queues()
{
    static Queues instance;
    return instance;
}

std::atomic<qint64> sliceBudgetNanoseconds {6'000'000};

QThreadPool& pool()
{
    static QThreadPool* instance = [] {
        auto* made = new QThreadPool(); // lives as long as the process
        made->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        made->setExpiryTimeout(30000);
        return made;
    }();
    return *instance;
}

// Adds the operation to the manager's queue, made when it has none. The queue is found
// and fed under the map's lock, so a queue that runs dry and leaves the map at the same
// moment can never be fed again.
void enqueue(const QBDatabaseManager* manager, const QBDatabaseOperationPtr& operation)
{
    std::shared_ptr<SerialQueue> queue;
    {
        Queues& q = queues();
        QMutexLocker lock(&q.mutex);
        std::shared_ptr<SerialQueue>& entry = q.byManager[manager];
        if (!entry)
            entry = std::make_shared<SerialQueue>(manager);
        queue = entry;
        queue->push(operation);
    }
    queue->startNext();
}

void SerialQueue::push(const QBDatabaseOperationPtr& operation)
{
    operation->setReadyHandler([self = shared_from_this()] { self->startNext(); });
    operation->setCompletion([self = shared_from_this()] {
        {
            QMutexLocker lock(&self->mutex_);
            self->running_ = false;
        }
        self->startNext();
    });
    QMutexLocker lock(&mutex_);
    pending_.push_back(operation);
}

void SerialQueue::startNext()
{
    QBDatabaseOperationPtr next;
    {
        // Lock order: the map of queues, then the queue.
        Queues& q = queues();
        QMutexLocker mapLock(&q.mutex);
        QMutexLocker lock(&mutex_);
        if (running_)
            return;
        if (pending_.empty()) {
            const auto found = q.byManager.constFind(manager_);
            if (found != q.byManager.cend() && found->get() == this)
                q.byManager.erase(found);
            return;
        }
        // The head waits for its copy; its ready handler comes back here.
        if (!pending_.front()->isReadyToStart())
            return;
        next = pending_.front();
        pending_.pop_front();
        running_ = true;
    }
    pool().start([next]() mutable {
        next->start();
        // The copy's objects belong to the main thread's structures (notification queue,
        // registry): the last reference is dropped there, never on a pool thread. It is
        // dropped inside the call, since the posting thread may release the call itself
        // after the main thread has run it.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [kept = std::move(next)]() mutable { kept.reset(); }, Qt::QueuedConnection);
    });
}

} // namespace

QBDatabaseOperation::QBDatabaseOperation(QBDatabaseManager& manager, WorkBlock block)
    : ready_(true)
    , databaseManager_(QB::copyDatabaseManager(manager))
    , block_(std::move(block))
{
}

QBDatabaseOperation::QBDatabaseOperation(QBDatabaseManager& manager, WorkBlock block, SlicedCopy)
    : copyTask_(std::make_unique<QBDatabaseManagerCopyTask>(manager))
    , block_(std::move(block))
{
}

QBDatabaseOperation::~QBDatabaseOperation()
{
    // A large copy takes longer to free than to use: it goes between the main thread's events.
    QB::releaseDatabaseManagerBetweenEvents(std::move(databaseManager_));
}

std::chrono::nanoseconds QBDatabaseOperation::copySliceBudget()
{
    return std::chrono::nanoseconds(sliceBudgetNanoseconds.load(std::memory_order_relaxed));
}

void QBDatabaseOperation::setCopySliceBudget(std::chrono::nanoseconds budget)
{
    sliceBudgetNanoseconds.store(std::max<qint64>(1, budget.count()), std::memory_order_relaxed);
}

qsizetype QBDatabaseOperation::numberOfQueuedOperations()
{
    Queues& q = queues();
    QMutexLocker lock(&q.mutex);
    qsizetype count = 0;
    for (const std::shared_ptr<SerialQueue>& queue : std::as_const(q.byManager))
        count += queue->count();
    return count;
}

QBDatabaseOperationPtr QBDatabaseOperation::addOperationWithBlock(QBDatabaseManager& manager, WorkBlock block)
{
    auto operation = std::make_shared<QBDatabaseOperation>(manager, std::move(block), SlicedCopy {});
    // The first slice is of this moment: a document it covers is copied before the caller
    // can change it. Off the main thread there are no event-loop passes to slice over.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread()) {
        if (QBDatabaseManagerCopyTask::fitsInOneSlice(manager, copySliceBudget()))
            operation->copyTask_->advance(std::chrono::nanoseconds::zero());
        operation->copyNextSlice();
    } else {
        operation->copyTask_->advance(std::chrono::nanoseconds::zero());
        operation->becomeReady();
    }
    enqueue(&manager, operation);
    return operation;
}

// On the main thread, between other events: the user's changes come between two slices.
void QBDatabaseOperation::copyNextSlice()
{
    if (!copyTask_)
        return;
    if (!isCancelled()
        && !copyTask_->advance(copySliceBudget())) {
        scheduleNextSlice();
        return;
    }
    becomeReady();
}

void QBDatabaseOperation::scheduleNextSlice()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            if (const QBDatabaseOperationPtr self = weak.lock())
                self->copyNextSlice();
        },
        Qt::QueuedConnection);
}

// A copy abandoned (the document went) or not finished (cancelled) runs no work block.
void QBDatabaseOperation::becomeReady()
{
    if (copyTask_) {
        databaseManager_ = copyTask_->takeCopy();
        copyTask_.reset();
        if (!databaseManager_)
            cancel();
    }
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (ready_.exchange(true))
            return;
        handler = std::move(readyHandler_);
    }
    if (handler)
        handler();
}

void QBDatabaseOperation::setReadyHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    readyHandler_ = std::move(handler);
}

bool QBDatabaseOperation::isExecuting() const
{
    std::lock_guard lock(mutex_);
    return executing_;
}

bool QBDatabaseOperation::isFinished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

void QBDatabaseOperation::setExecuting(bool executing)
{
    std::lock_guard lock(mutex_);
    executing_ = executing;
}

void QBDatabaseOperation::setFinished(bool finished)
{
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        if (finished_ == finished)
            return;
        finished_ = finished;
        if (finished)
            completion = std::move(completion_);
    }
    if (completion)
        completion();
}

void QBDatabaseOperation::setCompletion(std::function<void()> completion)
{
    std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
}

void QBDatabaseOperation::start()
{
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    setExecuting(true);
    if (block_ && databaseManager_) {
        // The block may capture what keeps this operation alive; drop it once it has run.
        WorkBlock block = std::move(block_);
        block_ = nullptr;
        block(*this, *databaseManager_);
    }
    if (!finalized_)
        terminate();
}

void QBDatabaseOperation::finalizeWithBlock(ResultBlock block)
{
    finalized_ = true;
    if (!block || isCancelled()) {
        terminate();
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        terminate();
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [self = shared_from_this(), block = std::move(block)]() mutable {
            if (!self->isCancelled())
                block();
            self->terminate();
            // Released here, on the main thread, not wherever the call itself is released.
            block = nullptr;
            self.reset();
        },
        Qt::QueuedConnection);
}

void QBDatabaseOperation::terminate()
{
    setExecuting(false);
    setFinished(true);
}
