#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// A notification: a name, the object that sends it (compared by identity,
// never dereferenced by the center) and a user-info map.
struct QBNotification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

class QBNotificationCenter;

// The registration of one notification observer; removes it when destroyed.
class QBNotificationToken {
public:
    QBNotificationToken() = default;
    QBNotificationToken(QBNotificationToken&&) noexcept = default;
    QBNotificationToken& operator=(QBNotificationToken&& other) noexcept;
    QBNotificationToken(const QBNotificationToken&) = delete;
    QBNotificationToken& operator=(const QBNotificationToken&) = delete;
    ~QBNotificationToken();

    void reset();
    bool isActive() const;

    struct Observer;

private:
    friend class QBNotificationCenter;
    explicit QBNotificationToken(std::shared_ptr<Observer> observer) : observer_(std::move(observer)) {}
    std::shared_ptr<Observer> observer_;
};

// Delivers notifications to the observers registered for their name and
// sender. Observers are added and removed on the main thread and always hear
// notifications there: a notification posted on the main thread is delivered
// before post() returns; one posted on another thread is delivered on the
// main thread's event loop. An observer removed during a delivery (by itself
// or another observer) hears nothing more.
class QBNotificationCenter {
public:
    using Handler = std::function<void(const QBNotification&)>;

    QBNotificationCenter();
    ~QBNotificationCenter();
    QBNotificationCenter(const QBNotificationCenter&) = delete;
    QBNotificationCenter& operator=(const QBNotificationCenter&) = delete;

    // The process's center.
    static QBNotificationCenter& defaultCenter();

    // An empty name matches every name; a null object matches every sender.
    [[nodiscard]] QBNotificationToken addObserver(const QString& name, const void* object, Handler handler);

    void post(const QBNotification& notification);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    friend class QBNotificationToken;
    void deliver(const QBNotification& notification);
    void remove(QBNotificationToken::Observer* observer);

    std::vector<std::shared_ptr<QBNotificationToken::Observer>> observers_;
    QObject mainThreadContext_;
};
