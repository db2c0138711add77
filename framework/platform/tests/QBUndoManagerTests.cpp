#include "platform/QBNotificationCenter.h"
#include "platform/QBUndoManager.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One turn of the event loop: the posted calls run.
void turnEventLoop()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A value with an undoable setter, as model setters are written.
struct Counter {
    QBUndoManager& undo;
    int value = 0;

    void setValue(int newValue)
    {
        const int old = value;
        if (old == newValue)
            return;
        undo.registerUndo(this, [this, old] { setValue(old); });
        value = newValue;
    }
};

} // namespace

TEST(UndoManager, GroupsPerEventLoopTurn)
{
    QBUndoManager undo;
    Counter counter{undo};
    counter.setValue(1);
    counter.setValue(2);
    EXPECT_TRUE(undo.canUndo()); // the open group of this turn counts
    turnEventLoop();
    counter.setValue(3);
    turnEventLoop();
    EXPECT_EQ(undo.undoCount(), 2);

    undo.undo();
    EXPECT_EQ(counter.value, 2);
    undo.undo();
    EXPECT_EQ(counter.value, 0); // both changes of the first turn at once
    EXPECT_FALSE(undo.canUndo());

    // Undoing inside the turn that recorded closes that turn's group first.
    counter.setValue(5);
    counter.setValue(6);
    undo.undo();
    EXPECT_EQ(counter.value, 0);
}

TEST(UndoManager, ManagerMadeOnAWorkerStillGroupsPerMainLoopTurn)
{
    std::unique_ptr<QBUndoManager> undo;
    QThread* worker = QThread::create([&] { undo = std::make_unique<QBUndoManager>(); });
    worker->start();
    worker->wait();
    delete worker;
    Counter counter{*undo};
    counter.setValue(1);
    turnEventLoop();
    counter.setValue(2);
    turnEventLoop();
    EXPECT_EQ(undo->undoCount(), 2);
    EXPECT_EQ(undo->groupingLevel(), 0);
}

TEST(UndoManager, UndoWhileUndoingGoesToRedo)
{
    QBUndoManager undo;
    Counter counter{undo};
    counter.setValue(1);
    undo.setActionName("Change Value");
    turnEventLoop();
    counter.setValue(2);
    turnEventLoop();

    bool sawUndoing = false;
    undo.registerUndo(&sawUndoing, [&] { sawUndoing = undo.isUndoing(); });
    turnEventLoop();
    undo.undo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_FALSE(undo.isUndoing());

    undo.undo();
    EXPECT_EQ(counter.value, 1);
    EXPECT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(counter.value, 2);
    undo.undo();
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Change Value"));
    undo.redo();
    EXPECT_EQ(counter.value, 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Change Value"));

    // A new change after undoing drops what could be redone.
    counter.setValue(7);
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, ExplicitGroupsNestInsideTheEventGroup)
{
    QBUndoManager undo;
    Counter counter{undo};
    undo.beginUndoGrouping();
    counter.setValue(1);
    undo.beginUndoGrouping();
    counter.setValue(2);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.undo(); // refused: a group is open
    EXPECT_EQ(counter.value, 2);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(undo.groupingLevel(), 0);

    // Without grouping by event, explicit groups are the steps.
    undo.setGroupsByEvent(false);
    counter.setValue(9); // outside a group: not recorded
    undo.beginUndoGrouping();
    counter.setValue(10);
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(counter.value, 9);
}

// A large explicit step first in its event (an import's), then more in the same
// event: one step, undone in reverse order and redone in order.
TEST(UndoManager, ALargeStepFirstInItsEventKeepsItsOrder)
{
    QBUndoManager undo;
    std::vector<int> undone;
    const auto record = [&undo, &undone](int i) {
        undo.registerUndo(&undone, [&undone, i] { undone.push_back(i); });
    };
    constexpr int count = 5000;
    undo.beginUndoGrouping();
    for (int i = 0; i < count; ++i)
        record(i);
    undo.endUndoGrouping();
    record(count);
    turnEventLoop();
    ASSERT_EQ(undo.undoCount(), 1);
    undo.undo();
    ASSERT_EQ(undone.size(), size_t(count + 1));
    for (int i = 0; i <= count; ++i)
        ASSERT_EQ(undone[size_t(i)], count - i) << i;
}

// Steps of several hundred actions, nested inside each other, with one target's
// actions removed from the middle of them: what is left undoes in exact reverse order.
TEST(UndoManager, NestedLargeStepsKeepTheirOrderAfterATargetGoes)
{
    QBUndoManager undo;
    std::vector<int> undone;
    std::vector<int> expected;
    int kept = 0;
    int removed = 0;
    int next = 0;
    const auto record = [&](int times) {
        for (int k = 0; k < times; ++k, ++next) {
            const int i = next;
            const bool goes = i % 3 == 1;
            undo.registerUndo(goes ? static_cast<const void*>(&removed) : &kept, [&undone, i] { undone.push_back(i); });
            if (!goes)
                expected.insert(expected.begin(), i);
        }
    };
    undo.beginUndoGrouping();
    record(300);
    undo.beginUndoGrouping();
    record(700);
    undo.beginUndoGrouping(); // an empty one joins too
    undo.endUndoGrouping();
    undo.endUndoGrouping();
    record(10);
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    record(1); // a step of its own in the same event
    undo.endUndoGrouping();
    turnEventLoop();
    undo.removeAllActionsWithTarget(&removed);
    ASSERT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_EQ(undone, expected);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, DisablingIsNestedAndTargetsCanBeRemoved)
{
    QBUndoManager undo;
    Counter a{undo}, b{undo};
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    a.setValue(1);
    undo.enableUndoRegistration();
    a.setValue(2);
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.canUndo());
    a.setValue(3);
    b.setValue(3);
    turnEventLoop();
    a.setValue(4);
    turnEventLoop();
    undo.removeAllActionsWithTarget(&a);
    EXPECT_EQ(undo.undoCount(), 1); // the second step held only a's closure
    undo.undo();
    EXPECT_EQ(a.value, 4);
    EXPECT_EQ(b.value, 0);
}

TEST(UndoManager, ClosureMayRemoveTargetsOfItsOwnStep)
{
    QBUndoManager undo;
    Counter a{undo};
    int ranForGone = 0;
    int gone = 0;
    undo.registerUndo(&gone, [&] { ++ranForGone; });
    a.setValue(1);
    // Runs first (reverse order): the object "gone" goes away during undo.
    undo.registerUndo(&a, [&] { undo.removeAllActionsWithTarget(&gone); });
    undo.undo();
    EXPECT_EQ(ranForGone, 0);
    EXPECT_EQ(a.value, 0);
}

TEST(UndoManager, LevelsAndNotifications)
{
    QBUndoManager undo;
    Counter counter{undo};
    int undone = 0, closed = 0;
    auto t1 = QBNotificationCenter::defaultCenter().addObserver(QBUndoManagerDidUndoChangeNotification, &undo,
                                                                [&](const QBNotification&) { ++undone; });
    auto t2 = QBNotificationCenter::defaultCenter().addObserver(QBUndoManagerDidCloseUndoGroupNotification, &undo,
                                                                [&](const QBNotification&) { ++closed; });
    undo.setLevelsOfUndo(2);
    for (int i = 1; i <= 4; ++i) {
        counter.setValue(i);
        turnEventLoop();
    }
    EXPECT_EQ(undo.undoCount(), 2);
    EXPECT_EQ(closed, 4);
    undo.undo();
    undo.undo();
    undo.undo(); // nothing left
    EXPECT_EQ(counter.value, 2);
    EXPECT_EQ(undone, 2);
}
