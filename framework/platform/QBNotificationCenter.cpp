/*
 * Keeps a list of observers and calls those whose name and sender match a posted notification.
 * Each observer record is shared between the list and the token given to the caller, and its
 * center pointer links the two: removal or the center's end clears it, after which the token has
 * nothing to unregister. The list has no lock, so adding, removing and delivering belong on the
 * main thread; post() called elsewhere queues the delivery there.
 */
#include "platform/QBNotificationCenter.h"

#include "platform/QBLogging.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

struct QBNotificationToken::Observer {
    QString name;
    const void* object = nullptr;
    QBNotificationCenter::Handler handler;
    QBNotificationCenter* center = nullptr; // null once removed or the center is gone
};

QBNotificationToken& QBNotificationToken::operator=(QBNotificationToken&& other) noexcept
{
    if (this != &other) {
        // The old registration is removed before the new one is taken; the test above keeps a
        // self-move from dropping its own.
        reset();
        observer_ = std::move(other.observer_);
    }
    return *this;
}

QBNotificationToken::~QBNotificationToken()
{
    reset();
}

void QBNotificationToken::reset()
{
    if (observer_ && observer_->center)
        observer_->center->remove(observer_.get());
    observer_.reset();
}

bool QBNotificationToken::isActive() const
{
    return observer_ && observer_->center;
}

namespace {
bool onMainThread()
{
    // Without an application object there is no main thread to compare with, and every thread
    // counts as main.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

QBNotificationCenter::QBNotificationCenter()
{
    // Queued calls run on the context's thread, so it must be the application's even when the
    // center is first made elsewhere.
    if (QCoreApplication* app = QCoreApplication::instance(); app && !onMainThread())
        mainThreadContext_.moveToThread(app->thread());
}

QBNotificationCenter::~QBNotificationCenter()
{
    // Tokens may outlive the center; clearing the pointer keeps their reset() from calling into
    // it.
    for (const auto& observer : observers_)
        observer->center = nullptr;
}

QBNotificationCenter& QBNotificationCenter::defaultCenter()
{
    // Never destroyed: observers in static objects may unregister at exit.
    static QBNotificationCenter* center = new QBNotificationCenter();
    return *center;
}

QBNotificationToken QBNotificationCenter::addObserver(const QString& name, const void* object, Handler handler)
{
    if (!onMainThread())
        qCWarning(lcQBPlatform) << "Notification observer for" << name << "added off the main thread";
    auto observer = std::make_shared<QBNotificationToken::Observer>();
    observer->name = name;
    observer->object = object;
    observer->handler = std::move(handler);
    observer->center = this;
    observers_.push_back(observer);
    return QBNotificationToken(std::move(observer));
}

void QBNotificationCenter::remove(QBNotificationToken::Observer* observer)
{
    // Cleared although the record leaves the list: a running delivery may still hold it in its
    // snapshot and tests this pointer before calling.
    observer->center = nullptr;
    const auto found = std::find_if(observers_.begin(), observers_.end(),
                                    [&](const auto& candidate) { return candidate.get() == observer; });
    if (found != observers_.end())
        observers_.erase(found);
}

void QBNotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    post(QBNotification{name, object, userInfo});
}

void QBNotificationCenter::post(const QBNotification& notification)
{
    if (onMainThread()) {
        deliver(notification);
        return;
    }
    QMetaObject::invokeMethod(
        &mainThreadContext_, [this, notification] { deliver(notification); }, Qt::QueuedConnection);
}

void QBNotificationCenter::deliver(const QBNotification& notification)
{
    // A snapshot, so that observers may add and remove observers while it runs.
    std::vector<std::shared_ptr<QBNotificationToken::Observer>> matching;
    for (const auto& observer : observers_)
        if ((observer->name.isEmpty() || observer->name == notification.name)
            && (!observer->object || observer->object == notification.object))
            matching.push_back(observer);
    for (const auto& observer : matching)
        if (observer->center == this && observer->handler)
            observer->handler(notification);
}
