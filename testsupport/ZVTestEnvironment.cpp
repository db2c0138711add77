#include "ZVTestEnvironment.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ctime>

namespace ZVTestEnvironment {

void pinDefaults()
{
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    QStandardPaths::setTestModeEnabled(true);
}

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
