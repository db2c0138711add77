#pragma once

#include "sync/peer/QBNetServiceDiscovery.h"
#include "sync/peer/QBTCPConnection.h"
#include "sync/peer/QBTCPServer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QBTCPClient;
class QBUserDefaults;

// What a client tells its owner, on the main thread.
class QBTCPClientDelegate {
public:
    virtual ~QBTCPClientDelegate() = default;
    virtual void clientDidCreateConnection(QBTCPClient* client, const std::shared_ptr<QBTCPConnection>& connection,
                                           const QBNetService& service) = 0;
    virtual void clientWillTryToResolveNetService(QBTCPClient* client, const QBNetService& service)
    {
        (void)client;
        (void)service;
    }
    virtual void clientDidFailToResolveNetService(QBTCPClient* client, const QBNetService& service)
    {
        (void)client;
        (void)service;
    }
};

// Browses for the services of one type (without this copy's own), resolves a chosen
// one within 3 s and opens a connection to it; owns the local server.
class QBTCPClient {
public:
    static inline const QString CreatedConnectionsCountKey = QStringLiteral("QBTCPClientCreatedConnectionsCount");
    static constexpr int ResolveTimeoutMs = 3000;

    // Changes of netServices: inserted or removed at index.
    struct ServicesListener {
        std::function<void(int index)> didInsert;
        std::function<void(int index)> didRemove;
        std::function<void()> didReset;
    };

    // The discoveries of the browser and the server (default: QBNetServiceDiscovery::makeDefault).
    using DiscoveryFactory = std::function<std::unique_ptr<QBNetServiceDiscovery>()>;
    explicit QBTCPClient(QBUserDefaults* defaults, DiscoveryFactory discoveryFactory = {});
    ~QBTCPClient();
    QBTCPClient(const QBTCPClient&) = delete;
    QBTCPClient& operator=(const QBTCPClient&) = delete;

    void setConnectionClass(QBTCPConnection::Class connectionClass);
    // The protection of every connection made or accepted (the peer identity).
    void setConnectionOptions(const QBTCPConnectionOptions& options);
    const QBTCPConnectionOptions& connectionOptions() const { return options_; }
    void setDelegate(QBTCPClientDelegate* delegate, QBTCPConnectionDelegate* connectionDelegate);

    QString protocol() const { return protocol_; }
    void setProtocol(const QString& protocol);
    const QList<QBNetService>& netServices() const { return netServices_; }
    void setServicesListener(ServicesListener listener) { listener_ = std::move(listener); }

    void createConnection(const QBNetService& service);
    // The fallback without discovery: a peer typed as host and port.
    void connectToHost(const QString& host, quint16 port);

    void startServerWithName(const QString& name);
    void stopServer();
    QBTCPServer* server() const { return server_.get(); }

private:
    void didFindService(const QBNetService& service);
    void didRemoveService(const QBNetService& service);
    void makeConnection(const QString& host, quint16 port, const QBNetService& service);

    QBUserDefaults* defaults_;
    DiscoveryFactory discoveryFactory_;
    QBTCPConnection::Class connectionClass_ = QBTCPConnection::classOf<QBTCPConnection>();
    QBTCPConnectionOptions options_;
    QString protocol_;
    QList<QBNetService> netServices_;
    ServicesListener listener_;
    std::unique_ptr<QBTCPServer> server_;
    QBTCPClientDelegate* delegate_ = nullptr;
    QBTCPConnectionDelegate* connectionDelegate_ = nullptr;
    std::unique_ptr<QBNetServiceDiscovery> browser_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
