/*
 * Checks how a library defers its scheduled, budget and remaining-transaction computations:
 * requests are queued, merged and run from the event loop, or ignored when the library may not
 * compute. The real computations are replaced by bodies that count their runs and note their
 * arguments, with hooks that let a test act from inside a running computation. Each test makes
 * requests, lets the queue settle and compares the counts. Settings and the clock are shared by
 * the whole process, so the fixture resets them around each test.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimeZone>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include "ZVModelTestSupport.h"

#include "accounts/ZVCategory.h"
#include "library/ZVApplicationModalState.h"
#include "foundation/QBClock.h"
#include "platform/QBNotificationQueue.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

// Turns the event loop until no notification waits any more (and a little
// longer, so that computations queued by computations are out too).
void settle()
{
    QElapsedTimer timer;
    timer.start();
    int quietPasses = 0;
    // Three passes in a row with an empty queue are needed, and any waiting notification starts
    // the count again. The limit of 2000 ms ends the loop if computations keep requesting each
    // other.
    while (timer.elapsed() < 2000 && quietPasses < 3) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        quietPasses = QBNotificationQueue::defaultQueue().pendingCount() == 0 ? quietPasses + 1 : 0;
    }
}

class ZVDeferredComputationTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // An invalid value clears the setting, so that a horizon or propagation flag left in the
        // user defaults cannot influence the test.
        defaults()->setObject(QVariant(), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
        defaults()->setObject(QVariant(), ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey);
        count(library);
        // The requests made by opening the document and clearing the settings run here, and their
        // counts are then discarded, so each test starts from zero.
        settle();
        runs = {};
    }
    void TearDown() override
    {
        defaults()->setObject(QVariant(), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
        defaults()->setObject(QVariant(), ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey);
        QBClock::restore(clock);
        ZVModelTest::TearDown();
    }
    static QBUserDefaults* defaults() { return QBUserDefaults::standardUserDefaults(); }

    // Installs counting bodies; extra work runs inside the matching body.
    void count(ZVLibrary* target)
    {
        ZVLibrary::ComputationBodies bodies;
        bodies.scheduledTransactions = [this](ZVLibrary& lib, const QDateTime& horizon) {
            ++runs.scheduled;
            lastHorizon = horizon;
            if (inScheduled)
                inScheduled(lib);
        };
        bodies.budgets = [this](ZVLibrary& lib) {
            ++runs.budgets;
            if (inBudgets)
                inBudgets(lib);
        };
        // The propagation flag is noted because it comes from a user setting that one of the tests
        // changes.
        bodies.remainingTransactions = [this](ZVLibrary&, const QDateTime&, bool propagate) {
            ++runs.remaining;
            lastPropagate = propagate;
        };
        target->setComputationBodies(bodies);
    }

    struct Runs {
        int scheduled = 0;
        int budgets = 0;
        int remaining = 0;
    } runs;
    QDateTime lastHorizon;
    bool lastPropagate = false;
    // Optional work inside the two bodies; an empty function is skipped.
    std::function<void(ZVLibrary&)> inScheduled;
    std::function<void(ZVLibrary&)> inBudgets;
    // Read when the fixture is constructed, before a test can pin the clock, so that TearDown can
    // put the earlier setting back.
    QBClock::Setting clock = QBClock::setting();
};

TEST_F(ZVDeferredComputationTest, RequestsOfOnePassRunOnceAndAChainSettles)
{
    library->setNeedsComputeBudgets();
    library->setNeedsComputeBudgets();
    library->setNeedsComputeBudgets();
    EXPECT_EQ(runs.budgets, 0) << "posted when idle";
    settle();
    EXPECT_EQ(runs.budgets, 1);

    // A computation's own changes request the others, never itself again.
    runs = {};
    // Each body requests itself and the next computation. The request for itself is dropped
    // because that computation is running, while the other goes through: scheduled, budgets and
    // remaining each run once and the chain ends.
    inScheduled = [](ZVLibrary& lib) {
        lib.setNeedsComputeScheduledTransactions();
        lib.setNeedsComputeBudgets();
    };
    inBudgets = [](ZVLibrary& lib) {
        lib.setNeedsComputeBudgets();
        lib.setNeedsComputeRemainingTransactions();
    };
    library->setNeedsComputeScheduledTransactions();
    settle();
    EXPECT_EQ(runs.scheduled, 1);
    EXPECT_EQ(runs.budgets, 1);
    EXPECT_EQ(runs.remaining, 1);
    // The flags must be down again afterwards, or later requests would be taken for a
    // computation's own and dropped.
    EXPECT_FALSE(library->isComputingScheduledTransactions());
    EXPECT_FALSE(library->isComputingBudgets());
}

TEST_F(ZVDeferredComputationTest, RequestsAreIgnoredWithoutDocumentReadOnlyOrBeforeLoading)
{
    // A copied manager has no document, so its library must ignore the request.
    auto copy = QB::copyDatabaseManager(*manager);
    ZVLibrary* copied = ::library(copy.get());
    count(copied);
    copied->setNeedsComputeBudgets();

    manager->saveChanges(manager->computeChanges());
    auto readOnly = openDocument(QStringLiteral("test.zdb"), true);
    settle();
    runs = {};
    // The read-only library gets the same counting bodies, so a run of it would show up in the
    // shared counter.
    count(readOnly->library());
    readOnly->library()->setNeedsComputeBudgets();

    // The request falls while the manager is marked as not loaded. It is dropped, not postponed:
    // marking it loaded again before the queue settles must not bring it back.
    manager->setLoaded(false);
    library->setNeedsComputeBudgets();
    manager->setLoaded(true);
    settle();
    EXPECT_EQ(runs.budgets, 0);
}

TEST_F(ZVDeferredComputationTest, OnlyTheRequestingLibraryRuns)
{
    manager->saveChanges(manager->computeChanges());
    std::unique_ptr<ZVDatabaseManager> second = openDocument(QStringLiteral("second.zdb"));
    settle();
    // Separate counters tell which library ran, since both share one notification queue.
    Runs secondRuns;
    ZVLibrary::ComputationBodies bodies;
    bodies.budgets = [&secondRuns](ZVLibrary&) { ++secondRuns.budgets; };
    second->library()->setComputationBodies(bodies);
    library->setNeedsComputeBudgets();
    settle();
    EXPECT_EQ(runs.budgets, 1);
    EXPECT_EQ(secondRuns.budgets, 0);
}

TEST_F(ZVDeferredComputationTest, ObservedSettingsRequestTheirComputations)
{
    // Changing the propagation setting only concerns the remaining transactions, while a new
    // horizon further down requests the scheduled ones as well. No explicit request is made in
    // either case.
    defaults()->setBool(true, ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey);
    settle();
    EXPECT_EQ(runs.scheduled, 0);
    EXPECT_EQ(runs.remaining, 1);
    EXPECT_TRUE(lastPropagate);

    runs = {};
    const QDateTime horizon = QDateTime(QDate(2031, 5, 1), QTime(0, 0), Qt::UTC);
    defaults()->setObject(horizon, ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    settle();
    EXPECT_EQ(runs.scheduled, 1);
    EXPECT_EQ(runs.remaining, 1);
    EXPECT_EQ(lastHorizon, horizon);
}

TEST_F(ZVDeferredComputationTest, TheEnvelopeTurnsUndoOffKeepsDatesAndDefaultsTheHorizonToTonight)
{
    QBClock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC));
    ZVCategory* category = addCategory("Food");
    // The stamp is taken at 9:30. The clock moves to 10:00 inside the computation, so a rename
    // that updated the modification date would be visible.
    const QDateTime stamped = category->lastModificationDate();
    // Adding the category may have left undo steps; without clearing them, canUndo would not speak
    // for the computation alone.
    manager->undoManager()->removeAllActions();
    // Starts as true so that the check fails if the body is never run.
    bool undoWasOn = true;
    inScheduled = [&](ZVLibrary& lib) {
        undoWasOn = lib.databaseManager()->undoManager()->isUndoRegistrationEnabled();
        EXPECT_TRUE(lib.isComputingScheduledTransactions());
        QBClock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        category->setName(QStringLiteral("Groceries"));
    };
    // Called directly and not requested, so the body has finished when the call returns and no
    // event loop is needed.
    library->computeScheduledTransactions();
    EXPECT_FALSE(undoWasOn);
    EXPECT_TRUE(manager->undoManager()->isUndoRegistrationEnabled());
    EXPECT_FALSE(manager->undoManager()->canUndo());
    EXPECT_EQ(category->lastModificationDate(), stamped);
    EXPECT_FALSE(library->isComputingScheduledTransactions());
    // No maximum date is set, so the horizon is the last second of the pinned day, 14 March at
    // 23:59:59.
    EXPECT_EQ(lastHorizon, QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59), Qt::UTC));
}

TEST_F(ZVDeferredComputationTest, AComputationDueUnderAModalWindowWaitsForItToClose)
{
    // As the shell tells it while a modal dialog is up.
    ZVApplicationModalState::setModalWindowUp(true);
    library->setNeedsComputeBudgets();
    settle();
    QElapsedTimer timer;
    timer.start();
    // Keeps the loop turning for a further 300 ms, so that a repeated attempt driven by a timer
    // would also have its chance to run too early.
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(runs.budgets, 0);
    ZVApplicationModalState::setModalWindowUp(false);
    timer.restart();
    // Stops as soon as the computation has run; the 500 ms only bound the wait when it does not.
    while (timer.elapsed() < 500 && runs.budgets == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(runs.budgets, 1);
}

} // namespace
