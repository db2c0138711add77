#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One service found on the network; its ID is its name.
struct QBNetService {
    QString name;
    QString type;
    QString domain;
    QString hostName;
    quint16 port = 0;
    QList<QHostAddress> addresses; // empty until resolved
    QString ID() const { return name; }
};

// DNS Service Discovery as the server and the client need it: publish one service,
// browse one type, resolve a found service within a time-out. Everything reports on
// the thread that made the object. The program uses Avahi where a daemon runs; tests
// use an in-process one; without either the list of peers stays empty.
class QBNetServiceDiscovery {
public:
    virtual ~QBNetServiceDiscovery() = default;

    struct BrowseCallbacks {
        std::function<void()> willSearch;
        std::function<void(int code)> didNotSearch;
        std::function<void(const QBNetService& service)> didFind;
        std::function<void(const QBNetService& service)> didRemove;
    };
    // Starts a publication; false (with the error logged) when it cannot start.
    virtual bool publish(const QString& name, const QString& type, quint16 port) = 0;
    virtual void withdraw() = 0;
    // The published name, empty when none.
    virtual QString publishedName() const = 0;

    virtual void browse(const QString& type, BrowseCallbacks callbacks) = 0;
    virtual void stopBrowsing() = 0;
    virtual void resolve(const QBNetService& service, int timeoutMs,
                         std::function<void(bool resolved, const QBNetService& service)> completion) = 0;

    // The discovery the program uses: Avahi when built with it and a daemon answers,
    // else one that finds nothing and publishes nothing.
    static std::unique_ptr<QBNetServiceDiscovery> makeDefault();
    // Replaces what makeDefault makes (tests); an empty factory restores it.
    static void setDefaultFactory(std::function<std::unique_ptr<QBNetServiceDiscovery>()> factory);
};
