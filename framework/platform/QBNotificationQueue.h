#pragma once

#include "platform/QBNotificationCenter.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <vector>

// Holds notifications back and posts them later through a center: as soon as
// the event loop turns (PostASAP) or when it has nothing else to do
// (PostWhenIdle), coalescing equal notifications so that a burst of changes
// in one event gives one notification. Main thread; enqueue() on another
// thread hands the request to the main thread.
class QBNotificationQueue {
public:
    enum PostingStyle { PostWhenIdle, PostASAP, PostNow };
    enum Coalescing { CoalesceNone = 0, CoalesceOnName = 1, CoalesceOnSender = 2 };

    explicit QBNotificationQueue(QBNotificationCenter& center = QBNotificationCenter::defaultCenter());
    ~QBNotificationQueue();
    QBNotificationQueue(const QBNotificationQueue&) = delete;
    QBNotificationQueue& operator=(const QBNotificationQueue&) = delete;

    // The main thread's queue, posting to the default center.
    static QBNotificationQueue& defaultQueue();

    // With coalescing, a notification that matches one already waiting (by
    // name and/or sender, as the mask says) is dropped; PostNow instead drops
    // the waiting matches and posts at once.
    void enqueue(const QBNotification& notification, PostingStyle style = PostWhenIdle,
                 int coalesceMask = CoalesceOnName | CoalesceOnSender);
    // Drops the waiting notifications that match by the mask.
    void dequeueNotificationsMatching(const QBNotification& notification, int coalesceMask);

    qsizetype pendingCount() const { return qsizetype(asap_.size() + idle_.size()); }
    // Counts the times notifications left the queue (posted or dropped). While it stays
    // the same, every notification enqueued since is still waiting: a sender that
    // enqueues the same notification many times can skip the search for it.
    quint64 departures() const { return departures_.load(std::memory_order_relaxed); }

private:
    void postQueue(std::vector<QBNotification>& queue);
    static bool matches(const QBNotification& a, const QBNotification& b, int mask);

    QBNotificationCenter& center_;
    std::vector<QBNotification> asap_;
    std::vector<QBNotification> idle_;
    bool asapScheduled_ = false;
    std::atomic<quint64> departures_{0};
    QObject context_;
    QTimer idleTimer_; // a zero timer: fires once the pending events are handled
};
