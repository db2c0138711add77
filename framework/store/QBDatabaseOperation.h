#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QBDatabaseManager;
class QBDatabaseManagerCopyTask;
class QBDatabaseOperation;

using QBDatabaseOperationPtr = std::shared_ptr<QBDatabaseOperation>;

// One long computation over a document (report statistics, graph points) that runs on the
// manager's serial queue, on a background thread, and hands its result to the main thread.
//
// The operation works on its own in-memory copy of the manager, so later changes of the
// document are not seen. The constructor takes the copy at once; addOperationWithBlock()
// takes it in slices over the main thread's event-loop passes (QBDatabaseManagerCopyTask)
// and the operation waits at the head of its queue until the copy is complete: a small
// document is copied before addOperationWithBlock() returns, a large one is of the moment
// its last slice was taken, no change of the document coming between two slices. The work block calls finalizeWithBlock()
// with a block that shows the result; that block runs on the main thread unless the
// operation was cancelled by then. A manager's operations run one at a time, in the order
// they were added, and the next starts only after the previous result was delivered.
//
// The copy's contract. The copy belongs to the work block alone while it runs: the block
// may read it and change its objects (their setters count modifications as usual), but
// nothing outside the block sees those changes: the copy has no file and no undo, and a
// background thread posts no objects-did-change notification (the main thread's
// observers never hear of a copy that may be gone when the notification would arrive).
// A result reaches the document only through the finalize block, on the main thread,
// through the document's own setters (for instance by committing the copy's objects with
// commitChangesToOriginalDatabaseManager). Objects of the copy are never handed to the
// main thread's structures; the copy is released on the main thread.
//
// Cancelling is cooperative: the work block looks at isCancelled() between its steps.
class QBDatabaseOperation : public std::enable_shared_from_this<QBDatabaseOperation> {
public:
    using WorkBlock = std::function<void(QBDatabaseOperation& operation, QBDatabaseManager& copy)>;
    using ResultBlock = std::function<void()>;

    // Takes the copy of the manager now, on the calling thread. Not queued: use
    // addOperationWithBlock() to run it on the manager's queue.
    QBDatabaseOperation(QBDatabaseManager& manager, WorkBlock block);
private:
    struct SlicedCopy {};

public:
    // For addOperationWithBlock(): takes the first slice of the copy now, the rest later.
    QBDatabaseOperation(QBDatabaseManager& manager, WorkBlock block, SlicedCopy);
    ~QBDatabaseOperation();
    QBDatabaseOperation(const QBDatabaseOperation&) = delete;
    QBDatabaseOperation& operator=(const QBDatabaseOperation&) = delete;

    // A new operation on the manager's serial queue.
    static QBDatabaseOperationPtr addOperationWithBlock(QBDatabaseManager& manager, WorkBlock block);
    // The operations of every manager still queued or running (an operation waiting for its
    // copy included): what the event loop must still serve.
    static qsizetype numberOfQueuedOperations();

    bool isAsynchronous() const { return true; }
    bool isExecuting() const;
    bool isFinished() const;
    bool isCancelled() const { return cancelled_.load(); }
    bool hasBeenFinalized() const { return finalized_; }
    // The in-memory copy the work block reads (none while it is being taken, or when the
    // document went before it was complete).
    QBDatabaseManager* databaseManager() const { return databaseManager_.get(); }
    // Whether the copy is complete (or will never be): the queue may start the operation.
    bool isReadyToStart() const { return ready_.load(); }
    // The longest the main thread spends on one slice of a copy (6 ms unless set: tests
    // and benches take smaller slices to see a copy pending).
    static std::chrono::nanoseconds copySliceBudget();
    static void setCopySliceBudget(std::chrono::nanoseconds budget);

    // Asks the operation to stop: a queued one never runs its block, a finalized one does
    // not deliver its result. Safe from any thread.
    void cancel() { cancelled_.store(true); }

    // Runs the operation on the calling thread (the queue calls it on its own thread).
    void start();
    // Called by the work block when its result is ready; the block (or none) runs on the
    // main thread unless the operation is cancelled, and the operation then finishes.
    void finalizeWithBlock(ResultBlock block);
    // Ends the operation: no longer executing, finished.
    void terminate();

    // Runs once when the operation has finished (the queue starts the next one).
    void setCompletion(std::function<void()> completion);
    // Runs once when the operation becomes ready to start, on the main thread (the queue
    // starts it when it is next).
    void setReadyHandler(std::function<void()> handler);

private:
    void copyNextSlice();
    void scheduleNextSlice();
    void becomeReady();
    void setExecuting(bool executing);
    void setFinished(bool finished);

    mutable std::mutex mutex_;
    bool executing_ = false;
    bool finished_ = false;
    bool finalized_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> ready_{false};
    std::unique_ptr<QBDatabaseManagerCopyTask> copyTask_;
    std::function<void()> readyHandler_;
    std::unique_ptr<QBDatabaseManager> databaseManager_;
    WorkBlock block_;
    std::function<void()> completion_;
};
