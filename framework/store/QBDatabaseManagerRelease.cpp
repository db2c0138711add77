#include "store/QBDatabaseManagerRelease.h"

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseOperation.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <deque>

namespace {

// Main thread only, but for the count.
struct Releases {
    std::deque<std::unique_ptr<QBDatabaseManager>> freeing;
    std::atomic<qsizetype> count{0};
    bool sliceScheduled = false;
};

Releases& releases()
{
    static Releases shared;
    return shared;
}

QThreadPool& closingThread()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// The storage of many objects and the connection's cache take long to give back; the
// manager then ends on the main thread.
void close(std::unique_ptr<QBDatabaseManager> manager)
{
    std::shared_ptr<QBDatabaseManager> closing(manager.release());
    closingThread().start([closing]() mutable {
        closing->closeAndRemoveFile();
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            closing.reset();
            --releases().count;
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [closed = std::move(closing)]() mutable {
                closed.reset();
                --releases().count;
            },
            Qt::QueuedConnection);
    });
}

void scheduleSlice();

void freeSlice()
{
    Releases& shared = releases();
    shared.sliceScheduled = false;
    if (shared.freeing.empty())
        return;
    if (shared.freeing.front()->freeObjects(QBDatabaseOperation::copySliceBudget())) {
        std::unique_ptr<QBDatabaseManager> freed = std::move(shared.freeing.front());
        shared.freeing.pop_front();
        close(std::move(freed));
    }
    scheduleSlice();
}

void scheduleSlice()
{
    Releases& shared = releases();
    if (shared.freeing.empty() || shared.sliceScheduled)
        return;
    shared.sliceScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), freeSlice);
}

// At the application's end nothing waits any more: the rest goes in one go.
void freeTheRest()
{
    Releases& shared = releases();
    shared.count -= qsizetype(shared.freeing.size());
    shared.freeing.clear();
    closingThread().waitForDone();
}

} // namespace

void QB::releaseDatabaseManagerBetweenEvents(std::unique_ptr<QBDatabaseManager> manager)
{
    if (!manager)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        manager.reset();
        return;
    }
    if (manager->freeObjects(QBDatabaseOperation::copySliceBudget())) {
        manager.reset();
        return;
    }
    static const bool freedAtTheEnd = (qAddPostRoutine(freeTheRest), true);
    Q_UNUSED(freedAtTheEnd);
    ++releases().count;
    releases().freeing.push_back(std::move(manager));
    scheduleSlice();
}

qsizetype QB::releasingDatabaseManagersCount()
{
    return releases().count.load();
}
