/*
 * Records calls aimed at a target and runs them later from deferred callbacks, dropping a repeat
 * while one with the same key is pending. Each thread has its own map with one caller per target:
 * send records a call and schedules invoke, which runs it if the target is alive and retires the
 * caller once nothing is pending. Destruction of the target or clearInvocationsForTarget retires
 * it earlier, so a reference from forTarget must not be kept beyond these points.
 */
#include "foundation/QBBufferedCaller.h"

#include "platform/QBDeferredCalls.h"
#include "platform/QBRuntimeObject.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <unordered_map>

// The weakly held target: a runtime object watched for its destruction, or a
// QObject behind a QPointer. Either way the caller leaves the thread's map
// when its target goes.
struct QBBufferedCaller::Target {
    const void* key = nullptr;
    bool isQObject = false;
    // Set when a runtime object is destroyed, and from the start for a null one, whose calls are
    // therefore dropped; for a QObject the QPointer answers instead.
    bool gone = false;
    QPointer<QObject> qobject;
    QMetaObject::Connection destroyedConnection;
    QBObservation watch;

    // A caller can retire long before its target; without this, each one would leave another
    // connection on the living object.
    ~Target() { QObject::disconnect(destroyedConnection); }
    bool alive() const { return isQObject ? !qobject.isNull() : !gone; }
};

namespace {

struct ThreadState {
    std::unordered_map<const void*, std::shared_ptr<QBBufferedCaller>> callers;
    quint64 maxOrder = 0;
};

ThreadState& state()
{
    thread_local ThreadState threadState;
    return threadState;
}

// Takes the caller of key out of the thread's map; a call of it that is
// running keeps it alive until it returns.
void forgetCaller(const void* key)
{
    ThreadState& s = state();
    const auto found = s.callers.find(key);
    if (found == s.callers.end())
        return;
    // Moved out before the erase so that the pointer is still valid for cancelling the scheduled
    // callbacks.
    std::shared_ptr<QBBufferedCaller> caller = std::move(found->second);
    s.callers.erase(found);
    QBDeferredCalls::cancelPreviousPerformRequests(caller.get());
    // Numbers matter only among pending calls, so with no callers left counting can restart at 0.
    if (s.callers.empty())
        s.maxOrder = 0;
}

} // namespace

QBBufferedCaller::QBBufferedCaller(std::unique_ptr<Target> target) : target_(std::move(target)) {}

QBBufferedCaller::~QBBufferedCaller() = default;

QBBufferedCaller& QBBufferedCaller::forKey(const void* key, const std::function<std::unique_ptr<Target>()>& makeTarget)
{
    ThreadState& s = state();
    auto found = s.callers.find(key);
    // makeTarget runs only for a missing key, so repeated requests do not watch the same target
    // twice.
    if (found == s.callers.end())
        found = s.callers.emplace(key, std::shared_ptr<QBBufferedCaller>(new QBBufferedCaller(makeTarget()))).first;
    return *found->second;
}

QBBufferedCaller& QBBufferedCaller::forTarget(QBRuntimeObject* target)
{
    return forKey(target, [target] {
        auto t = std::make_unique<Target>();
        t->key = target;
        Target* raw = t.get();
        if (target) {
            raw->watch = target->observeDestruction([raw] {
                // Set first, because forgetCaller may free this Target. If a running call keeps
                // the caller alive, hasTarget then already answers false.
                raw->gone = true;
                forgetCaller(raw->key);
            });
        } else {
            raw->gone = true;
        }
        return t;
    });
}

QBBufferedCaller& QBBufferedCaller::forTarget(QObject* target)
{
    return forKey(target, [target] {
        auto t = std::make_unique<Target>();
        t->key = target;
        t->isQObject = true;
        t->qobject = target;
        // The handler carries only the key, so it does not depend on the Target that forgetCaller
        // may destroy.
        if (target)
            t->destroyedConnection = QObject::connect(
                target, &QObject::destroyed, [key = static_cast<const void*>(target)] { forgetCaller(key); });
        return t;
    });
}

QString QBBufferedCaller::callKey(const QString& operation, const QStringList& textArguments)
{
    return operation + textArguments.join(QString());
}

void QBBufferedCaller::send(const QString& operation, const QStringList& textArguments, std::function<void()> call)
{
    const QString key = callKey(operation, textArguments);
    // A one-shot switch: the next send removes the matching pending call instead of recording one.
    // The callback already scheduled for it finds no entry and returns.
    if (cancelling_) {
        invocations_.remove(key);
        cancelling_ = false;
        return;
    }
    // The first recording wins: a repeat's callable is discarded, and the pending one keeps its
    // place.
    if (!shouldRegister() || invocations_.contains(key))
        return;
    ThreadState& s = state();
    // The number also identifies the recording: if a key recorded as 4 is cancelled and recorded
    // again as 5, the callback holding 4 leaves the new entry alone.
    const quint64 order = s.maxOrder++;
    invocations_.insert(key, Pending{std::move(call), order});
    // Weak, so that a scheduled callback does not keep a retired caller alive.
    std::weak_ptr<QBBufferedCaller> weak = weak_from_this();
    QBDeferredCalls::performAfterDelay(this, [weak, key, order] {
        if (std::shared_ptr<QBBufferedCaller> self = weak.lock())
            self->invoke(key, order);
    });
}

void QBBufferedCaller::invoke(const QString& key, quint64 order)
{
    const auto found = invocations_.find(key);
    // A call cancelled and then recorded again waits for its own turn.
    if (found == invocations_.end() || found->order != order)
        return;
    // Taken out and erased before it runs, because the call may send the same key again or change
    // the map, which would invalidate the iterator.
    std::function<void()> call = std::move(found->call);
    invocations_.erase(found);
    if (target_->alive() && call)
        call();
    // The call may have retired this caller, or a new one may have been made for the same key, so
    // it is removed only if the map still holds this very object.
    const auto self = state().callers.find(target_->key);
    if (invocations_.isEmpty() && self != state().callers.end() && self->second.get() == this)
        forgetCaller(target_->key);
}

QStringList QBBufferedCaller::pendingKeys() const
{
    QList<std::pair<quint64, QString>> ordered;
    for (auto it = invocations_.cbegin(); it != invocations_.cend(); ++it)
        ordered.append({it->order, it.key()});
    // The pairs sort by number first, which gives the order of recording.
    std::sort(ordered.begin(), ordered.end());
    QStringList keys;
    for (const auto& entry : ordered)
        keys.append(entry.second);
    return keys;
}

bool QBBufferedCaller::hasTarget() const
{
    return target_->alive();
}

void QBBufferedCaller::clearInvocationsForTarget(const void* target)
{
    ThreadState& s = state();
    const auto found = s.callers.find(target);
    if (found == s.callers.end())
        return;
    // Emptied explicitly because a running call can keep the caller alive after it has left the
    // map.
    found->second->invocations_.clear();
    forgetCaller(target);
}

qsizetype QBBufferedCaller::callerCount()
{
    return qsizetype(state().callers.size());
}

quint64 QBBufferedCaller::nextOrder()
{
    // The number the next recorded call will get, not the count of pending ones.
    return state().maxOrder;
}
