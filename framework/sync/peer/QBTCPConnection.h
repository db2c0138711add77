#pragma once

#include "sync/peer/QBPeerIdentity.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

class QAbstractSocket;
class QObject;
class QThread;
class QBTCPConnection;
class QBTCPServer;

// What a connection tells its owner; called on the main thread only. Every
// method is optional. Held weakly: reports still on their way when the delegate
// is destroyed are dropped.
class QBTCPConnectionDelegate {
public:
    virtual ~QBTCPConnectionDelegate() = default;
    std::weak_ptr<const void> delegateLifetime() const { return lifetime_; }

    virtual void connectionDidOpen(QBTCPConnection* connection) { (void)connection; }
    virtual void connectionDidClose(QBTCPConnection* connection) { (void)connection; }
    virtual void connectionDidReachProgress(QBTCPConnection* connection, float progress)
    {
        (void)connection;
        (void)progress;
    }

private:
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
};

// How a connection protects itself. Without an identity it is plain TCP (the HTTP
// connection, tests of the framing); with one it is mutual TLS 1.3 in which each
// side presents its certificate, and the peer is known by its fingerprint.
struct QBTCPConnectionOptions {
    using IdentityProvider = std::function<std::shared_ptr<const QBPeerIdentity>()>;
    std::shared_ptr<const QBPeerIdentity> identity;
    // Where the identity comes from when it is not loaded yet (reading it may ask the
    // user for the keychain): called on the main thread once a peer is accepted. A
    // connection with a provider but no identity fails instead of going out plain.
    IdentityProvider identityProvider;
    // A blocking read or write that makes no progress for this long fails.
    int stallTimeoutMs = 60000;
    // Connecting plus the TLS handshake of an outgoing connection.
    int handshakeTimeoutMs = 120000;
    // The TLS handshake of an accepted socket: a socket that stays silent must not
    // hold one of the server's few places for long.
    int acceptedHandshakeTimeoutMs = 5000;
    // How long an accepted peer that has not paired has to start pairing before the
    // conversation is ended (the owner's bound; the users' code check gets longer).
    int pairingRequestTimeoutMs = 5000;
};

// One TCP connection with a thread of its own: its socket lives there, reads and
// writes block there, and work asked of it from other threads runs there in the
// order asked. Owned through std::shared_ptr (make one with create()); reports to
// the delegate are posted to the main thread and skipped once the connection is gone.
class QBTCPConnection : public std::enable_shared_from_this<QBTCPConnection> {
public:
    // Makes a connection of the subclass; used by servers and clients to make the
    // owner's kind of connection.
    using Class = std::function<std::shared_ptr<QBTCPConnection>()>;
    template <class T>
    static Class classOf()
    {
        return [] { return std::shared_ptr<QBTCPConnection>(std::make_shared<T>()); };
    }

    QBTCPConnection();
    virtual ~QBTCPConnection();
    QBTCPConnection(const QBTCPConnection&) = delete;
    QBTCPConnection& operator=(const QBTCPConnection&) = delete;

    // Starting (each once, right after construction): the thread starts at once.
    void initWithSocketHandle(qintptr handle, QBTCPServer* server, QBTCPConnectionDelegate* delegate,
                              const QBTCPConnectionOptions& options = {});
    void initWithRemoteHostName(const QString& host, quint16 port, QBTCPConnectionDelegate* delegate,
                                const QBTCPConnectionOptions& options = {});
    // A socket address as its raw bytes (sockaddr_in or sockaddr_in6).
    void initWithRemoteAddress(const QByteArray& socketAddress, QBTCPConnectionDelegate* delegate,
                               const QBTCPConnectionOptions& options = {});

    bool isValid() const { return valid_.load(); }
    bool isOpened() const { return opened_.load(); }
    bool hasFailed() const { return hasFailed_.load(); }
    QBTCPServer* server() const;
    // The delegate while it lives; nullptr otherwise.
    QBTCPConnectionDelegate* delegate() const;
    void setDelegate(QBTCPConnectionDelegate* delegate);
    QThread* thread() const { return thread_.get(); }

    // What the peer said it is; sent, never trusted.
    QString authorizationID() const;
    void setAuthorizationID(const QString& identifier);
    // The SHA-256 fingerprint (lower-case hex) of the certificate the peer proved it
    // holds during the TLS handshake; empty on plain connections and before the open.
    QString peerFingerprint() const;

    // A label the owner attaches (main thread only).
    QVariant context() const { return context_; }
    void setContext(const QVariant& context) { context_ = context; }

    quint64 bytesToProcess() const { return bytesToProcess_.load(); }
    void setBytesToProcess(quint64 count) { bytesToProcess_.store(count); }
    quint64 bytesProcessed() const { return bytesProcessed_.load(); }
    // Posts one progress report per change while the connection is valid.
    void setBytesProcessed(quint64 count);

    // Ends the connection; once, from any thread.
    void invalidate();
    // Leaves the server's list, so that stopping the server no longer ends it.
    void detachFromServer();

    // Numeric addresses and ports; empty / the not-found value before the socket exists.
    QString localAddress() const;
    QString remoteAddress() const;
    qint64 localPort() const;
    qint64 remotePort() const;
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();
    // The numeric address of the peer of a connected native socket; empty when it has none.
    static QString peerAddressOf(qintptr handle);
    const QBTCPConnectionOptions& options() const { return options_; }

    // Runs action on the connection's thread after the work asked before it; never
    // when the thread has ended or ends first.
    void performOnThread(std::function<void()> action);

protected:
    // The name of the connection's thread.
    virtual const char* className() const { return "QBTCPConnection"; }
    // Called on the connection's thread while bytes are available.
    virtual void receiveData() {}

    // Blocking helpers, on the connection's thread. Each failure invalidates.
    bool readIntoData(QByteArray& data);
    bool readIntoFile(const QString& path, quint64 length);
    bool writeData(const QByteArray& data);
    // Sends exactly length bytes of the file; a file that ends early fails.
    bool writeFile(const QString& path, quint64 length);
    // The same without counting progress (frame headers).
    bool readExactly(char* data, qint64 length);
    bool writeExactly(const char* data, qint64 length);
    // Waits until every written byte has left (the end of a message).
    bool flush();
    // Decrypts bytes a TLS socket holds undecrypted; true when some are now readable.
    bool decryptReceivedBytes();
    bool bytesAvailable() const;
    // Blocks until at least one byte came; up to maximum bytes, or -1 when the
    // stream ended or failed.
    qint64 readSome(char* data, qint64 maximum);

    // Posts work to the main thread for as long as this connection lives.
    void postToMain(std::function<void(QBTCPConnection&)> action);

private:
    enum class Origin { Accepted, HostName };
    void start(QBTCPServer* server, QBTCPConnectionDelegate* delegate, const QBTCPConnectionOptions& options);
    void run();
    bool connectSocket();
    bool encryptSocket();
    void readAvailable();
    void finishOnThread();
    bool waitForProgress(bool reading);

    std::atomic<bool> valid_{true};
    std::atomic<bool> opened_{false};
    std::atomic<bool> hasFailed_{false};
    std::atomic<bool> started_{false};
    mutable std::mutex mutex_; // valid_'s transitions, server_, identities, addresses
    QBTCPServer* server_ = nullptr;
    QBTCPConnectionDelegate* delegate_ = nullptr;
    std::weak_ptr<const void> delegateLifetime_;
    QString authorizationID_;
    QString peerFingerprint_;
    QString localAddress_, remoteAddress_;
    qint64 localPort_ = NotFound, remotePort_ = NotFound;
    QVariant context_;
    std::atomic<quint64> bytesToProcess_{0};
    std::atomic<quint64> bytesProcessed_{0};

    QBTCPConnectionOptions options_;
    Origin origin_ = Origin::HostName;
    qintptr handle_ = -1;
    QString host_;
    quint16 port_ = 0;

    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> threadContext_; // lives on thread_, receives the work
    QAbstractSocket* socket_ = nullptr;      // made and used on thread_ only
    bool reading_ = false;
};
