/*
 * Answers "now" from the provider if one is set, else from the fixed instant, else from the system
 * clock. Both settings are kept side by side, so clearing the provider brings a fixed instant back
 * into force. Each change also drops the cached current day.
 */
#include "foundation/QBClock.h"

#include "foundation/QBDateExtensions.h"

#include <QMutex>
#include <QtGlobal>

#include <atomic>
#include <limits>

namespace {
constexpr qint64 kNotFixed = std::numeric_limits<qint64>::min();
std::atomic<qint64> fixedMSecs{kNotFixed};
// Lets readers skip the mutex while no provider is set.
std::atomic<bool> hasProvider{false};
QMutex providerLock;
std::function<QDateTime()>& provider()
{
    static std::function<QDateTime()> function;
    return function;
}

// The fixed instant, else the system clock's.
qint64 fixedOrSystemMSecs()
{
    const qint64 fixed = fixedMSecs.load(std::memory_order_acquire);
    return fixed == kNotFixed ? QDateTime::currentMSecsSinceEpoch() : fixed;
}
} // namespace

QDateTime QBClock::now()
{
    if (hasProvider.load(std::memory_order_acquire)) {
        QMutexLocker locker(&providerLock);
        // Checked again under the lock, as the provider may have been cleared since the flag was
        // read. It runs with the lock held, and QMutex is not recursive, so a provider must not
        // call now() itself.
        if (provider())
            return provider()().toUTC();
    }
    return QDateTime::fromMSecsSinceEpoch(fixedOrSystemMSecs(), Qt::UTC);
}

std::optional<qint64> QBClock::nowMSecsSinceEpoch()
{
    if (hasProvider.load(std::memory_order_acquire)) {
        const QDateTime instant = now();
        return instant.isValid() ? std::optional<qint64>(instant.toMSecsSinceEpoch()) : std::nullopt;
    }
    return fixedOrSystemMSecs();
}

void QBClock::setFixedNow(const QDateTime& instant)
{
    fixedMSecs.store(instant.isValid() ? instant.toMSecsSinceEpoch() : kNotFixed, std::memory_order_release);
    QB::forgetCachedToday();
}

void QBClock::setNowProvider(std::function<QDateTime()> function)
{
    {
        QMutexLocker locker(&providerLock);
        provider() = std::move(function);
        hasProvider.store(static_cast<bool>(provider()), std::memory_order_release);
    }
    // Called after the lock's scope has ended, and after the new provider is in place.
    QB::forgetCachedToday();
}

bool QBClock::isFixed()
{
    return hasProvider.load(std::memory_order_acquire) || fixedMSecs.load(std::memory_order_acquire) != kNotFixed;
}

QDateTime QBClock::nowToTheSecond()
{
    const QDateTime instant = now();
    // An instant at 5.730 seconds goes back 730 ms, to 5.000.
    return instant.addMSecs(-instant.time().msec());
}

QBClock::Setting QBClock::setting()
{
    Setting current;
    const qint64 fixed = fixedMSecs.load(std::memory_order_acquire);
    if (fixed != kNotFixed)
        current.fixed = QDateTime::fromMSecsSinceEpoch(fixed, Qt::UTC);
    QMutexLocker locker(&providerLock);
    current.provider = provider();
    return current;
}

void QBClock::restore(const Setting& setting)
{
    // Both parts are written back even when unset: an empty provider and an invalid instant each
    // clear their own setting.
    setNowProvider(setting.provider);
    setFixedNow(setting.fixed);
}

void QBClock::readSystemTimeZoneOnce()
{
#ifdef Q_OS_LINUX
    // An empty TZ is treated like an unset one; a zone chosen through TZ is kept.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
#endif
}
