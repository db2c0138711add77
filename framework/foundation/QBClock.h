#pragma once

#include <QDateTime>

#include <functional>
#include <optional>

// The one source of "now" for date code, so that tests can set the time.
class QBClock {
public:
    // The current instant in UTC: the fixed instant or the provider's answer when one is set,
    // else the system clock.
    static QDateTime now();
    // now() in ms since the epoch, none when the provider answers an invalid instant: what
    // the day of today is checked against, with no QDateTime built for each asking.
    static std::optional<qint64> nowMSecsSinceEpoch();
    // now() without its milliseconds: stored date-times carry whole seconds, so an object
    // stamped in memory equals the one read back.
    static QDateTime nowToTheSecond();
    // Fixes "now" (tests); an invalid QDateTime returns to the system clock. Also forgets the
    // cached current day.
    static void setFixedNow(const QDateTime& instant);
    // Asks the provider at every reading (tests of code that reads the clock more than once);
    // an empty function returns to the system clock. Also forgets the cached current day.
    static void setNowProvider(std::function<QDateTime()> provider);
    static bool isFixed();

    // What now() answers from: a fixed instant, a provider, or neither (the system clock).
    struct Setting {
        QDateTime fixed;
        std::function<QDateTime()> provider;
    };
    static Setting setting();
    static void restore(const Setting& setting);

    // glibc looks /etc/localtime up again at every local-time conversion while TZ is
    // unset: a path walk per date comparison. Naming the file makes it read once; a zone
    // changed while the program runs shows from its next start. Call before any thread.
    static void readSystemTimeZoneOnce();
};

// Fixes "now" for the lifetime of the object and restores the setting in force before
// (a fixed instant, a provider or the system clock) afterwards, so that scopes nest.
class QBScopedClock {
public:
    explicit QBScopedClock(const QDateTime& instant)
        : previous_(QBClock::setting())
    {
        QBClock::setNowProvider({});
        QBClock::setFixedNow(instant);
    }
    ~QBScopedClock() { QBClock::restore(previous_); }
    void set(const QDateTime& instant) { QBClock::setFixedNow(instant); }
    QBScopedClock(const QBScopedClock&) = delete;
    QBScopedClock& operator=(const QBScopedClock&) = delete;

private:
    QBClock::Setting previous_;
};
