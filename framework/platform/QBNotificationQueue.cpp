/*
 * Holds notifications in two lists, one posted by a call queued on the main event loop and one by
 * a zero timer, and drops a request that matches a waiting one. Requests from other threads are
 * handed to the main thread first, so enqueue() touches the lists there alone. Whenever entries
 * leave a list, departures_ goes up.
 */
#include "platform/QBNotificationQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

QBNotificationQueue::QBNotificationQueue(QBNotificationCenter& center) : center_(center)
{
    // The queue works on the main thread's loop wherever it is first asked for.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        // Both objects move together: the timer must fire, and the queued calls must run, on one
        // thread.
        context_.moveToThread(app->thread());
        idleTimer_.moveToThread(app->thread());
    }
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(0);
    QObject::connect(&idleTimer_, &QTimer::timeout, &context_, [this] { postQueue(idle_); });
}

QBNotificationQueue::~QBNotificationQueue() = default;

QBNotificationQueue& QBNotificationQueue::defaultQueue()
{
    static QBNotificationQueue* queue = new QBNotificationQueue();
    return *queue;
}

bool QBNotificationQueue::matches(const QBNotification& a, const QBNotification& b, int mask)
{
    // An empty mask matches nothing; without this test it would pass both checks below and match
    // everything.
    if (mask == CoalesceNone)
        return false;
    if ((mask & CoalesceOnName) && a.name != b.name)
        return false;
    if ((mask & CoalesceOnSender) && a.object != b.object)
        return false;
    return true;
}

void QBNotificationQueue::enqueue(const QBNotification& notification, PostingStyle style, int coalesceMask)
{
    if (QThread::currentThread() != context_.thread()) {
        QMetaObject::invokeMethod(
            &context_, [this, notification, style, coalesceMask] { enqueue(notification, style, coalesceMask); },
            Qt::QueuedConnection);
        return;
    }
    if (style == PostNow) {
        dequeueNotificationsMatching(notification, coalesceMask);
        center_.post(notification);
        return;
    }
    // Both lists are searched, so the notification already waiting keeps its style and the new one
    // is dropped whatever style it asks for.
    const auto matching = [&](const QBNotification& waiting) { return matches(waiting, notification, coalesceMask); };
    if (std::any_of(asap_.begin(), asap_.end(), matching) || std::any_of(idle_.begin(), idle_.end(), matching))
        return;
    if (style == PostASAP) {
        asap_.push_back(notification);
        // One queued call serves all the entries that arrive before it runs.
        if (!asapScheduled_) {
            asapScheduled_ = true;
            QMetaObject::invokeMethod(
                &context_,
                [this] {
                    // Cleared before posting, so that an observer's own PostASAP request schedules
                    // a new pass.
                    asapScheduled_ = false;
                    postQueue(asap_);
                },
                Qt::QueuedConnection);
        }
    } else {
        idle_.push_back(notification);
        if (!idleTimer_.isActive())
            idleTimer_.start();
    }
}

void QBNotificationQueue::dequeueNotificationsMatching(const QBNotification& notification, int coalesceMask)
{
    const auto matching = [&](const QBNotification& waiting) { return matches(waiting, notification, coalesceMask); };
    if (std::erase_if(asap_, matching) + std::erase_if(idle_, matching) > 0)
        departures_.fetch_add(1, std::memory_order_relaxed);
}

void QBNotificationQueue::postQueue(std::vector<QBNotification>& queue)
{
    // Notifications enqueued by the observers wait for the next pass.
    std::vector<QBNotification> batch;
    batch.swap(queue);
    if (!batch.empty())
        departures_.fetch_add(1, std::memory_order_relaxed);
    for (const QBNotification& notification : batch)
        center_.post(notification);
}
