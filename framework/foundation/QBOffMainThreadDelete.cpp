/*
 * Queues deletions requested on the application's thread to a pool created on first use, and runs
 * the others directly in the caller.
 */
#include "foundation/QBOffMainThreadDelete.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace {

QThreadPool& deletingThread()
{
    // The pool is never destroyed, so the routine that runs at the application's end still finds
    // it.
    static QThreadPool* pool = [] {
        auto* shared = new QThreadPool;
        // A single thread runs the deletions one at a time.
        shared->setMaxThreadCount(1);
        // Deletions still queued end with the application, while what they free is still theirs.
        qAddPostRoutine([] { deletingThread().waitForDone(); });
        return shared;
    }();
    return *pool;
}

} // namespace

void QBOffMainThreadDelete::run(std::function<void()> deletion)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        deletion();
        return;
    }
    deletingThread().start(std::move(deletion));
}

void QBOffMainThreadDelete::waitForPending()
{
    deletingThread().waitForDone();
}
