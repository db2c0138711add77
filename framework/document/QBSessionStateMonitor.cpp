/*
 * Folds several D-Bus signals into the one signal sessionWillResignActive(). The constructor finds
 * the logind session path, then subscribes on whichever of the two buses is connected; the private
 * slots filter what arrives and emit. One event can reach several slots, such as a lock followed
 * by the screen saver, so receivers must cope with repeated signals.
 */
#include "document/QBSessionStateMonitor.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <unistd.h>

namespace {

QString askSessionPath(const QDBusConnection& systemBus) {
    if (!systemBus.isConnected())
        return {};
    QDBusInterface manager(QBSessionStateMonitor::login1Service, QBSessionStateMonitor::login1ManagerPath,
                           QBSessionStateMonitor::login1ManagerInterface, systemBus);
    // The call below blocks, so its wait for a reply is held to one second.
    manager.setTimeout(1000);
    // The method takes an unsigned 32-bit argument; the cast gives the message that D-Bus type.
    const QDBusReply<QDBusObjectPath> reply = manager.call(QStringLiteral("GetSessionByPID"), quint32(getpid()));
    return reply.isValid() ? reply.value().path() : QString();
}

} // namespace

QBSessionStateMonitor* QBSessionStateMonitor::sharedMonitor() {
    // Made on the first call, which must come after the application object exists: that object
    // becomes the parent that deletes the monitor.
    static QBSessionStateMonitor* monitor
        = new QBSessionStateMonitor(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), QString(), QCoreApplication::instance());
    return monitor;
}

QBSessionStateMonitor::QBSessionStateMonitor(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                                             const QString& sessionPath, QObject* parent)
    : QObject(parent)
    , systemBus_(systemBus)
    , sessionBus_(sessionBus)
    , sessionPath_(sessionPath.isEmpty() ? askSessionPath(systemBus) : sessionPath) {
    // Signals are taken from any sender: a peer's unique name owns the well-known one.
    if (systemBus_.isConnected()) {
        // The SLOT() strings are matched at run time, so renaming a slot or changing its
        // parameters means changing them here as well. The parameter types must also fit the
        // signal's D-Bus arguments.
        systemBus_.connect(QString(), login1ManagerPath, login1ManagerInterface, QStringLiteral("PrepareForSleep"), this,
                           SLOT(prepareForSleep(bool)));
        // Without a session path only the sleep signal is taken from the system bus.
        if (!sessionPath_.isEmpty()) {
            systemBus_.connect(QString(), sessionPath_, login1SessionInterface, QStringLiteral("Lock"), this, SLOT(sessionLocked()));
            systemBus_.connect(QString(), sessionPath_, QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), this,
                               SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
    if (sessionBus_.isConnected())
        sessionBus_.connect(QString(), screenSaverPath, screenSaverInterface, QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActiveChanged(bool)));
}

QBSessionStateMonitor::~QBSessionStateMonitor() = default;

void QBSessionStateMonitor::prepareForSleep(bool sleeping) {
    // logind sends true before sleep and false after waking; only the first counts.
    if (sleeping)
        emit sessionWillResignActive();
}

void QBSessionStateMonitor::sessionLocked() {
    emit sessionWillResignActive();
}

void QBSessionStateMonitor::screenSaverActiveChanged(bool active) {
    if (active)
        emit sessionWillResignActive();
}

void QBSessionStateMonitor::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    // The signal covers other interfaces and properties of the session object too. Only a change
    // of Active to false counts; a change to true means the session came back.
    if (interface == login1SessionInterface && changed.contains(QStringLiteral("Active"))
        && !changed.value(QStringLiteral("Active")).toBool())
        emit sessionWillResignActive();
}
