#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "foundation/QBOffMainThreadDelete.h"

namespace {

// Tells which thread destroyed it.
struct Probe {
    explicit Probe(std::atomic<QThread*>& destroyer)
        : destroyer_(destroyer)
    {
    }
    ~Probe() { destroyer_ = QThread::currentThread(); }
    std::atomic<QThread*>& destroyer_;
};

} // namespace

// The main thread's last holder hands the object to the deleting thread; another thread's
// frees it within the call that let go.
TEST(OffMainThreadDeleteTest, TheMainThreadsLastHolderLeavesTheDeletionToAnotherThread)
{
    ASSERT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    std::atomic<QThread*> destroyer = nullptr;
    {
        std::shared_ptr<Probe> probe = QBOffMainThreadDelete::makeShared<Probe>(destroyer);
        std::shared_ptr<Probe> second = probe;
        probe.reset();
        QBOffMainThreadDelete::waitForPending();
        EXPECT_EQ(destroyer.load(), nullptr) << "a holder is left";
    }
    QBOffMainThreadDelete::waitForPending();
    ASSERT_NE(destroyer.load(), nullptr);
    EXPECT_NE(destroyer.load(), QThread::currentThread());

    destroyer = nullptr;
    std::shared_ptr<Probe> probe = QBOffMainThreadDelete::makeShared<Probe>(destroyer);
    QThread* worker = QThread::create([&probe] { probe.reset(); });
    worker->start();
    worker->wait();
    EXPECT_EQ(destroyer.load(), worker);
    delete worker;
}
