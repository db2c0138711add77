/*
 * Queues callables on Qt event loops, in two groups. Delayed calls for a target are recorded in a
 * per-thread map and fired by single-shot timers; cancelling marks the record and removes it from
 * the map, while the timer still fires and finds the mark. The dispatch functions instead post to
 * the main thread or a given thread, optionally blocking until the action has run, and keep no
 * record to cancel by.
 */
#include "platform/QBDeferredCalls.h"

#include "platform/QBLogging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <memory>
#include <unordered_map>

namespace {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

// Qt's event queue hands a call to another thread under locks ThreadSanitizer
// cannot see (Qt is not instrumented): the hand-over is declared to it, so that
// its reports are about our code.
std::function<void()> handedOver(std::function<void()> action)
{
    // The token's address is only a marker: the release here pairs with the acquire in the
    // wrapper, which holds a shared reference so the address stays valid until the call has run.
    auto token = std::make_shared<char>(0);
    __tsan_release(token.get());
    return [token, action = std::move(action)] {
        __tsan_acquire(token.get());
        action();
        __tsan_release(token.get());
    };
}
// A blocking call's results travel back to the caller the same way.
void handedBack(char* token) { __tsan_release(token); }
void tookBack(char* token) { __tsan_acquire(token); }
#else
std::function<void()> handedOver(std::function<void()> action) { return action; }
void handedBack(char*) {}
void tookBack(char*) {}
#endif

} // namespace

namespace {

// Owned jointly by the map and the timer's callback, so the cancelled flag is still readable after
// the map entry is erased.
struct Pending {
    QString key;
    std::function<void()> action;
    bool cancelled = false;
};

using PendingMap = std::unordered_multimap<const void*, std::shared_ptr<Pending>>;

PendingMap& pendingCalls()
{
    // One map per thread needs no lock, but cancelling or querying from another thread does not
    // see these calls.
    thread_local PendingMap map;
    return map;
}

void forget(const void* target, const Pending* pending)
{
    PendingMap& map = pendingCalls();
    auto [begin, end] = map.equal_range(target);
    // A target may have several pending calls, even with equal keys, so the entry is found by its
    // record's address.
    for (auto it = begin; it != end; ++it)
        if (it->second.get() == pending) {
            map.erase(it);
            return;
        }
}

} // namespace

void QBDeferredCalls::performAfterDelay(const void* target, std::function<void()> action, int delayMs,
                                        const QString& key)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        qCWarning(lcQBPlatform) << "Deferred call on a thread without an event loop is dropped";
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->key = key;
    pending->action = std::move(action);
    pendingCalls().emplace(target, pending);
    // With the dispatcher as context, the callback runs on the thread that made the request. The
    // target is only a map key and is never dereferenced.
    QTimer::singleShot(std::max(0, delayMs), dispatcher, [target, pending] {
        if (pending->cancelled)
            return;
        // Removed before the action runs, so the action sees itself as no longer pending and can
        // schedule a new call for the same target.
        forget(target, pending.get());
        std::function<void()> action = std::move(pending->action);
        action();
    });
}

void QBDeferredCalls::cancelPreviousPerformRequests(const void* target)
{
    PendingMap& map = pendingCalls();
    auto [begin, end] = map.equal_range(target);
    for (auto it = begin; it != end; ++it)
        it->second->cancelled = true;
    map.erase(target);
}

void QBDeferredCalls::cancelPreviousPerformRequests(const void* target, const QString& key)
{
    PendingMap& map = pendingCalls();
    auto [begin, end] = map.equal_range(target);
    for (auto it = begin; it != end;) {
        if (it->second->key == key) {
            it->second->cancelled = true;
            // Erasing invalidates the current iterator, so the loop continues from the one erase
            // returns.
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

bool QBDeferredCalls::hasPendingRequests(const void* target)
{
    return pendingCalls().count(target) > 0;
}

bool qbIsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void qbDispatchMain(std::function<void()> action)
{
    // Queued even when called on the main thread, so the action never runs inside this call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), handedOver(std::move(action)), Qt::QueuedConnection);
}

void qbDispatchMainAfter(int delayMs, std::function<void()> action)
{
    if (qbIsMainThread()) {
        QTimer::singleShot(std::max(0, delayMs), QCoreApplication::instance(), std::move(action));
        return;
    }
    // The timer is started on the main thread, which owns it.
    qbDispatchMain([delayMs, action = std::move(action)]() mutable {
        QTimer::singleShot(std::max(0, delayMs), QCoreApplication::instance(), std::move(action));
    });
}

void qbDispatchMainSync(const std::function<void()>& action)
{
    // A blocking queued call to the caller's own thread would deadlock, so the main thread runs
    // the action directly. Without an application object it runs on the calling thread.
    if (qbIsMainThread() || !QCoreApplication::instance()) {
        action();
        return;
    }
    auto token = std::make_shared<char>(0);
    // Capturing action by reference is valid because this call blocks until the lambda has
    // finished.
    QMetaObject::invokeMethod(QCoreApplication::instance(), handedOver([&action, token] {
        action();
        handedBack(token.get());
    }), Qt::BlockingQueuedConnection);
    tookBack(token.get());
}

namespace QB {
void RunOnThread(QThread* thread, bool waitUntilDone, std::function<void()> action)
{
    if (!thread || !action)
        return;
    // Without waitUntilDone, even a call for the current thread is queued.
    if (thread == QThread::currentThread() && waitUntilDone) {
        action();
        return;
    }
    // A carrier object living on the thread: its events wait there until the
    // thread's loop runs (also when the loop has not started yet).
    auto* carrier = new QObject();
    carrier->moveToThread(thread);
    auto token = std::make_shared<char>(0);
    QMetaObject::invokeMethod(
        carrier,
        handedOver([carrier, token, action = std::move(action)] {
            action();
            handedBack(token.get());
            // Deleted through its own thread's loop, since the carrier is still the receiver of
            // the running call.
            carrier->deleteLater();
        }),
        waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    if (waitUntilDone)
        tookBack(token.get());
}
} // namespace QB
