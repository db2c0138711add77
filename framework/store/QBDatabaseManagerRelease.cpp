/*
 * Gives back a manager piece by piece so the main thread is not held for long. A released manager
 * waits in one shared queue. Zero-delay timer passes free objects from its front, one budgeted
 * slice each, and an emptied manager moves to the closing thread, which closes it and removes its
 * file. A queued call then destroys it on the application's thread. The handle shares the State
 * with the queue and the closing job, so finishNow() can step in at either stage, and the stage
 * tells the late queued call to do nothing.
 */
#include "store/QBDatabaseManagerRelease.h"

#include "store/QBApplicationThread.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseOperation.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <deque>

// The manager and its stage belong to the main thread; while it closes, the closing thread
// uses the manager and says when it is done.
struct QBDatabaseManagerRelease::State {
    enum class Stage { Freeing, Closing, Ended };

    std::unique_ptr<QBDatabaseManager> manager;
    Stage stage = Stage::Freeing;
    QMutex mutex;
    QWaitCondition closedCondition;
    bool closed = false;
};

namespace {

using State = QBDatabaseManagerRelease::State;

// Main thread only, but for the count.
struct Releases {
    std::deque<std::shared_ptr<State>> freeing;
    // Counts managers both queued and closing: two in the queue and one closing read as 3. Atomic
    // because end() may also run on the closing thread.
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
    // One thread means closes run one after another, so a wait for one close also waits for those
    // started before it.
    pool.setMaxThreadCount(1);
    return pool;
}

void end(State& state)
{
    state.manager.reset();
    state.stage = State::Stage::Ended;
    --releases().count;
}

// The storage of many objects and the connection's cache take long to give back; the
// manager then ends on the main thread.
void close(const std::shared_ptr<State>& state)
{
    // Set before the job starts, so finishNow() waits for the close instead of destroying a
    // manager in use.
    state->stage = State::Stage::Closing;
    closingThread().start([state] {
        state->manager->closeAndRemoveFile();
        {
            QMutexLocker locker(&state->mutex);
            state->closed = true;
            state->closedCondition.wakeAll();
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            end(*state);
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [state] {
                // Unless its holder finished it meanwhile.
                if (state->stage == State::Stage::Closing)
                    end(*state);
            },
            Qt::QueuedConnection);
    });
}

void scheduleSlice();

void freeSlice()
{
    Releases& shared = releases();
    // Cleared first, or the scheduleSlice() below would see a pass still pending and the chain
    // would stop.
    shared.sliceScheduled = false;
    // finishNow() may have taken the last manager out after this pass was scheduled.
    if (shared.freeing.empty())
        return;
    if (shared.freeing.front()->manager->freeObjects(QBDatabaseOperation::copySliceBudget())) {
        const std::shared_ptr<State> freed = std::move(shared.freeing.front());
        shared.freeing.pop_front();
        close(freed);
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
    for (const std::shared_ptr<State>& state : std::exchange(shared.freeing, {}))
        end(*state);
    closingThread().waitForDone();
}

} // namespace

QBDatabaseManagerRelease::QBDatabaseManagerRelease(std::shared_ptr<State> state)
    : state_(std::move(state))
{
}

void QBDatabaseManagerRelease::finishNow()
{
    if (!state_)
        return;
    switch (state_->stage) {
    case State::Stage::Freeing: {
        // Its destructor frees the objects left and closes it.
        std::deque<std::shared_ptr<State>>& freeing = releases().freeing;
        freeing.erase(std::remove(freeing.begin(), freeing.end(), state_), freeing.end());
        end(*state_);
        break;
    }
    case State::Stage::Closing: {
        QMutexLocker locker(&state_->mutex);
        // The flag is tested under the mutex, so a close that ended earlier needs no wake and a
        // spurious wake only waits again.
        while (!state_->closed)
            state_->closedCondition.wait(&state_->mutex);
        locker.unlock();
        end(*state_);
        break;
    }
    case State::Stage::Ended:
        break;
    }
}

bool QBDatabaseManagerRelease::isFinished() const
{
    return !state_ || state_->stage == State::Stage::Ended;
}

QBDatabaseManagerRelease QB::releaseDatabaseManagerBetweenEvents(std::unique_ptr<QBDatabaseManager> manager,
                                                                 FirstReleaseSlice first)
{
    if (!manager)
        return {};
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !QBApplicationThread::isCurrent(*application)) {
        manager.reset();
        return {};
    }
    // When this first slice frees everything, no State is made and the count never changes;
    // otherwise the objects left are queued below.
    if (first == FirstReleaseSlice::WithinTheCall && manager->freeObjects(QBDatabaseOperation::copySliceBudget())) {
        manager.reset();
        return {};
    }
    // A static initializer runs once, so the routine is registered once however many managers are
    // released.
    static const bool freedAtTheEnd = (qAddPostRoutine(freeTheRest), true);
    Q_UNUSED(freedAtTheEnd);
    auto state = std::make_shared<State>();
    state->manager = std::move(manager);
    ++releases().count;
    releases().freeing.push_back(state);
    scheduleSlice();
    return QBDatabaseManagerRelease(std::move(state));
}

qsizetype QB::releasingDatabaseManagersCount()
{
    return releases().count.load();
}
