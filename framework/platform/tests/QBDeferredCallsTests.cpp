/*
 * Checks that deferred calls wait for the event loop, run in order and can be cancelled, and that
 * blocks sent to another thread run on it. The test body itself is the main thread, so queued work
 * runs only while one of the two loop helpers is turning. The blocks capture locals by reference,
 * so their calls must have run or been cancelled before a test returns.
 */
#include "platform/QBDeferredCalls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {
void turnEventLoop()
{
    // Several passes, so that a call posted during one pass still runs in a later one; timers not
    // yet due are not waited for.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Runs the loop until condition holds or a generous limit passes.
template <class Condition>
bool runLoopUntil(Condition condition, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Asks again, so a condition that came true in the last pass counts even if the limit has
    // passed.
    return condition();
}
} // namespace

TEST(DeferredCalls, RunInOrderAndCancelPerTargetAndKey)
{
    int a = 0, b = 0;
    QStringList ran;
    QBDeferredCalls::performAfterDelay(&a, [&] { ran << "a1"; });
    QBDeferredCalls::performAfterDelay(&b, [&] { ran << "b1"; }, 0, "refresh");
    QBDeferredCalls::performAfterDelay(&b, [&] { ran << "b2"; }, 0, "other");
    QBDeferredCalls::performAfterDelay(&a, [&] { ran << "a2"; });
    EXPECT_TRUE(QBDeferredCalls::hasPendingRequests(&a));
    // Drops only "refresh" of b: "b2" has the same target but another key and must still run.
    QBDeferredCalls::cancelPreviousPerformRequests(&b, "refresh");
    EXPECT_TRUE(ran.isEmpty()); // nothing runs before the loop turns
    turnEventLoop();
    EXPECT_EQ(ran, (QStringList{"a1", "b2", "a2"}));
    EXPECT_FALSE(QBDeferredCalls::hasPendingRequests(&a));

    ran.clear();
    QBDeferredCalls::performAfterDelay(&a, [&] { ran << "late"; }, 20);
    QBDeferredCalls::performAfterDelay(&a, [&] { ran << "cancelled"; }, 10);
    // Without a key this drops both calls of a, while "kept", scheduled afterwards, is untouched.
    QBDeferredCalls::cancelPreviousPerformRequests(&a);
    QBDeferredCalls::performAfterDelay(&a, [&] { ran << "kept"; }, 10);
    EXPECT_TRUE(runLoopUntil([&] { return !ran.isEmpty(); }));
    // Sleeps past the 20 ms of "late", so a call that had survived the cancelling would show up in
    // ran.
    QThread::msleep(30);
    turnEventLoop();
    EXPECT_EQ(ran, QStringList{"kept"});
}

TEST(DeferredCalls, MainThreadDispatchFromAWorker)
{
    QThread* ranOn = nullptr;
    bool synchronousRan = false;
    QThread* worker = QThread::create([&] {
        qbDispatchMain([&] { ranOn = QThread::currentThread(); });
        // Waits for the main thread, which turns its loop in runLoopUntil below.
        qbDispatchMainSync([&] { synchronousRan = qbIsMainThread(); });
    });
    worker->start();
    // Polls instead of calling wait() at once: a blocked main thread could never run the
    // synchronous block, and both threads would hang.
    EXPECT_TRUE(runLoopUntil([&] { return worker->isFinished(); }));
    worker->wait();
    delete worker;
    EXPECT_TRUE(synchronousRan);
    EXPECT_EQ(ranOn, QThread::currentThread());

    bool delayed = false;
    qbDispatchMainAfter(5, [&] { delayed = true; });
    EXPECT_FALSE(delayed);
    EXPECT_TRUE(runLoopUntil([&] { return delayed; }));
}

TEST(DeferredCalls, RunOnThread)
{
    QThread thread;
    thread.start();
    QThread* ranOn = nullptr;
    // With true the call returns after the block has run, so ranOn can be read on the next line.
    QB::RunOnThread(&thread, true, [&] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn, &thread);
    bool here = false;
    // Waiting for a block queued on one's own thread would never end, so it has to run in place.
    QB::RunOnThread(QThread::currentThread(), true, [&] { here = true; });
    EXPECT_TRUE(here);
    thread.quit();
    // A QThread must have finished before it is destroyed.
    thread.wait();
}
