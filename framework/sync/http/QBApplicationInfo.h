#pragma once

#include <QString>

// What the networking layer tells services about the running program and machine.
// Defaults come from QCoreApplication and the system files; the application delegate
// may set its own values (a null text restores the default).
class QBApplicationInfo {
public:
    // The program's name (QCoreApplication::applicationName).
    static QString applicationName();
    // Its short version string (QCoreApplication::applicationVersion).
    static QString version();
    // Reverse-domain identifier: the organisation domain reversed, then the name.
    static QString bundleIdentifier();
    // The system's VERSION_ID from /etc/os-release; null when none.
    static QString systemVersion();
    // The DMI product name of the machine; null when none.
    static QString hardwareModel();

    static void setApplicationName(const QString& name);
    static void setVersion(const QString& version);
    static void setBundleIdentifier(const QString& identifier);
    static void setSystemVersion(const QString& version);
    static void setHardwareModel(const QString& model);

    // Parsers of the system files, for tests.
    static QString systemVersionFromOSRelease(const QByteArray& contents);
};
