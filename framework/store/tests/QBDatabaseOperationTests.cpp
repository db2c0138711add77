/*
 * Hands blocks of work to QBDatabaseOperation and checks on which thread each part runs, in what
 * order, and where the copy ends. The work block gets a copy of the document on another thread; a
 * block it passes to finalizeWithBlock runs back on the test's thread, and the document's next
 * operation starts after that. Results arrive only while the test lets events through, which is
 * why the tests wait with waitUntil and use plain sleeps where no result may arrive yet.
 * SlicedOperationTest shrinks the time slices so that copying and releasing take several
 * event-loop passes.
 */
#include "LibraryTestSupport.h"

#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseManagerRelease.h"
#include "store/QBDatabaseOperation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "platform/QBNotificationCenter.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

class OperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        account = document.create<TestAccount>();
        // The name a copy shows when it was taken before a test renamed the account.
        account->setName(QStringLiteral("Before"));
    }

    TestDocument document;
    TestAccount* account = nullptr;
};

TEST_F(OperationTest, WorkRunsOffTheMainThreadOnACopyAndTheResultComesBackOnIt)
{
    QThread* workThread = nullptr;
    QThread* resultThread = nullptr;
    QString seenName;
    const QString ID = account->ID();
    auto operation = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager& copy) {
            workThread = QThread::currentThread();
            // Gives the test's thread time to rename the account, so a block that looked at the
            // live document would read the new name.
            QThread::msleep(20);
            // Found by ID, because the account pointer belongs to the original document and must
            // not be touched from this thread.
            auto* shadow = copy.objectWithID<TestAccount>(ID);
            const QString name = shadow ? shadow->name() : QStringLiteral("missing");
            // The name is captured by value: it is a local of the work block, which may have
            // returned when the result block runs. The rest are locals of the test, which waits
            // for the end, and can go by reference.
            op.finalizeWithBlock([&, name] {
                resultThread = QThread::currentThread();
                seenName = name;
            });
        });
    // Changed after the operation was made: the work block must not see it.
    account->setName(QStringLiteral("After"));
    ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(resultThread, QThread::currentThread());
    EXPECT_EQ(seenName, QStringLiteral("Before"));
    EXPECT_TRUE(operation->hasBeenFinalized());
    EXPECT_FALSE(operation->isExecuting());
}

// A block that edits its copy runs on a worker thread; no objects-did-change
// notification may come from there (it would name the copy after it is gone).
TEST_F(OperationTest, EditingTheCopyInTheBackgroundAnnouncesNothingOnTheMainThread)
{
    // Delivers what SetUp has queued before the observer exists, so that it is not counted.
    QCoreApplication::processEvents();
    // Atomic because a notification sent from the worker would be counted on that thread.
    std::atomic<int> foreignNotifications{0};
    const QBDatabaseManager* original = document.manager.get();
    QBNotificationToken token = QBNotificationCenter::defaultCenter().addObserver(
        QBDatabaseManagerObjectsDidChangeNotification, nullptr, [&](const QBNotification& notification) {
            // Compares addresses only. The sender may already be gone, so it must not be
            // dereferenced here.
            if (notification.object != original)
                ++foreignNotifications;
        });
    const QString ID = account->ID();
    QString editedName;
    auto operation = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager& copy) {
            auto* shadow = copy.objectWithID<TestAccount>(ID);
            if (shadow) {
                shadow->setName(QStringLiteral("Edited in the background"));
                shadow->setHidden(true);
            }
            const QString name = shadow ? shadow->name() : QString();
            op.finalizeWithBlock([&, name] { editedName = name; });
        });
    ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
    // Gives up the test's reference, so that it does not keep the operation and its copy alive
    // during the passes below.
    operation.reset();
    // Idle passes deliver whatever was queued, after the copy is released.
    for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(editedName, QStringLiteral("Edited in the background"));
    EXPECT_EQ(foreignNotifications.load(), 0);
    EXPECT_EQ(account->name(), QStringLiteral("Before")) << "the document is untouched";
}

TEST_F(OperationTest, OperationsRunOneAtATimeAndDeliverInOrder)
{
    std::mutex mutex;
    QStringList events;
    // Called from the worker for a start and from the test's thread for a result, hence the lock.
    auto log = [&](const QString& event) {
        std::lock_guard lock(mutex);
        events.append(event);
    };
    std::vector<QBDatabaseOperationPtr> operations;
    for (int i = 1; i <= 3; ++i)
        operations.push_back(QBDatabaseOperation::addOperationWithBlock(
            *document.manager, [&, i](QBDatabaseOperation& op, QBDatabaseManager&) {
                log(QStringLiteral("start %1").arg(i));
                // Leaves room for a following operation to start too early, which would put its
                // start before this result.
                QThread::msleep(10);
                op.finalizeWithBlock([&, i] { log(QStringLiteral("result %1").arg(i)); });
            }));
    // Waiting for the last one is enough, since the operations run one after another. No block is
    // running after that, so events is read without the lock.
    ASSERT_TRUE(waitUntil([&] { return operations.back()->isFinished(); }));
    EXPECT_EQ(events, (QStringList{QStringLiteral("start 1"), QStringLiteral("result 1"), QStringLiteral("start 2"),
                                   QStringLiteral("result 2"), QStringLiteral("start 3"), QStringLiteral("result 3")}));
}

TEST_F(OperationTest, EveryWayOfEndingFinishesAndLetsTheNextRun)
{
    // Holds the queue until the test has cancelled the second operation.
    std::atomic<bool> release{false};
    std::atomic<int> worked{0};
    std::atomic<int> delivered{0};
    auto blocker = QBDatabaseOperation::addOperationWithBlock(*document.manager,
                                                               [&](QBDatabaseOperation&, QBDatabaseManager&) {
                                                                   // Ends only when the test says so; until then none
                                                                   // of the operations below can start.
                                                                   while (!release)
                                                                       QThread::msleep(1);
                                                               });
    auto cancelledBeforeStart = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager&) {
            ++worked;
            op.finalizeWithBlock([&] { ++delivered; });
        });
    // Never calls finalizeWithBlock: the operation must finish when its block returns, or the
    // queue would stand still.
    auto neverFinalizes = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation&, QBDatabaseManager&) { ++worked; });
    auto finalizesWithoutBlock = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager&) {
            ++worked;
            // An empty function is a valid result: there is nothing to deliver, and the operation
            // still has to finish.
            op.finalizeWithBlock({});
        });
    std::atomic<bool> waiting{false};
    auto cancelledWhileWaiting = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager&) {
            ++worked;
            op.finalizeWithBlock([&] { ++delivered; });
            // Set after finalizeWithBlock, so once the test sees it the result has been handed
            // over and is only waiting for delivery.
            waiting = true;
        });
    auto last = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager&) {
            ++worked;
            // Adds 10 where the cancelled operations would add 1, so the total tells whose result
            // arrived: 10 is this one alone, 11 or 12 would include a cancelled one.
            op.finalizeWithBlock([&] { delivered += 10; });
        });

    // Must come before the release: once the blocker ends, this operation could start and would no
    // longer be cancelled before its start.
    cancelledBeforeStart->cancel();
    release = true;
    // The result waits for this thread: cancel it before letting events through.
    while (!waiting)
        QThread::msleep(1);
    cancelledWhileWaiting->cancel();

    ASSERT_TRUE(waitUntil([&] { return last->isFinished(); }));
    for (const auto& operation : {blocker, cancelledBeforeStart, neverFinalizes, finalizesWithoutBlock,
                                  cancelledWhileWaiting})
        EXPECT_TRUE(operation->isFinished());
    // It did not run, so finalizeWithBlock was not called. The other one had called it before it
    // was cancelled, and cancelling held back only the delivery.
    EXPECT_FALSE(cancelledBeforeStart->hasBeenFinalized());
    EXPECT_TRUE(cancelledWhileWaiting->hasBeenFinalized());
    // Four blocks counted themselves: the one without a result, the one with an empty result, the
    // one cancelled while waiting and the last. The blocker does not count, and the operation
    // cancelled before its start did not run.
    EXPECT_EQ(worked.load(), 4);
    EXPECT_EQ(delivered.load(), 10);
}

TEST_F(OperationTest, OperationsOfTwoDocumentsDoNotWaitForEachOther)
{
    TestDocument other;
    std::atomic<bool> release{false};
    auto held = QBDatabaseOperation::addOperationWithBlock(*document.manager,
                                                            [&](QBDatabaseOperation&, QBDatabaseManager&) {
                                                                while (!release)
                                                                    QThread::msleep(1);
                                                            });
    // Not atomic, as the result block that sets it runs on the test's own thread.
    bool delivered = false;
    auto free = QBDatabaseOperation::addOperationWithBlock(
        *other.manager, [&](QBDatabaseOperation& op, QBDatabaseManager&) { op.finalizeWithBlock([&] { delivered = true; }); });
    // EXPECT and not ASSERT: leaving the test here would skip the release, and the held block
    // would loop on, reading a local variable that is gone.
    EXPECT_TRUE(waitUntil([&] { return free->isFinished(); }));
    EXPECT_TRUE(delivered);
    release = true;
    EXPECT_TRUE(waitUntil([&] { return held->isFinished(); }));
}

// Records where its copies are destroyed.
class RecordingManager : public LibraryTestManager {
public:
    ~RecordingManager() override
    {
        // Only a copy has an original, so the end of the document's own manager is not recorded.
        if (originalDatabaseManager())
            destroyedOn = QThread::currentThread();
    }
    // Shared by the tests that use this class, so each sets it to null before the copy it watches.
    static inline std::atomic<QThread*> destroyedOn{nullptr};
};

TEST_F(OperationTest, TheCopyIsReleasedOnTheMainThread)
{
    // Makes copies of a RecordingManager be of that class too; otherwise its destructor would not
    // run for them. The block checks this with a cast.
    QB::registerDatabaseManagerClassForCopies<RecordingManager>();
    QBError error;
    auto manager = QBDatabaseManager::open<RecordingManager>(
        QUrl::fromLocalFile(document.folder.filePath(QStringLiteral("recording.zdb"))), nullptr, false, true, &error);
    ASSERT_NE(manager, nullptr) << error.message().toStdString();
    RecordingManager::destroyedOn = nullptr;
    // The caller keeps no reference: the queue holds the last one.
    QBDatabaseOperation::addOperationWithBlock(*manager, [](QBDatabaseOperation&, QBDatabaseManager& copy) {
        EXPECT_NE(dynamic_cast<RecordingManager*>(&copy), nullptr);
        QThread::msleep(5);
    });
    // Ends once a copy has been destroyed. The document's manager is still alive here, so the
    // value can only come from the copy.
    ASSERT_TRUE(waitUntil([] { return RecordingManager::destroyedOn.load() != nullptr; }));
    EXPECT_EQ(RecordingManager::destroyedOn.load(), QThread::currentThread());
}

// With the smallest slices a document of a few hundred objects is copied over several
// event-loop passes: the operation waits for its copy at the head of the queue.
class SlicedOperationTest : public OperationTest {
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        // With the account made by the base class the document holds 301 accounts, the number the
        // copy is checked against.
        for (int i = 0; i < 300; ++i)
            document.create<TestAccount>()->setName(QStringLiteral("Account %1").arg(i));
        // Set after the objects are made. One nanosecond is used up almost at once, so each slice
        // does as little as it can and the copy needs many passes.
        QBDatabaseOperation::setCopySliceBudget(std::chrono::nanoseconds(1));
    }
    // The budget is static and outlasts the fixture; left as it was, it would slow the copies of
    // later tests. Google Test also calls this after a failed ASSERT.
    void TearDown() override { QBDatabaseOperation::setCopySliceBudget(std::chrono::milliseconds(6)); }

    // A document too large for one slice, whose copies record where they end.
    std::unique_ptr<RecordingManager> recordingManager(const QString& name)
    {
        QB::registerDatabaseManagerClassForCopies<RecordingManager>();
        QBError error;
        auto manager = QBDatabaseManager::open<RecordingManager>(QUrl::fromLocalFile(document.folder.filePath(name)),
                                                                 nullptr, false, true, &error);
        // Like open functions that return a value, this cannot ASSERT. The loop tests the pointer,
        // and null goes to the caller, which asserts on it.
        EXPECT_NE(manager, nullptr) << error.message().toStdString();
        for (int i = 0; manager && i < 300; ++i)
            QBDatabaseObject::create<TestAccount>(manager.get())->setName(QStringLiteral("Account %1").arg(i));
        return manager;
    }
};

TEST_F(SlicedOperationTest, APendingCopyHoldsTheQueueAndSeesTheDocumentOfItsLastSlice)
{
    QStringList events;
    QString seenName;
    qsizetype seenAccounts = 0;
    const QString ID = account->ID();
    auto first = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager& copy) {
            seenName = copy.objectWithID<TestAccount>(ID)->name();
            seenAccounts = copy.objectsOfClass(TestAccount::staticClass()).size();
            // The events are added by result blocks on the test's thread, so the list needs no
            // lock.
            op.finalizeWithBlock([&] { events.append(QStringLiteral("first")); });
        });
    auto cancelled = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager&) {
            op.finalizeWithBlock([&] { events.append(QStringLiteral("cancelled")); });
        });
    auto last = QBDatabaseOperation::addOperationWithBlock(
        *document.manager, [&](QBDatabaseOperation& op, QBDatabaseManager&) {
            op.finalizeWithBlock([&] { events.append(QStringLiteral("last")); });
        });
    // No event has been let through yet, so the copy is not complete and the operation has no
    // manager to show.
    EXPECT_FALSE(first->isReadyToStart());
    EXPECT_EQ(first->databaseManager(), nullptr);
    // Cancelled while the first operation still waits for its copy. It must finish without its
    // event and without blocking the last one behind it.
    cancelled->cancel();
    // A change before the copy is complete is in it: the copy is of one moment, after it.
    account->setName(QStringLiteral("During the copy"));
    ASSERT_TRUE(waitUntil([&] { return last->isFinished(); }));
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_EQ(events, (QStringList {QStringLiteral("first"), QStringLiteral("last")}));
    EXPECT_EQ(seenName, QStringLiteral("During the copy"));
    // The 300 accounts from SetUp and the one renamed above.
    EXPECT_EQ(seenAccounts, 301);
}

TEST_F(SlicedOperationTest, AnOperationWhoseDocumentWentBeforeItsCopyRunsNoBlock)
{
    // Held by pointer so that the document can be destroyed while its operation is still pending.
    auto other = std::make_unique<TestDocument>();
    for (int i = 0; i < 300; ++i)
        QBDatabaseObject::create<TestAccount>(other->manager.get());
    std::atomic<bool> worked {false};
    auto operation = QBDatabaseOperation::addOperationWithBlock(
        *other->manager, [&](QBDatabaseOperation&, QBDatabaseManager&) { worked = true; });
    // The test needs an unfinished copy: with a finished one the block could run without the
    // document.
    ASSERT_FALSE(operation->isReadyToStart());
    other.reset();
    ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
    EXPECT_FALSE(worked.load());
    // With its document gone the copy cannot be completed, so the operation ends as cancelled
    // instead of waiting for it.
    EXPECT_TRUE(operation->isCancelled());
}

// A copy too large for one slice outlives its operation while its objects go a slice per
// pass; the manager still ends on the main thread, and nothing of it is left.
TEST_F(SlicedOperationTest, ALargeCopyIsFreedBetweenEventsAndEndsOnTheMainThread)
{
    const std::unique_ptr<RecordingManager> manager = recordingManager(QStringLiteral("large.zdb"));
    ASSERT_NE(manager, nullptr);
    RecordingManager::destroyedOn = nullptr;
    // Shows when the operation is gone without keeping it alive. The block below drops the test's
    // own reference, leaving the queue to decide.
    std::weak_ptr<QBDatabaseOperation> released;
    {
        auto operation = QBDatabaseOperation::addOperationWithBlock(*manager, [](QBDatabaseOperation&, QBDatabaseManager&) {});
        released = operation;
    }
    ASSERT_TRUE(waitUntil([&] { return released.expired(); }));
    // Still null: the operation has expired while its copy has not been destroyed, so the release
    // goes on by itself and is counted as pending.
    EXPECT_EQ(RecordingManager::destroyedOn.load(), nullptr) << "the copy went in one pass";
    EXPECT_EQ(QB::releasingDatabaseManagersCount(), 1);
    ASSERT_TRUE(waitUntil([] { return QB::releasingDatabaseManagersCount() == 0; }));
    EXPECT_EQ(RecordingManager::destroyedOn.load(), QThread::currentThread());
}

// Its holder may end a release at whatever pass it has reached (a closing document): the
// manager has ended when the call returns, on the calling thread, and nothing is left pending.
TEST_F(SlicedOperationTest, AReleaseFinishedAtAnyPassEndsAtOnceOnTheCallingThread)
{
    const std::unique_ptr<RecordingManager> manager = recordingManager(QStringLiteral("finished.zdb"));
    ASSERT_NE(manager, nullptr);
    // Before any slice, while objects go, about when they are all gone (closing), and after.
    for (const int passes : {0, 2, 5, 6, 7, 1000}) {
        SCOPED_TRACE(passes);
        // Cleared in each round, or the thread recorded in the round before would satisfy the
        // check.
        RecordingManager::destroyedOn = nullptr;
        QBDatabaseManagerRelease release = QB::releaseDatabaseManagerBetweenEvents(
            QB::copyDatabaseManager(*manager), QB::FirstReleaseSlice::AtTheNextPass);
        EXPECT_FALSE(release.isFinished()) << "the first slice waits for the next pass";
        for (int pass = 0; pass < passes && !release.isFinished(); ++pass)
            QCoreApplication::processEvents();
        // No events are processed after this call, so the checks below hold only if the manager
        // has ended before it returns.
        release.finishNow();
        EXPECT_TRUE(release.isFinished());
        EXPECT_EQ(RecordingManager::destroyedOn.load(), QThread::currentThread());
        EXPECT_EQ(QB::releasingDatabaseManagersCount(), 0);
    }
}

} // namespace
