/*
 * Runs queued work on one thread, started at the first submit, and posts result callbacks to the
 * main thread. An item carries the generation current at its submission; cancelAll raises that
 * number, which marks older items and callbacks as cancelled. A mutex guards the queue and the
 * running state but is released while work runs.
 */
#include "platform/QBSerialExecutor.h"

#include "platform/QBDeferredCalls.h"

#include <QThread>

#include <atomic>

// Outlives the executor in the callbacks posted to the main thread.
struct QBSerialExecutor::Shared {
    std::atomic<bool> alive{true};
    std::atomic<quint64> generation{0}; // raised by cancelAll
};

QBSerialExecutor::QBSerialExecutor(QString name) : name_(std::move(name)), shared_(std::make_shared<Shared>()) {}

QBSerialExecutor::~QBSerialExecutor()
{
    // Callbacks already posted find this false and do nothing.
    shared_->alive = false;
    {
        std::lock_guard lock(mutex_);
        ++shared_->generation;
        queue_.clear();
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void QBSerialExecutor::submit(std::function<void()> work, std::function<void()> done)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Item{shared_->generation.load(), std::move(work), std::move(done)});
        // Checked under the lock, so two first submits cannot both start a thread.
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void QBSerialExecutor::cancelAll()
{
    std::lock_guard lock(mutex_);
    ++shared_->generation;
    queue_.clear();
    // With an item still running, run() wakes the waiters once it ends.
    if (!running_)
        idle_.notify_all();
}

bool QBSerialExecutor::isCancelled() const
{
    std::lock_guard lock(mutex_);
    return runningGeneration_ != shared_->generation.load();
}

void QBSerialExecutor::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

bool QBSerialExecutor::isIdle() const
{
    std::lock_guard lock(mutex_);
    return queue_.empty() && !running_;
}

void QBSerialExecutor::run()
{
    if (!name_.isEmpty())
        QThread::currentThread()->setObjectName(name_);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        runningGeneration_ = item.generation;
        // The work may call submit, cancelAll or isCancelled, which lock this same non-recursive
        // mutex.
        lock.unlock();
        if (item.work)
            item.work();
        if (item.done) {
            std::shared_ptr<Shared> shared = shared_;
            const quint64 generation = item.generation;
            qbDispatchMain([shared, generation, done = std::move(item.done)] {
                // An item submitted at generation 0 and cancelled while running finds 1 here, so
                // its callback is skipped.
                if (shared->alive && shared->generation == generation)
                    done();
            });
        }
        lock.lock();
        running_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}
