#pragma once

#include "sync/peer/QBNetServiceDiscovery.h"
#include "sync/peer/QBTCPConnection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QBUserDefaults;
class QTcpServer;

// Listens on an IPv4 and an IPv6 socket (IPv6 only, so both can hold one port),
// publishes itself through DNS-SD, keeps the connections it accepted (at most
// MaximumConnections at once, of which one handshake per remote address) and decides whether a peer may talk to it: only a
// peer whose certificate fingerprint was paired is accepted.
class QBTCPServer {
public:
    static inline const QString AuthorizedIDsKey = QStringLiteral("QBTCPServerAuthorizedIDs");
    static constexpr int MaximumConnections = 4;
    static constexpr int MaximumNameLength = 50;

    explicit QBTCPServer(quint64 port = 0, std::unique_ptr<QBNetServiceDiscovery> discovery = nullptr);
    ~QBTCPServer();
    QBTCPServer(const QBTCPServer&) = delete;
    QBTCPServer& operator=(const QBTCPServer&) = delete;

    bool start();
    void stop();
    bool isRunning() const { return running_; }
    quint64 port() const { return port_; }

    void setConnectionClass(QBTCPConnection::Class connectionClass) { connectionClass_ = std::move(connectionClass); }
    void setConnectionOptions(const QBTCPConnectionOptions& options) { options_ = options; }
    const QBTCPConnectionOptions& connectionOptions() const { return options_; }
    QBTCPConnectionDelegate* delegate() const { return delegate_; }
    void setDelegate(QBTCPConnectionDelegate* delegate);

    // The service's name: "name (host)", or the host alone for an empty name, cut to
    // 50 characters and "…".
    static QString serviceName(const QString& name, const QString& host);
    bool enableBonjour(const QString& name, const QString& protocol);
    void disableBonjour();
    QString name() const;

    void handleNewConnectionWithSocket(qintptr handle);
    std::vector<std::shared_ptr<QBTCPConnection>> connections() const;
    void addConnection(std::shared_ptr<QBTCPConnection> connection);
    void removeConnection(QBTCPConnection* connection);

    // Whether the peer on this connection was paired: its certificate's fingerprint
    // is listed under "QBTCPServerAuthorizedIDs". What the peer announces as its
    // authorization ID plays no part.
    static bool isAuthorized(const QBTCPConnection* connection, QBUserDefaults* defaults);
    static void authorize(const QString& fingerprint, QBUserDefaults* defaults);
    static void removeAuthorization(const QString& fingerprint, QBUserDefaults* defaults);
    void checkAuthorizationOfConnection(QBTCPConnection* connection, QBUserDefaults* defaults,
                                        const std::function<void()>& acceptBlock,
                                        const std::function<void()>& cancelBlock) const;

private:
    bool listen();
    void acceptWithLoadedIdentity(qintptr handle);
    void acceptConnection(qintptr handle);

    bool running_ = false;
    quint64 port_ = 0;
    QBTCPConnection::Class connectionClass_ = QBTCPConnection::classOf<QBTCPConnection>();
    QBTCPConnectionOptions options_;
    QBTCPConnectionDelegate* delegate_ = nullptr;
    std::unique_ptr<QTcpServer> serverSocket4_, serverSocket6_;
    std::unique_ptr<QBNetServiceDiscovery> discovery_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<QBTCPConnection>> connections_;
    bool loadingIdentity_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
