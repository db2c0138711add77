/*
 * Gives a test process fixed surroundings. pinDefaults sets the zone, locale and settings folder
 * for the whole process, the two scoped classes change zone or locale for one block and put the
 * former value back, and waitUntil runs events until a condition holds.
 */
#include "ZVTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ctime>

namespace ZVTestEnvironment {

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds gives true even with a
    // timeout of 0.
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void pinDefaults()
{
    qputenv("TZ", "UTC");
    // The C library keeps the zone it has read, so it must read TZ again after a change.
    tzset();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    QStandardPaths::setTestModeEnabled(true);
    // Settings of this process only: ctest runs many test processes at once, and a
    // settings file they share (test mode's ~/.qttest) lets one test's defaults leak
    // into another's.
    static QTemporaryDir settingsFolder(QDir::tempPath() + QStringLiteral("/zelvano-test-settings-XXXXXX"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
}

// An unset TZ and an empty one both read as an empty array; the flag tells them apart for the
// restore.
ScopedTimeZone::ScopedTimeZone(const QByteArray& zone)
    : previous_(qgetenv("TZ")), hadPrevious_(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (hadPrevious_)
        qputenv("TZ", previous_);
    else
        qunsetenv("TZ");
    tzset();
}

ScopedLocale::ScopedLocale(const QString& name) : previous_(QLocale())
{
    QLocale::setDefault(QLocale(name));
}

ScopedLocale::~ScopedLocale()
{
    QLocale::setDefault(previous_);
}

} // namespace ZVTestEnvironment
