#include "sync/peer/QBTCPServer.h"

#include "platform/QBDeferredCalls.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBNetworkLogging.h"

#include <QHostInfo>
#include <QTcpServer>

#include <algorithm>

#include <unistd.h>

namespace {

// Hands accepted sockets to the server instead of queueing them.
class QBListeningSocket final : public QTcpServer {
public:
    explicit QBListeningSocket(std::function<void(qintptr)> accept) : accept_(std::move(accept)) {}

protected:
    void incomingConnection(qintptr handle) override { accept_(handle); }

private:
    std::function<void(qintptr)> accept_;
};

} // namespace

QBTCPServer::QBTCPServer(quint64 port, std::unique_ptr<QBNetServiceDiscovery> discovery)
    : port_(port), discovery_(discovery ? std::move(discovery) : QBNetServiceDiscovery::makeDefault())
{
}

QBTCPServer::~QBTCPServer()
{
    *alive_ = false;
    // The delegate goes with the server's owner: reports still on their way find none.
    setDelegate(nullptr);
    stop();
}

bool QBTCPServer::start()
{
    if (running_)
        return true;
    running_ = listen();
    if (!running_)
        stop();
    return running_;
}

bool QBTCPServer::listen()
{
    auto accept = [this](qintptr handle) { handleNewConnectionWithSocket(handle); };
    serverSocket4_ = std::make_unique<QBListeningSocket>(accept);
    serverSocket6_ = std::make_unique<QBListeningSocket>(accept);
    if (!serverSocket4_->listen(QHostAddress::AnyIPv4, quint16(port_))) {
        qCWarning(lcQBNetwork) << "Error setting IPV4 server socket address" << serverSocket4_->errorString();
        return false;
    }
    port_ = serverSocket4_->serverPort();
    // AnyIPv6 binds IPv6 only, so the IPv4 socket keeps its port.
    if (!serverSocket6_->listen(QHostAddress::AnyIPv6, quint16(port_))) {
        qCWarning(lcQBNetwork) << "Error setting IPV6 server socket address" << serverSocket6_->errorString();
        // A machine without IPv6 still serves its IPv4 peers.
        const bool noIPv6 = serverSocket6_->serverError() == QAbstractSocket::UnsupportedSocketOperationError;
        serverSocket6_.reset();
        return noIPv6;
    }
    return true;
}

void QBTCPServer::stop()
{
    serverSocket4_.reset();
    serverSocket6_.reset();
    if (!running_)
        return;
    running_ = false;
    disableBonjour();
    for (const std::shared_ptr<QBTCPConnection>& connection : connections())
        connection->invalidate();
}

void QBTCPServer::setDelegate(QBTCPConnectionDelegate* delegate)
{
    if (delegate == delegate_)
        return;
    delegate_ = delegate;
    // On a snapshot: a connection takes its own lock before the server's.
    for (const std::shared_ptr<QBTCPConnection>& connection : connections())
        connection->setDelegate(delegate);
}

QString QBTCPServer::serviceName(const QString& name, const QString& host)
{
    QString service = name.isEmpty() ? host : QStringLiteral("%1 (%2)").arg(name, host);
    if (service.size() > MaximumNameLength)
        service = service.left(MaximumNameLength) + QChar(0x2026);
    return service;
}

bool QBTCPServer::enableBonjour(const QString& name, const QString& protocol)
{
    if (!running_)
        return false;
    const QString service = serviceName(name, QHostInfo::localHostName());
    if (!discovery_->publish(service, QStringLiteral("_%1._tcp").arg(protocol), quint16(port_))) {
        disableBonjour();
        return false;
    }
    return true;
}

void QBTCPServer::disableBonjour()
{
    discovery_->withdraw();
}

QString QBTCPServer::name() const
{
    return discovery_->publishedName();
}

void QBTCPServer::handleNewConnectionWithSocket(qintptr handle)
{
    if (!options_.identity && options_.identityProvider) {
        // Reading the identity may run a local event loop (the keychain's prompt), in
        // which the owner may stop this server: never inside the listening socket's call.
        std::weak_ptr<bool> alive = alive_;
        qbDispatchMain([this, alive, handle] {
            if (!alive.lock() || !running_)
                ::close(int(handle));
            else
                acceptWithLoadedIdentity(handle);
        });
        return;
    }
    acceptConnection(handle);
}

void QBTCPServer::acceptWithLoadedIdentity(qintptr handle)
{
    // One question to the keychain at a time: a peer knocking meanwhile tries again.
    if (!options_.identity && !loadingIdentity_) {
        loadingIdentity_ = true;
        std::weak_ptr<bool> alive = alive_;
        // A copy: the owner may set new options, this provider among them, while it runs.
        const QBTCPConnectionOptions::IdentityProvider provider = options_.identityProvider;
        std::shared_ptr<const QBPeerIdentity> identity = provider();
        if (!alive.lock() || !running_) {
            ::close(int(handle));
            return;
        }
        loadingIdentity_ = false;
        if (identity && !options_.identity)
            options_.identity = std::move(identity);
    }
    if (!options_.identity) {
        qCWarning(lcQBNetwork) << "Peer connection refused: no identity to answer with";
        ::close(int(handle));
        return;
    }
    acceptConnection(handle);
}

void QBTCPServer::acceptConnection(qintptr handle)
{
    // On a snapshot: a connection takes its own lock before the server's. Accepting
    // runs on the server's loop only, so nothing is added meanwhile.
    const std::vector<std::shared_ptr<QBTCPConnection>> listed = connections();
    if (listed.size() >= size_t(MaximumConnections)) {
        qCWarning(lcQBNetwork) << "Peer connection refused: already" << MaximumConnections << "connections";
        ::close(int(handle));
        return;
    }
    // One TLS handshake at a time per address: one machine cannot take every place.
    const QString address = options_.identity ? QBTCPConnection::peerAddressOf(handle) : QString();
    const auto isPendingFromAddress = [&address](const std::shared_ptr<QBTCPConnection>& connection) {
        return !connection->isOpened() && connection->isValid() && connection->remoteAddress() == address;
    };
    const bool pending = !address.isEmpty() && std::any_of(listed.begin(), listed.end(), isPendingFromAddress);
    if (pending) {
        qCWarning(lcQBNetwork) << "Peer connection refused: a handshake from the same address is pending";
        ::close(int(handle));
        return;
    }
    std::shared_ptr<QBTCPConnection> connection = connectionClass_();
    addConnection(connection);
    connection->initWithSocketHandle(handle, this, delegate_, options_);
}

std::vector<std::shared_ptr<QBTCPConnection>> QBTCPServer::connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void QBTCPServer::addConnection(std::shared_ptr<QBTCPConnection> connection)
{
    std::lock_guard lock(mutex_);
    connections_.push_back(std::move(connection));
}

void QBTCPServer::removeConnection(QBTCPConnection* connection)
{
    std::shared_ptr<QBTCPConnection> removed;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(connections_.begin(), connections_.end(),
                               [connection](const auto& listed) { return listed.get() == connection; });
        if (it == connections_.end())
            return;
        removed = std::move(*it);
        connections_.erase(it);
    }
    // The caller is inside the connection: the list's reference goes on the main loop.
    qbDispatchMain([removed = std::move(removed)] {});
}

bool QBTCPServer::isAuthorized(const QBTCPConnection* connection, QBUserDefaults* defaults)
{
    const QString fingerprint = connection->peerFingerprint();
    return !fingerprint.isEmpty() && defaults->stringArrayForKey(AuthorizedIDsKey).contains(fingerprint);
}

void QBTCPServer::authorize(const QString& fingerprint, QBUserDefaults* defaults)
{
    QStringList identifiers = defaults->stringArrayForKey(AuthorizedIDsKey);
    if (fingerprint.isEmpty() || identifiers.contains(fingerprint))
        return;
    identifiers.append(fingerprint);
    defaults->setObject(identifiers, AuthorizedIDsKey);
    defaults->synchronize();
}

void QBTCPServer::removeAuthorization(const QString& fingerprint, QBUserDefaults* defaults)
{
    QStringList identifiers = defaults->stringArrayForKey(AuthorizedIDsKey);
    if (identifiers.removeAll(fingerprint) == 0)
        return;
    defaults->setObject(identifiers, AuthorizedIDsKey);
    defaults->synchronize();
}

void QBTCPServer::checkAuthorizationOfConnection(QBTCPConnection* connection, QBUserDefaults* defaults,
                                                 const std::function<void()>& acceptBlock,
                                                 const std::function<void()>& cancelBlock) const
{
    if (isAuthorized(connection, defaults))
        acceptBlock();
    else
        cancelBlock();
}
