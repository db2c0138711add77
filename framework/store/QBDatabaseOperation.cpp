#include "store/QBDatabaseOperation.h"

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerCopy.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>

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
    : databaseManager_(QB::copyDatabaseManager(manager))
    , block_(std::move(block))
{
}

QBDatabaseOperation::~QBDatabaseOperation() = default;

QBDatabaseOperationPtr QBDatabaseOperation::addOperationWithBlock(QBDatabaseManager& manager, WorkBlock block)
{
    auto operation = std::make_shared<QBDatabaseOperation>(manager, std::move(block));
    enqueue(&manager, operation);
    return operation;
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
    if (block_) {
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
