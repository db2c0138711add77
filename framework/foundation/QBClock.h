#pragma once

#include <QDateTime>

#include <functional>

// The one source of "now" for date code, so that tests can set the time.
class QBClock {
public:
    // The current instant in UTC: the fixed instant or the provider's answer when one is set,
    // else the system clock.
    static QDateTime now();
    // Fixes "now" (tests); an invalid QDateTime returns to the system clock. Also forgets the
    // cached current day.
    static void setFixedNow(const QDateTime& instant);
    // Asks the provider at every reading (tests of code that reads the clock more than once);
    // an empty function returns to the system clock. Also forgets the cached current day.
    static void setNowProvider(std::function<QDateTime()> provider);
    static bool isFixed();
};

// Fixes "now" for the lifetime of the object and restores the system clock afterwards.
class QBScopedClock {
public:
    explicit QBScopedClock(const QDateTime& instant) { QBClock::setFixedNow(instant); }
    ~QBScopedClock()
    {
        QBClock::setNowProvider({});
        QBClock::setFixedNow(QDateTime());
    }
    void set(const QDateTime& instant) { QBClock::setFixedNow(instant); }
    QBScopedClock(const QBScopedClock&) = delete;
    QBScopedClock& operator=(const QBScopedClock&) = delete;
};
