#pragma once

#include <QtGlobal>

#include <memory>

class QBDatabaseManager;

namespace QB {

// Frees a manager no one uses any more (an operation's copy) without holding the main
// thread for the whole of it: its objects go a slice at a time between the thread's
// events, its storage and connection on a thread of their own, and the manager itself
// back on the main thread, where its objects were made. One that goes within the first
// slice (any small copy) is gone when the call returns; off the main thread, or without
// an application, it goes at once. What is still pending goes with the application.
void releaseDatabaseManagerBetweenEvents(std::unique_ptr<QBDatabaseManager> manager);

// How many managers are still being freed.
qsizetype releasingDatabaseManagersCount();

} // namespace QB
