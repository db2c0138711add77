/*
 * Answers questions about the program, the system and the primary network interface. Name,
 * version, identifier, system and model come from a shared set of overrides where one is set, else
 * from Qt, the build or a system file. The network answers start from primaryInterface(), which
 * searches anew at each call, so they follow a change of network. The parsers take raw text and
 * give a null text where nothing fits.
 */
#include "sync/http/QBApplicationInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// A null member means no override; an empty but non-null text counts as a set value.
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
    // Reads at most 64 KiB. A file that cannot be opened looks like an empty one, which the
    // callers take as no value.
    return file.read(64 * 1024);
}

} // namespace

QString QBApplicationInfo::applicationName()
{
    return overrides().applicationName.isNull() ? QCoreApplication::applicationName() : overrides().applicationName;
}

QString QBApplicationInfo::version()
{
    if (!overrides().version.isNull())
        return overrides().version;
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(ZV_BUILD_VERSION) : version;
}

QString QBApplicationInfo::bundleIdentifier()
{
    if (!overrides().bundleIdentifier.isNull())
        return overrides().bundleIdentifier;
    // "example.org" with the program "App" gives "org.example.App"; without a domain the name
    // stands alone.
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
    // The system file ends its text with a line break, which trimmed() removes.
    const QString model = QString::fromUtf8(readSmallFile(QStringLiteral("/sys/class/dmi/id/product_name"))).trimmed();
    return model.isEmpty() ? QString() : model;
}

QString QBApplicationInfo::displayName()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? applicationName() : name;
}

QString QBApplicationInfo::path()
{
    return QCoreApplication::applicationFilePath();
}

namespace {

QNetworkInterface primaryInterface()
{
    const QString routed = QBApplicationInfo::defaultRouteInterfaceFromRouteTable(readSmallFile(QStringLiteral("/proc/net/route")));
    if (!routed.isEmpty()) {
        // The interface may have vanished since the table was read; an unknown name falls through
        // to the search below.
        const QNetworkInterface interface = QNetworkInterface::interfaceFromName(routed);
        if (interface.isValid())
            return interface;
    }
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        // The address check also passes over interfaces without a six-byte address, as many
        // tunnels are.
        if (flags.testFlag(QNetworkInterface::IsUp) && !flags.testFlag(QNetworkInterface::IsLoopBack)
            && !QBApplicationInfo::MACAddressFromHardwareAddress(interface.hardwareAddress()).isNull())
            return interface;
    }
    // An invalid interface has an empty name, hardware address and address list, so the callers
    // need no check of their own.
    return {};
}

QString firstAddress(QAbstractSocket::NetworkLayerProtocol protocol)
{
    const QNetworkInterface interface = primaryInterface();
    // Takes the first entry of the family in Qt's order, without preferring one kind of address.
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
        if (entry.ip().protocol() == protocol)
            return entry.ip().toString();
    }
    return QString();
}

} // namespace

QString QBApplicationInfo::primaryInterfaceName()
{
    return primaryInterface().name();
}

QString QBApplicationInfo::MACAddress()
{
    return MACAddressFromHardwareAddress(primaryInterface().hardwareAddress());
}

QString QBApplicationInfo::IPv4Address()
{
    return firstAddress(QAbstractSocket::IPv4Protocol);
}

QString QBApplicationInfo::IPv6Address()
{
    return firstAddress(QAbstractSocket::IPv6Protocol);
}

QString QBApplicationInfo::defaultRouteInterfaceFromRouteTable(const QByteArray& contents)
{
    // Columns: Iface Destination Gateway Flags ...; the first line is the header.
    const QList<QByteArray> lines = contents.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified() folds tabs and padding into single blanks. The empty text after the last
        // line break gives one column and is skipped.
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        if (columns.size() < 4)
            continue;
        bool ok = false;
        // The flags are hexadecimal, with bit 0x1 set for a route that is up: "0003" is 3 and
        // passes. Metrics are not compared; the first match wins.
        const uint flags = columns.at(3).toUInt(&ok, 16);
        const bool up = ok && (flags & 0x1);
        if (columns.at(1) == "00000000" && up)
            return QString::fromLatin1(columns.at(0));
    }
    return QString();
}

QString QBApplicationInfo::MACAddressFromHardwareAddress(const QString& hardwareAddress)
{
    // The anchors refuse longer hardware addresses as well as malformed ones.
    static const QRegularExpression sixPairs(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    if (!sixPairs.match(hardwareAddress).hasMatch() || hardwareAddress == QStringLiteral("00:00:00:00:00:00"))
        return QString();
    return hardwareAddress.toLower();
}

QString QBApplicationInfo::systemVersionFromOSRelease(const QByteArray& contents)
{
    for (const QByteArray& line : contents.split('\n')) {
        if (!line.startsWith("VERSION_ID="))
            continue;
        // 11 is the length of "VERSION_ID=". The line VERSION_ID="24.04" gives 24.04, and the size
        // check keeps a lone quote from counting as both ends. The first such line decides, even
        // when its value is empty.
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

// Nothing is cached, so the getter gives the new value at once. QBAnalytics reads it when it
// builds a batch, so events already queued go out under the new identifier.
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
