#pragma once

#include <QString>

// What the networking layer tells services about the running program and machine.
// Defaults come from QCoreApplication and the system files; the application delegate
// may set its own values (a null text restores the default).
class QBApplicationInfo {
public:
    // The program's name (QCoreApplication::applicationName).
    static QString applicationName();
    // Its short version string (QCoreApplication::applicationVersion, else the build's).
    static QString version();
    // Reverse-domain identifier: the organisation domain reversed, then the name.
    static QString bundleIdentifier();
    // The system's VERSION_ID from /etc/os-release; null when none.
    static QString systemVersion();
    // The DMI product name of the machine; null when none.
    static QString hardwareModel();

    // The name shown to users (QGuiApplication's display name when set, else the name).
    static QString displayName();
    // The program's path (QCoreApplication::applicationFilePath).
    static QString path();

    // The machine's primary network interface: the one of the IPv4 default route, else
    // the first one that is up, not loopback and has a hardware address; empty when none.
    static QString primaryInterfaceName();
    // Its hardware address as six lower-case hexadecimal pairs joined by ":"; null when none.
    static QString MACAddress();
    // Its first address of that family in text form; null when none.
    static QString IPv4Address();
    static QString IPv6Address();

    static void setApplicationName(const QString& name);
    static void setVersion(const QString& version);
    static void setBundleIdentifier(const QString& identifier);
    static void setSystemVersion(const QString& version);
    static void setHardwareModel(const QString& model);

    // Parsers of the system files, for tests.
    static QString systemVersionFromOSRelease(const QByteArray& contents);
    // The interface of the first IPv4 default route of a /proc/net/route table; empty when none.
    static QString defaultRouteInterfaceFromRouteTable(const QByteArray& contents);
    // Six bytes in "%02x:..." form from Qt's hardware-address text; null for anything else.
    static QString MACAddressFromHardwareAddress(const QString& hardwareAddress);
};
