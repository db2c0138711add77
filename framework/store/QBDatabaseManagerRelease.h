#pragma once

#include <QtGlobal>

#include <memory>

class QBDatabaseManager;

// One manager being freed between events (QB::releaseDatabaseManagerBetweenEvents): its
// holder may end the rest at once, when what the manager's objects refer to is about to go
// (a closing document). An empty handle, or one whose manager is gone, does nothing.
class QBDatabaseManagerRelease {
public:
    struct State;

    QBDatabaseManagerRelease() = default;
    explicit QBDatabaseManagerRelease(std::shared_ptr<State> state);

    // Frees what is left on the calling (main) thread, waiting for a close already under
    // way; the manager has ended when it returns.
    void finishNow();
    bool isFinished() const;

private:
    std::shared_ptr<State> state_;
};

namespace QB {

// When the first slice of objects goes.
enum class FirstReleaseSlice {
    // Within the call: a small manager is gone when it returns.
    WithinTheCall,
    // At the next pass, for a caller whose own event is already long (a revert).
    AtTheNextPass,
};

// Frees a manager no one uses any more (an operation's copy, a reverted document's store)
// without holding the main thread for the whole of it: its objects go a slice at a time
// between the thread's events, its storage and connection on a thread of their own, and the
// manager itself back on the main thread, where its objects were made. Off the main thread,
// or without an application, it goes at once. What is still pending goes with the application.
QBDatabaseManagerRelease releaseDatabaseManagerBetweenEvents(
    std::unique_ptr<QBDatabaseManager> manager, FirstReleaseSlice first = FirstReleaseSlice::WithinTheCall);

// How many managers are still being freed.
qsizetype releasingDatabaseManagersCount();

} // namespace QB
