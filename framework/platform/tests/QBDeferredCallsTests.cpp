#include "platform/QBDeferredCalls.h"
#include "platform/QBSerialExecutor.h"
#include "platform/QBThreadCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {
void turnEventLoop()
{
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
    QBDeferredCalls::cancelPreviousPerformRequests(&b, "refresh");
    EXPECT_TRUE(ran.isEmpty()); // nothing runs before the loop turns
    turnEventLoop();
    EXPECT_EQ(ran, (QStringList{"a1", "b2", "a2"}));
    EXPECT_FALSE(QBDeferredCalls::hasPendingRequests(&a));

    ran.clear();
    QBDeferredCalls::performAfterDelay(&a, [&] { ran << "late"; }, 20);
    QBDeferredCalls::performAfterDelay(&a, [&] { ran << "cancelled"; }, 10);
    QBDeferredCalls::cancelPreviousPerformRequests(&a);
    QBDeferredCalls::performAfterDelay(&a, [&] { ran << "kept"; }, 10);
    EXPECT_TRUE(runLoopUntil([&] { return !ran.isEmpty(); }));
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
    RunOnThread(&thread, true, [&] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn, &thread);
    bool here = false;
    RunOnThread(QThread::currentThread(), true, [&] { here = true; });
    EXPECT_TRUE(here);
    thread.quit();
    thread.wait();
}

TEST(SerialExecutor, RunsOneAtATimeInOrderAndPostsResults)
{
    QBSerialExecutor executor("test worker");
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    QList<int> order;
    QList<int> results;
    for (int i = 0; i < 5; ++i) {
        executor.submit(
            [&, i] {
                const int now = ++concurrent;
                maxConcurrent = std::max(maxConcurrent.load(), now);
                QThread::msleep(2);
                order.append(i); // one at a time, so unsynchronised appends are safe
                --concurrent;
                return i * 10;
            },
            [&](int result) {
                EXPECT_TRUE(qbIsMainThread());
                results.append(result);
            });
    }
    executor.waitUntilIdle();
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(maxConcurrent.load(), 1);
    EXPECT_TRUE(results.isEmpty()); // not before the main loop turns
    EXPECT_TRUE(runLoopUntil([&] { return results.size() == 5; }));
    EXPECT_EQ(results, (QList<int>{0, 10, 20, 30, 40}));
}

TEST(SerialExecutor, CancelDropsQueuedWorkAndResults)
{
    auto executor = std::make_unique<QBSerialExecutor>();
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<int> ran{0};
    int delivered = 0;
    executor->submit(
        [&] {
            started = true;
            while (!release)
                QThread::msleep(1);
            sawCancel = executor->isCancelled();
            ++ran;
        },
        [&] { ++delivered; });
    for (int i = 0; i < 3; ++i)
        executor->submit([&] { ++ran; }, [&] { ++delivered; });
    while (!started)
        QThread::msleep(1);
    executor->cancelAll();
    release = true;
    executor->waitUntilIdle();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(sawCancel.load());
    turnEventLoop();
    EXPECT_EQ(delivered, 0);

    // Work submitted after the cancel runs; a result pending at destruction is dropped.
    executor->submit([&] { ++ran; }, [&] { ++delivered; });
    executor->waitUntilIdle();
    executor.reset();
    turnEventLoop();
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(delivered, 0);
}

TEST(ThreadCache, OneValuePerThreadAndKey)
{
    struct Tag {};
    using Cache = QBThreadCache<Tag, QString, int>;
    int made = 0;
    Cache::value("a", [&] { return ++made; });
    Cache::value("a", [&] { return ++made; });
    EXPECT_EQ(Cache::value("b", [&] { return ++made * 100; }), 200);
    EXPECT_EQ(made, 2);
    int otherThreadValue = 0;
    QThread* worker = QThread::create([&] { otherThreadValue = Cache::value("a", [] { return 7; }); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(otherThreadValue, 7);
    EXPECT_EQ(Cache::value("a", [] { return 0; }), 1);
    Cache::clear();
    EXPECT_FALSE(Cache::contains("a"));
}
