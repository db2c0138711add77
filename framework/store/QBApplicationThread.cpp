#include "store/QBApplicationThread.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <list>

namespace {

// A thread object and its native ID, never changed once published: a reader
// sees both halves together.
struct KnownThread {
    const QThread* thread;
    Qt::HANDLE id;
};

std::atomic<const KnownThread*> known{nullptr};

// The application's thread may in principle change; each one ever seen is kept
// (in practice one) so that a reader never holds a freed entry.
const KnownThread* remember(const QThread* thread, Qt::HANDLE id)
{
    static QMutex mutex;
    static std::list<KnownThread> kept;
    QMutexLocker locker(&mutex);
    for (const KnownThread& entry : kept) {
        if (entry.thread == thread && entry.id == id)
            return &entry;
    }
    return &kept.emplace_back(KnownThread{thread, id});
}

} // namespace

bool QBApplicationThread::isCurrent(const QCoreApplication& application)
{
    const QThread* thread = application.thread();
    if (const KnownThread* entry = known.load(std::memory_order_acquire); entry && entry->thread == thread)
        return QThread::currentThreadId() == entry->id;
    if (QThread::currentThread() != thread)
        return false;
    // Only the application's own thread publishes its ID.
    known.store(remember(thread, QThread::currentThreadId()), std::memory_order_release);
    return true;
}
