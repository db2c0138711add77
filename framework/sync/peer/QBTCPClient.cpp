/*
 * Browses for services of one protocol, turns a chosen service or a typed host into a connection,
 * and runs the local server. Connection class, options and delegates are kept here and also passed
 * to a running server, so they may be set before or after it starts. Found services enter
 * netServices_ first and are then told to the listener. Callbacks that use the client hold a weak
 * pointer to alive_, so one that arrives after its destruction does nothing.
 */
#include "sync/peer/QBTCPClient.h"

#include "platform/QBUserDefaults.h"
#include "sync/http/QBNetworkLogging.h"

// browser_ is made by discoveryFactory_, which works because discoveryFactory_ is declared before
// it and so initialized earlier.
QBTCPClient::QBTCPClient(QBUserDefaults* defaults, DiscoveryFactory discoveryFactory)
    : defaults_(defaults),
      discoveryFactory_(discoveryFactory ? std::move(discoveryFactory) : DiscoveryFactory(&QBNetServiceDiscovery::makeDefault)),
      browser_(discoveryFactory_())
{
}

QBTCPClient::~QBTCPClient()
{
    *alive_ = false;
    browser_->stopBrowsing();
    stopServer();
}

void QBTCPClient::setConnectionClass(QBTCPConnection::Class connectionClass)
{
    connectionClass_ = std::move(connectionClass);
    if (server_)
        server_->setConnectionClass(connectionClass_);
}

void QBTCPClient::setConnectionOptions(const QBTCPConnectionOptions& options)
{
    options_ = options;
    if (server_)
        server_->setConnectionOptions(options_);
}

void QBTCPClient::setDelegate(QBTCPClientDelegate* delegate, QBTCPConnectionDelegate* connectionDelegate)
{
    delegate_ = delegate;
    connectionDelegate_ = connectionDelegate;
    if (server_)
        server_->setDelegate(connectionDelegate);
}

// The same protocol again changes nothing, and an empty one just stops the browsing.
void QBTCPClient::setProtocol(const QString& protocol)
{
    if (protocol == protocol_)
        return;
    if (!protocol_.isEmpty())
        browser_->stopBrowsing();
    protocol_ = protocol;
    if (protocol_.isEmpty())
        return;
    std::weak_ptr<bool> alive = alive_;
    QBNetServiceDiscovery::BrowseCallbacks callbacks;
    callbacks.willSearch = [this, alive] {
        if (!alive.lock())
            return;
        // The start of a search drops what a former search found, before the first new service is
        // reported.
        netServices_.clear();
        if (listener_.didReset)
            listener_.didReset();
    };
    callbacks.didNotSearch = [](int code) { qCWarning(lcQBNetwork) << "NSNetServiceBrowser search error :" << code; };
    callbacks.didFind = [this, alive](const QBNetService& service) {
        if (alive.lock())
            didFindService(service);
    };
    callbacks.didRemove = [this, alive](const QBNetService& service) {
        if (alive.lock())
            didRemoveService(service);
    };
    // Protocol "zdb" browses for "_zdb._tcp".
    browser_->browse(QStringLiteral("_%1._tcp").arg(protocol_), std::move(callbacks));
}

void QBTCPClient::didFindService(const QBNetService& service)
{
    if (server_ && service.name == server_->name())
        return; // this copy never lists itself
    // Services are told apart by name alone, so a name reported twice keeps one row.
    for (const QBNetService& listed : netServices_)
        if (listed.name == service.name)
            return;
    netServices_.append(service);
    // The service is already in the list, so its index is the last one: the third service is told
    // as 2.
    if (listener_.didInsert)
        listener_.didInsert(int(netServices_.size()) - 1);
}

void QBTCPClient::didRemoveService(const QBNetService& service)
{
    for (int index = 0; index < netServices_.size(); ++index)
        if (netServices_[index].name == service.name) {
            netServices_.removeAt(index);
            if (listener_.didRemove)
                listener_.didRemove(index);
            return;
        }
}

// Connects at once when the service has an address. Otherwise it resolves the service first and
// calls itself with the result.
void QBTCPClient::createConnection(const QBNetService& service)
{
    if (!service.addresses.isEmpty()) {
        makeConnection(service.addresses.first().toString(), service.port, service);
        return;
    }
    if (delegate_)
        delegate_->clientWillTryToResolveNetService(this, service);
    std::weak_ptr<bool> alive = alive_;
    browser_->resolve(service, ResolveTimeoutMs, [this, alive](bool resolved, const QBNetService& result) {
        if (!alive.lock())
            return;
        // A result without an address counts as a failure; passed on to createConnection it would
        // only start another resolve.
        if (resolved && !result.addresses.isEmpty())
            createConnection(result);
        else if (delegate_)
            delegate_->clientDidFailToResolveNetService(this, result);
    });
}

void QBTCPClient::connectToHost(const QString& host, quint16 port)
{
    QBNetService service;
    // No discovery stands behind this service; its name is made up, such as "office:5000", so that
    // the delegate has something to show.
    service.name = QStringLiteral("%1:%2").arg(host).arg(port);
    service.hostName = host;
    service.port = port;
    makeConnection(host, port, service);
}

void QBTCPClient::makeConnection(const QString& host, quint16 port, const QBNetService& service)
{
    defaults_->setInteger(defaults_->integerForKey(CreatedConnectionsCountKey) + 1, CreatedConnectionsCountKey);
    // This client keeps no reference to the connection: the delegate has to hold on to it.
    std::shared_ptr<QBTCPConnection> connection = connectionClass_();
    connection->initWithRemoteHostName(host, port, connectionDelegate_, options_);
    if (delegate_)
        delegate_->clientDidCreateConnection(this, connection, service);
}

void QBTCPClient::startServerWithName(const QString& name)
{
    // The protocol has to be set before this call, since the server is announced under it. Class,
    // options and delegate are in place before start, so the first accepted connection already has
    // them.
    server_ = std::make_unique<QBTCPServer>(0, discoveryFactory_());
    server_->setConnectionClass(connectionClass_);
    server_->setConnectionOptions(options_);
    server_->setDelegate(connectionDelegate_);
    if (server_->start())
        server_->enableBonjour(name, protocol_);
}

void QBTCPClient::stopServer()
{
    if (!server_)
        return;
    server_->stop();
    server_.reset();
}
