#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <functional>

// Time zone and locale are inputs of a test, never whatever the machine has.
namespace ZVTestEnvironment {

// Runs the event loop until `condition` holds (true) or `milliseconds` pass (false).
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000);

// UTC, the "en_US" locale and a private settings folder: called once by the test main.
void pinDefaults();

// Sets TZ for the lifetime of the object and restores the previous value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray previous_;
    bool hadPrevious_;
};

// Sets the default QLocale for the lifetime of the object.
class ScopedLocale {
public:
    explicit ScopedLocale(const QString& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale previous_;
};

} // namespace ZVTestEnvironment
