#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "store/QBApplicationThread.h"

namespace {

bool isCurrentOnWorker(bool qtThread)
{
    bool answer = true;
    const auto ask = [&answer] { answer = QBApplicationThread::isCurrent(*QCoreApplication::instance()); };
    if (qtThread) {
        std::unique_ptr<QThread> worker(QThread::create(ask));
        worker->start();
        EXPECT_TRUE(worker->wait(10000));
    } else {
        std::thread(ask).join();
    }
    return answer;
}

// The answer is the application's thread alone whichever thread asks first, so
// that a worker's first question cannot leave its own ID as the application's.
TEST(QBApplicationThread, OnlyTheApplicationsThreadIsCurrentWhoeverAsksFirst)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(isCurrentOnWorker(true)) << "a QThread, before the application's thread asked";
    EXPECT_FALSE(isCurrentOnWorker(false)) << "a thread Qt adopts";
    EXPECT_TRUE(QBApplicationThread::isCurrent(*QCoreApplication::instance()));
    EXPECT_TRUE(QBApplicationThread::isCurrent(*QCoreApplication::instance())) << "once its ID is kept";
    EXPECT_FALSE(isCurrentOnWorker(true)) << "a QThread, after";
    EXPECT_FALSE(isCurrentOnWorker(false)) << "a thread Qt adopts, after";

    // Many workers asking at once while the application's thread asks too.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&wrong] {
            for (int k = 0; k < 1000; ++k)
                wrong += QBApplicationThread::isCurrent(*QCoreApplication::instance()) ? 1 : 0;
        });
    }
    for (int k = 0; k < 1000; ++k)
        wrong += QBApplicationThread::isCurrent(*QCoreApplication::instance()) ? 0 : 1;
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
