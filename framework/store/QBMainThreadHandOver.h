#pragma once

#include <functional>

class QBDatabaseManager;
class QBDatabaseObject;

// Work that a stored object made on a worker keeps for the main thread, where its
// observers belong. The load that made the object hands its manager over once the
// main thread owns it (a document adopting a background load, a synchronization
// opening its other copy); the work then runs there, each object's in the order it was kept. An
// object that goes first (a failed load deletes its objects on the worker)
// withdraws its work, under the lock the hand-over takes.
class QBMainThreadHandOver {
public:
    // Any thread: block runs on the main thread when object's manager is handed over.
    static void keep(const QBDatabaseObject* object, std::function<void()> block);
    // Any thread, from the object's destructor: its kept work never runs.
    static void withdraw(const QBDatabaseObject* object);
    // Main thread: runs, then forgets, the work kept by the objects of manager.
    static void handOver(const QBDatabaseManager* manager);
    // Whether the object keeps work that waits for its manager (for the tests).
    static bool isWaiting(const QBDatabaseObject* object);
};
