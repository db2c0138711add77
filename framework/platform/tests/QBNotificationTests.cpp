/*
 * Checks how notifications reach observers, both posted directly through a center and held back by
 * a queue in front of it. Observers filter by name and sender and last as long as their token is
 * active; the queue merges waiting notifications and hands them to the center when the event loop
 * turns. Most tests record what was heard in local variables and compare it before and after
 * turning the loop.
 */
#include "platform/QBNotificationCenter.h"
#include "platform/QBNotificationQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {
void turnEventLoop()
{
    // Several passes, so that work queued while one pass runs still gets its turn before the test
    // looks at the result.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
} // namespace

TEST(NotificationCenter, FiltersByNameAndSender)
{
    QBNotificationCenter center;
    int a = 0, b = 0;
    QStringList heard;
    // An empty name and a null sender leave both filters open, so this observer hears each post
    // made here.
    auto any = center.addObserver({}, nullptr, [&](const QBNotification& n) { heard << n.name; });
    auto byName = center.addObserver("Changed", nullptr, [&](const QBNotification&) {});
    auto fromA = center.addObserver("Changed", &a, [&](const QBNotification& n) {
        heard << "A:" + n.userInfo.value("key").toString();
    });
    auto fromB = center.addObserver({}, &b, [&](const QBNotification& n) { heard << "B:" + n.name; });

    center.post("Changed", &a, {{"key", "x"}});
    center.post("Other", &b);
    center.post("Changed");
    // Within one post the observers answer in the order they were added: the first post gives
    // "Changed" then "A:x". The third has no sender, so it passes neither sender filter and only
    // the open observer records it.
    EXPECT_EQ(heard, (QStringList{"Changed", "A:x", "Other", "B:Other", "Changed"}));

    fromA.reset();
    heard.clear();
    center.post("Changed", &a);
    EXPECT_EQ(heard, QStringList{"Changed"});
}

TEST(NotificationCenter, ObserversRemovedDuringDeliveryHearNothingMore)
{
    QBNotificationCenter center;
    QBNotificationToken second;
    int firstCount = 0, secondCount = 0;
    // The block captures its own token by reference. That works because it runs only on a post,
    // after the token has been assigned.
    QBNotificationToken first = center.addObserver("N", nullptr, [&](const QBNotification&) {
        ++firstCount;
        first.reset();  // itself
        second.reset(); // and the next one
    });
    second = center.addObserver("N", nullptr, [&](const QBNotification&) { ++secondCount; });
    center.post("N");
    center.post("N");
    // The second observer is next in line during the first post, so a count of 0 shows that
    // removal takes effect within the delivery already under way.
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(secondCount, 0);
    EXPECT_FALSE(first.isActive());
}

TEST(NotificationCenter, PostFromAnotherThreadIsDeliveredOnTheMainThread)
{
    QBNotificationCenter center;
    QThread* deliveredOn = nullptr;
    auto token = center.addObserver("Done", nullptr, [&](const QBNotification&) { deliveredOn = QThread::currentThread(); });
    QThread* worker = QThread::create([&] { center.post("Done"); });
    worker->start();
    worker->wait();
    delete worker;
    // Waiting for the worker processes no events here, so a value already set would mean the block
    // ran on the worker itself.
    EXPECT_EQ(deliveredOn, nullptr);
    turnEventLoop();
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

TEST(NotificationCenter, TokenOutlivingItsCenterIsHarmless)
{
    QBNotificationToken token;
    {
        QBNotificationCenter center;
        token = center.addObserver("N", nullptr, [](const QBNotification&) {});
    }
    EXPECT_FALSE(token.isActive());
    // Resetting must not reach for the center, which is already destroyed.
    token.reset();
}

TEST(NotificationQueue, CoalescesIdleNotifications)
{
    QBNotificationCenter center;
    QBNotificationQueue queue(center);
    int managerA = 0, managerB = 0;
    QList<const void*> heard;
    auto token = center.addObserver("ObjectsDidChange", nullptr, [&](const QBNotification& n) { heard << n.object; });

    // Fifty changes in one event: one notification per sender.
    for (int i = 0; i < 50; ++i) {
        // The default coalescing matches on name and sender together, so a hundred calls leave two
        // waiting notifications, in the order of their first enqueue.
        queue.enqueue({"ObjectsDidChange", &managerA, {}});
        queue.enqueue({"ObjectsDidChange", &managerB, {}});
    }
    EXPECT_TRUE(heard.isEmpty());
    turnEventLoop();
    EXPECT_EQ(heard, (QList<const void*>{&managerA, &managerB}));

    // The next pass gets its own notification.
    heard.clear();
    queue.enqueue({"ObjectsDidChange", &managerA, {}});
    turnEventLoop();
    EXPECT_EQ(heard.size(), 1);

    // Coalescing on the name only merges the senders; no coalescing keeps all.
    heard.clear();
    // The second call by name merges into the first, and managerA stays as the sender.
    queue.enqueue({"ObjectsDidChange", &managerA, {}}, QBNotificationQueue::PostWhenIdle,
                  QBNotificationQueue::CoalesceOnName);
    queue.enqueue({"ObjectsDidChange", &managerB, {}}, QBNotificationQueue::PostWhenIdle,
                  QBNotificationQueue::CoalesceOnName);
    queue.enqueue({"ObjectsDidChange", &managerB, {}}, QBNotificationQueue::PostASAP,
                  QBNotificationQueue::CoalesceNone);
    queue.enqueue({"ObjectsDidChange", &managerB, {}}, QBNotificationQueue::PostASAP,
                  QBNotificationQueue::CoalesceNone);
    turnEventLoop();
    // The two uncoalesced ASAP posts were queued last but go out before the idle one.
    EXPECT_EQ(heard, (QList<const void*>{&managerB, &managerB, &managerA}));
}

TEST(NotificationQueue, PostNowReplacesWaitingMatches)
{
    QBNotificationCenter center;
    QBNotificationQueue queue(center);
    int sender = 0;
    int count = 0;
    auto token = center.addObserver("N", nullptr, [&](const QBNotification&) { ++count; });
    queue.enqueue({"N", &sender, {}});
    // Posts at once and takes the waiting match out of the queue; otherwise the loop would deliver
    // it later and count would reach 2.
    queue.enqueue({"N", &sender, {}}, QBNotificationQueue::PostNow);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(queue.pendingCount(), 0);
    turnEventLoop();
    EXPECT_EQ(count, 1);

    queue.enqueue({"N", &sender, {}});
    // Matching on the name alone ignores the sender, so a null sender here still removes the entry
    // queued for &sender.
    queue.dequeueNotificationsMatching({"N", nullptr, {}}, QBNotificationQueue::CoalesceOnName);
    turnEventLoop();
    EXPECT_EQ(count, 1);
}
