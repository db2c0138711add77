/*
 * Checks that calls sent through QBBufferedCaller wait for the next pass of the event loop and
 * that repeats of a pending key merge into one. Targets write down the calls that reach them, and
 * turnEventLoop() lets the pending ones run. The counts of callers and of recorded order are
 * static, so a test that left calls pending could disturb the next one.
 */
#include "foundation/QBBufferedCaller.h"

#include "platform/QBRuntimeObject.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <memory>

namespace {

void turnEventLoop()
{
    QCoreApplication::processEvents();
}

struct Target : QBRuntimeObject {
    QStringList calls;
    void makeUpdates() { calls << "makeUpdates"; }
    void notifyObservers(const QString& keyPath) { calls << "notify " + keyPath; }

    void sendMakeUpdates() { QBBufferedCaller::forTarget(this).send("makeUpdates", [this] { makeUpdates(); }); }
    void sendNotify(const QString& keyPath)
    {
        // The text argument becomes part of the key, as in "notifyObservers:name", so different
        // key paths stay separate calls.
        QBBufferedCaller::forTarget(this).send("notifyObservers:", {keyPath},
                                               [this, keyPath] { notifyObservers(keyPath); });
    }
};

} // namespace

TEST(BufferedCaller, MergesABurstIntoOneCallAtTheNextPass)
{
    Target target;
    target.sendMakeUpdates();
    target.sendMakeUpdates();
    target.sendMakeUpdates();
    EXPECT_TRUE(target.calls.isEmpty());
    turnEventLoop();
    EXPECT_EQ(target.calls, QStringList{"makeUpdates"});
    turnEventLoop();
    EXPECT_EQ(target.calls.size(), 1);
    EXPECT_EQ(QBBufferedCaller::callerCount(), 0);
    // The order counter starts again from 0 once nothing is pending.
    EXPECT_EQ(QBBufferedCaller::nextOrder(), 0u);
}

TEST(BufferedCaller, TextArgumentsFormTheKeyAndOrderIsFirstRecorded)
{
    Target first, second;
    first.sendNotify("name");
    second.sendMakeUpdates();
    first.sendNotify("amount");
    first.sendNotify("name");
    // Only text arguments count: a second call differing in anything else is the same call.
    int used = 0;
    QBBufferedCaller::forTarget(&first).send("setCount:", [&] { used = 1; });
    QBBufferedCaller::forTarget(&first).send("setCount:", [&] { used = 2; });
    // The repeated "name" keeps its first place, ahead of "amount".
    EXPECT_EQ(QBBufferedCaller::forTarget(&first).pendingKeys(),
              (QStringList{"notifyObservers:name", "notifyObservers:amount", "setCount:"}));
    turnEventLoop();
    EXPECT_EQ(first.calls, (QStringList{"notify name", "notify amount"}));
    EXPECT_EQ(second.calls, QStringList{"makeUpdates"});
    // The first block sent under a key is the one that runs; the later one is dropped.
    EXPECT_EQ(used, 1);
}

TEST(BufferedCaller, PrepareToCancelAndDisabledRegistration)
{
    Target target;
    target.sendMakeUpdates();
    // After prepareToCancel() the next send removes the pending call with that key instead of
    // adding one, so its block can be empty. That send also ends the cancelling state.
    QBBufferedCaller::forTarget(&target).prepareToCancel().send("makeUpdates", {});
    EXPECT_FALSE(QBBufferedCaller::forTarget(&target).isCancelling());
    turnEventLoop();
    EXPECT_TRUE(target.calls.isEmpty());

    // Cancelled, then sent again before the pass: runs once.
    target.sendMakeUpdates();
    QBBufferedCaller::forTarget(&target).prepareToCancel().send("makeUpdates", {});
    target.sendMakeUpdates();
    turnEventLoop();
    // A second pass shows that no duplicate was left waiting.
    turnEventLoop();
    EXPECT_EQ(target.calls, QStringList{"makeUpdates"});

    target.calls.clear();
    QBBufferedCaller& caller = QBBufferedCaller::forTarget(&target);
    caller.disableRegistration();
    target.sendMakeUpdates();
    caller.enableRegistration();
    EXPECT_TRUE(caller.shouldRegister());
    turnEventLoop();
    EXPECT_TRUE(target.calls.isEmpty()); // lost, not replayed
}

TEST(BufferedCaller, DestroyedTargetRunsNothing)
{
    auto target = std::make_unique<Target>();
    bool ran = false;
    QBBufferedCaller::forTarget(target.get()).send("makeUpdates", [&] { ran = true; });
    target.reset();
    // The caller goes with its target at once, without waiting for a pass.
    EXPECT_EQ(QBBufferedCaller::callerCount(), 0);
    turnEventLoop();
    EXPECT_FALSE(ran);

    auto qobject = std::make_unique<QObject>();
    QBBufferedCaller::forTarget(qobject.get()).send("refresh", [&] { ran = true; });
    qobject.reset();
    turnEventLoop();
    EXPECT_FALSE(ran);

    // A target destroyed by its own call.
    auto selfDestroying = std::make_unique<Target>();
    // The block destroys the target while its caller is running it, so the pass must cope with
    // both disappearing midway.
    QBBufferedCaller::forTarget(selfDestroying.get()).send("close", [&] { selfDestroying.reset(); });
    turnEventLoop();
    EXPECT_EQ(selfDestroying, nullptr);
    EXPECT_EQ(QBBufferedCaller::callerCount(), 0);
}

TEST(BufferedCaller, CallSentWhileRunningRunsAgainAtTheNextPass)
{
    Target target;
    int runs = 0;
    std::function<void()> call;
    call = [&] {
        // The call sends itself again under the key being run. It must wait for the following
        // pass, or one pass could loop without end.
        if (++runs < 2)
            QBBufferedCaller::forTarget(&target).send("makeUpdates", call);
    };
    QBBufferedCaller::forTarget(&target).send("makeUpdates", call);
    turnEventLoop();
    EXPECT_EQ(runs, 1);
    turnEventLoop();
    EXPECT_EQ(runs, 2);

    QBBufferedCaller::forTarget(&target).send("makeUpdates", [&] { ++runs; });
    // Clearing drops the pending call but leaves the target alive, so runs stays at 2.
    QBBufferedCaller::clearInvocationsForTarget(&target);
    turnEventLoop();
    EXPECT_EQ(runs, 2);
}
