#pragma once

#include <QString>

#include <functional>

class QThread;

// Calls deferred to an event loop, cancellable by the object they are for.
// Each thread keeps its own pending calls and runs them on its own loop; a
// call made on a thread whose loop never turns again never runs.
class QBDeferredCalls {
public:
    // Runs action on the current thread's loop after delayMs (0: at its next
    // turn), unless cancelled first. Calls with the same delay run in order.
    static void performAfterDelay(const void* target, std::function<void()> action, int delayMs = 0,
                                  const QString& key = {});
    // Cancels the current thread's pending calls for target (all of them, or
    // those made with key).
    static void cancelPreviousPerformRequests(const void* target);
    static void cancelPreviousPerformRequests(const void* target, const QString& key);
    static bool hasPendingRequests(const void* target);
};

bool qbIsMainThread();
// Runs action on the main thread's loop at its next turn (from any thread).
void qbDispatchMain(std::function<void()> action);
// Runs action on the main thread's loop after delayMs (from any thread).
void qbDispatchMainAfter(int delayMs, std::function<void()> action);
// Runs action on the main thread and returns once it has run: at once when
// called there, otherwise through the main loop, waiting for it.
void qbDispatchMainSync(const std::function<void()>& action);
namespace QB {
// Has the thread's loop run action; waits until it has run when asked to (at
// once on the current thread). Nothing runs on a thread whose loop never
// turns, and waiting for one blocks for ever: use it with threads that run a loop.
void RunOnThread(QThread* thread, bool waitUntilDone, std::function<void()> action);
} // namespace QB
