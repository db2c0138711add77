#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Tells when the user's session goes out of the user's hands: the machine
// prepares to sleep (logind's PrepareForSleep), the session is locked or
// stops being the active one (logind's session Lock and Active), or the
// screen saver starts (org.freedesktop.ScreenSaver ActiveChanged). Documents
// with a password lock themselves then.
class QBSessionStateMonitor : public QObject {
    Q_OBJECT
public:
    static inline const QString login1Service = QStringLiteral("org.freedesktop.login1");
    static inline const QString login1ManagerPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString login1ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
    static inline const QString login1SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
    static inline const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
    static inline const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

    // The program's monitor, on the system and session buses.
    static QBSessionStateMonitor* sharedMonitor();

    // Listens on the given buses; the session's object path is asked of
    // logind when empty (and left out when logind does not answer).
    QBSessionStateMonitor(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                          const QString& sessionPath = QString(), QObject* parent = nullptr);
    ~QBSessionStateMonitor() override;

    QString sessionPath() const { return sessionPath_; }

signals:
    // The machine sleeps, the session locks or leaves the screen, the screen saver starts.
    void sessionWillResignActive();

private slots:
    void prepareForSleep(bool sleeping);
    void sessionLocked();
    void screenSaverActiveChanged(bool active);
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    QString sessionPath_;
};
