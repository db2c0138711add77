#pragma once

// Waiting for network events in tests: the main loop turns until the condition holds.

#include "ZVTestEnvironment.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>

inline bool waitForNetwork(const std::function<bool()>& condition, int milliseconds = 10000)
{
    return ZVTestEnvironment::waitUntil(condition, milliseconds);
}

// Lets the loop run for a while (to show that something does not happen).
inline void runNetworkLoop(int milliseconds)
{
    waitForNetwork([] { return false; }, milliseconds);
}

// Lets Qt finish aborted requests and deferred deletions before the next test (or the
// end of the process) so that nothing is left in flight.
inline void settleNetwork()
{
    runNetworkLoop(100);
    // processEvents() at the top level leaves deferred deletions pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runNetworkLoop(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
