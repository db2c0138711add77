#include "sync/http/QBApplicationInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {

struct Overrides {
    QString applicationName;
    QString version;
    QString bundleIdentifier;
    QString systemVersion;
    QString hardwareModel;
};

Overrides& overrides()
{
    static Overrides values;
    return values;
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

} // namespace

QString QBApplicationInfo::applicationName()
{
    return overrides().applicationName.isNull() ? QCoreApplication::applicationName() : overrides().applicationName;
}

QString QBApplicationInfo::version()
{
    return overrides().version.isNull() ? QCoreApplication::applicationVersion() : overrides().version;
}

QString QBApplicationInfo::bundleIdentifier()
{
    if (!overrides().bundleIdentifier.isNull())
        return overrides().bundleIdentifier;
    QStringList parts = QCoreApplication::organizationDomain().split(u'.', Qt::SkipEmptyParts);
    std::reverse(parts.begin(), parts.end());
    parts.append(QCoreApplication::applicationName());
    return parts.join(u'.');
}

QString QBApplicationInfo::systemVersion()
{
    if (!overrides().systemVersion.isNull())
        return overrides().systemVersion;
    return systemVersionFromOSRelease(readSmallFile(QStringLiteral("/etc/os-release")));
}

QString QBApplicationInfo::hardwareModel()
{
    if (!overrides().hardwareModel.isNull())
        return overrides().hardwareModel;
    const QString model = QString::fromUtf8(readSmallFile(QStringLiteral("/sys/class/dmi/id/product_name"))).trimmed();
    return model.isEmpty() ? QString() : model;
}

QString QBApplicationInfo::systemVersionFromOSRelease(const QByteArray& contents)
{
    for (const QByteArray& line : contents.split('\n')) {
        if (!line.startsWith("VERSION_ID="))
            continue;
        QByteArray value = line.mid(11).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.isEmpty() ? QString() : QString::fromUtf8(value);
    }
    return QString();
}

void QBApplicationInfo::setApplicationName(const QString& name)
{
    overrides().applicationName = name;
}

void QBApplicationInfo::setVersion(const QString& version)
{
    overrides().version = version;
}

void QBApplicationInfo::setBundleIdentifier(const QString& identifier)
{
    overrides().bundleIdentifier = identifier;
}

void QBApplicationInfo::setSystemVersion(const QString& version)
{
    overrides().systemVersion = version;
}

void QBApplicationInfo::setHardwareModel(const QString& model)
{
    overrides().hardwareModel = model;
}
