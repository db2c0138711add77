#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ZVReportTestFixture.h"

#include "foundation/QBOffMainThreadDelete.h"
#include "platform/QBNotificationQueue.h"
#include "reports/ZVReportComputation.h"
#include "reports/ZVStatistics.h"

using K = ZVStatisticsGroupingKeyPath;

namespace {

bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Holds the worker in its first split until released.
class Latch {
public:
    void enter()
    {
        std::unique_lock lock(mutex_);
        if (used_)
            return;
        used_ = true;
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    bool waitUntilEntered()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool used_ = false;
    bool entered_ = false;
    bool released_ = false;
};

class ZVReportComputationTest : public ZVReportTest {
protected:
    void SetUp() override
    {
        ZVReportTest::SetUp();
        groceries = addCategory("Groceries");
        first = addSummed({"-10"}, day(2024, 5, 1), nullptr, {groceries});
        addSummed({"-20"}, day(2024, 6, 1), nullptr, {groceries});
        computation = std::make_unique<ZVReportComputation>();
        QObject::connect(computation.get(), &ZVReportComputation::statisticsChanged, [this] {
            if (computation->statistics())
                ++deliveries;
        });
        computation->setDatabaseManager(manager.get());
        computation->setReport(report);
        // The data's change notice (posted when idle) lands now, while the computation is
        // inactive. Landing after a test has started it, it would cancel that first run once
        // its worker is held in the latch, and the run that follows would wait for it forever.
        ASSERT_TRUE(waitFor([] { return QBNotificationQueue::defaultQueue().pendingCount() == 0; }));
    }

    void TearDown() override
    {
        // A test that stopped early lets the worker go before its computation does.
        latch.release();
        computation.reset();
        // Let queued work and releases finish before the document goes.
        waitFor([] { return false; }, 50);
        ZVReportTest::TearDown();
    }

    bool waitForStatistics()
    {
        return waitFor([this] { return computation->statistics() != nullptr && !computation->isComputing(); });
    }

    ZVCategory* groceries = nullptr;
    ZVTransaction* first = nullptr;
    std::unique_ptr<ZVReportComputation> computation;
    int deliveries = 0;
    // Here rather than in a test, so that a worker still running after a failed
    // assertion finds them alive.
    Latch latch;
    std::atomic<int> analysed{0};
};

TEST_F(ZVReportComputationTest, ComputesOnlyWhileActiveAndOnceForTriggersOfOnePass)
{
    QCoreApplication::processEvents();
    EXPECT_FALSE(computation->isComputing());
    EXPECT_FALSE(computation->statistics());
    computation->setActive(true);
    computation->reloadData();
    report->setTransactions(std::nullopt);
    EXPECT_FALSE(computation->isComputing()); // starts when the pass ends
    ASSERT_TRUE(waitForStatistics());
    EXPECT_EQ(deliveries, 1);
    ZVStatistics* statistics = computation->statistics().get();
    EXPECT_EQ(statistics->report(), report);
    EXPECT_EQ(statistics->rootItem()->items().size(), 4); // Total, Average, two months
    // The hand-over gives the document's own objects.
    const ZVStatisticsItem* june = statistics->rootItem()->items()[2];
    ASSERT_EQ(june->items().size(), 1);
    EXPECT_EQ(june->items()[0]->representedObject(), qbWrap(groceries));
    EXPECT_EQ(june->items()[0]->currency(), euro);
    EXPECT_EQ(statistics->rootItem()->items()[3]->transactions(), QSet<ZVTransaction*>({first}));
    // Whoever lets the result go last on the main thread, its tree is freed off it.
    EXPECT_TRUE(std::get_deleter<QBOffMainThreadDelete::Deleter<ZVStatistics>>(computation->statistics()));

    computation->setActive(false);
    EXPECT_FALSE(computation->statistics());
    EXPECT_FALSE(computation->isComputing());
}

TEST_F(ZVReportComputationTest, EditsAndDefaultsRecompute)
{
    computation->setActive(true);
    ASSERT_TRUE(waitForStatistics());
    step([&] { first->setName("Edited"); });
    // The recompute can finish within one turn of the event loop, so wait for its delivery
    // rather than for the moment between the invalidation and the hand-over.
    ASSERT_TRUE(waitFor([this] { return deliveries == 2 && !computation->isComputing(); }));
    ASSERT_TRUE(computation->statistics());
    QBUserDefaults::standardUserDefaults()->setBool(false, ZVReport::ShowPlannedTransactionsDefaultsKey);
    EXPECT_FALSE(computation->statistics());
    ASSERT_TRUE(waitForStatistics());
    EXPECT_EQ(deliveries, 3);
}

TEST_F(ZVReportComputationTest, AnEditMidRunCancelsAndTheNextRunSeesIt)
{
    computation->setSplitHookForTesting([&](const ZVReportSplit&) {
        ++analysed;
        latch.enter();
    });
    computation->setActive(true);
    // Its own operation, not a wait for an earlier one: the latch below holds the main thread.
    ASSERT_TRUE(waitFor([&] { return computation->operation() != nullptr; }));
    ASSERT_TRUE(latch.waitUntilEntered());
    step([&] { report->setGroupingKeyPaths({K::categoryKeyPath()}); });
    // The edit's notification (posted when idle) cancels the running operation.
    const QBDatabaseOperationPtr running = computation->operation();
    ASSERT_TRUE(waitFor([&] { return running->isCancelled(); }));
    latch.release();
    ASSERT_TRUE(waitForStatistics());
    EXPECT_EQ(deliveries, 1);
    const ZVStatisticsItem* root = computation->statistics()->rootItem();
    // Grouped by category only: Total, Average and Groceries.
    ASSERT_EQ(root->items().size(), 3);
    EXPECT_EQ(root->items()[2]->title(), "Groceries");
    // The cancelled run stopped at its first split; the new one saw both.
    EXPECT_EQ(analysed.load(), 3);
}

TEST_F(ZVReportComputationTest, ADeletedReportGivesEmptyStatistics)
{
    computation->setActive(true);
    step([&] { report->deleteObject(); });
    ASSERT_TRUE(waitForStatistics());
    EXPECT_TRUE(computation->statistics()->rootItem()->items().isEmpty());
}

TEST_F(ZVReportComputationTest, AnOwnerGoneBeforeTheHandOverReceivesNothing)
{
    computation->setSplitHookForTesting([&](const ZVReportSplit&) { latch.enter(); });
    computation->setActive(true);
    // Its own operation, not a wait for an earlier one: the latch below holds the main thread.
    ASSERT_TRUE(waitFor([&] { return computation->operation() != nullptr; }));
    ASSERT_TRUE(latch.waitUntilEntered());
    computation.reset();
    latch.release();
    waitFor([] { return false; }, 200);
    SUCCEED();
}

TEST_F(ZVReportComputationTest, ADocumentsComputationsKeepOneOperationUnfinished)
{
    // Another operation holds the document's queue, as a long computation would.
    QBDatabaseOperation::addOperationWithBlock(*manager, [this](QBDatabaseOperation&, QBDatabaseManager&) { latch.enter(); });
    ASSERT_TRUE(latch.waitUntilEntered());
    const qint64 before = ZVReportComputation::addedOperationCount();
    computation->setActive(true);
    ASSERT_TRUE(waitFor([&] { return ZVReportComputation::addedOperationCount() == before + 1; }));

    // An arrow key held over the list: each step hands the report other transactions and
    // recomputes once its pass ends; a fresh screen on the same document waits as well.
    const QList<ZVTransaction*> all = manager->objectsOfClass<ZVTransaction>();
    ZVReportComputation other;
    other.setDatabaseManager(manager.get());
    other.setReport(report);
    other.setActive(true);
    for (int press = 0; press < 20; ++press) {
        report->setTransactions(QList<ZVTransaction*>{all.at(press % all.size())});
        QCoreApplication::processEvents();
        EXPECT_EQ(ZVReportComputation::addedOperationCount(), before + 1) << press;
        EXPECT_TRUE(computation->isComputing());
    }
    EXPECT_TRUE(computation->isWaiting());
    EXPECT_TRUE(other.isWaiting());

    // Released: the waiting ones compute in turn, each seeing the last selection.
    report->setTransactions(QList<ZVTransaction*>{first});
    latch.release();
    ASSERT_TRUE(waitFor([&] { return computation->statistics() && other.statistics(); }));
    EXPECT_EQ(ZVReportComputation::addedOperationCount(), before + 3);
    for (const ZVReportComputation* each : {computation.get(), &other}) {
        EXPECT_FALSE(each->isComputing());
        const ZVStatisticsItem* root = each->statistics()->rootItem();
        ASSERT_EQ(root->items().size(), 3); // Total, Average, May
        EXPECT_EQ(root->items()[2]->transactions(), QSet<ZVTransaction*>({first}));
    }
}

} // namespace
