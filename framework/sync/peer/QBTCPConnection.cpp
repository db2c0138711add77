/*
 * Runs one peer connection over blocking socket calls on a thread of its own. An init call stores
 * the origin and start() launches run(), which connects, encrypts, announces the open and then
 * serves incoming bytes from an event loop until the connection is invalid. The read and write
 * helpers belong to that thread; other threads reach it through performOnThread(), and the
 * delegate hears back through postToMain(). State shared between threads is atomic or guarded by
 * mutex_. A transfer broken off midway leaves no usable boundary in the stream, so the helpers
 * answer failure by calling invalidate(), which is final.
 */
#include "sync/peer/QBTCPConnection.h"

#include "platform/QBDeferredCalls.h"
#include "sync/http/QBNetworkLogging.h"
#include "sync/peer/QBTCPServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// The largest piece given to the socket in one write, and the buffer size for files: a 40000-byte
// file goes as 16384, 16384 and 7232 bytes.
constexpr qint64 ChunkSize = 16384;
// How long one blocking wait lasts before the connection looks at its validity again.
constexpr int WaitSliceMs = 100;
// Bytes left in the socket's buffer before a write waits for them to leave.
constexpr qint64 WriteBacklog = 4 * ChunkSize;

} // namespace

QBTCPConnection::QBTCPConnection() = default;

// Waits for the thread because run() uses this object's members until its last line. When the
// connection first becomes invalid here, its weak pointer has already expired, so the delegate
// gets no connectionDidClose.
QBTCPConnection::~QBTCPConnection()
{
    invalidate();
    if (thread_) {
        // A thread waiting for itself would never return, so the last reference has to be dropped
        // elsewhere.
        Q_ASSERT_X(QThread::currentThread() != thread_.get(), "QBTCPConnection",
                   "a connection must not be released on its own thread");
        thread_->wait();
    }
}

// Returns before any handshake; the outcome comes later as connectionDidOpen or
// connectionDidClose. The descriptor is handed to the socket only in connectSocket(), on the
// connection's thread.
void QBTCPConnection::initWithSocketHandle(qintptr handle, QBTCPServer* server, QBTCPConnectionDelegate* delegate,
                                           const QBTCPConnectionOptions& options)
{
    origin_ = Origin::Accepted;
    handle_ = handle;
    {
        // Known before the handshake, so that the server can tell pending peers apart.
        std::lock_guard lock(mutex_);
        remoteAddress_ = peerAddressOf(handle);
    }
    start(server, delegate, options);
}

void QBTCPConnection::initWithRemoteHostName(const QString& host, quint16 port, QBTCPConnectionDelegate* delegate,
                                             const QBTCPConnectionOptions& options)
{
    origin_ = Origin::HostName;
    host_ = host;
    port_ = port;
    start(nullptr, delegate, options);
}

// Turns a raw sockaddr into host text and port. A buffer too short for a sockaddr, or one of a
// family QHostAddress does not know, gives an empty host, which connectSocket() refuses, so the
// caller learns of it as a failed connection.
void QBTCPConnection::initWithRemoteAddress(const QByteArray& socketAddress, QBTCPConnectionDelegate* delegate,
                                            const QBTCPConnectionOptions& options)
{
    QHostAddress address;
    quint16 port = 0;
    if (socketAddress.size() >= qsizetype(sizeof(sockaddr))) {
        sockaddr_storage storage{};
        // Copied into zeroed storage that fits every address family: the source bytes need no
        // alignment, and longer input is cut at the size of the storage.
        std::memcpy(&storage, socketAddress.constData(), std::min<size_t>(socketAddress.size(), sizeof storage));
        address.setAddress(reinterpret_cast<const sockaddr*>(&storage));
        // The port is in network byte order and sits in a family-specific structure; ntohs turns
        // the bytes 0x1F 0x90 into 8080.
        port = storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port)
                                             : ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    }
    initWithRemoteHostName(address.isNull() ? QString() : address.toString(), port, delegate, options);
}

// Everything run() reads without a lock, such as the options and the origin, has to be set before
// the thread starts. A connection is started once and cannot be reused.
void QBTCPConnection::start(QBTCPServer* server, QBTCPConnectionDelegate* delegate,
                            const QBTCPConnectionOptions& options)
{
    Q_ASSERT(!started_.exchange(true));
    server_ = server;
    setDelegate(delegate);
    options_ = options;
    thread_.reset(QThread::create([this] { run(); }));
    threadContext_ = std::make_unique<QObject>();
    // The context object lives on the new thread, so calls queued to it and signals connected
    // through it run there.
    threadContext_->moveToThread(thread_.get());
    thread_->start();
}

QBTCPServer* QBTCPConnection::server() const
{
    std::lock_guard lock(mutex_);
    return server_;
}

// Gives null once the delegate's lifetime token has expired, so a delegate destroyed without being
// unset is not called. The token is only tested, not held.
QBTCPConnectionDelegate* QBTCPConnection::delegate() const
{
    std::lock_guard lock(mutex_);
    return delegateLifetime_.expired() ? nullptr : delegate_;
}

// Pointer and token change under one lock, so delegate() cannot pair a new pointer with an old
// token.
void QBTCPConnection::setDelegate(QBTCPConnectionDelegate* delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    delegateLifetime_ = delegate ? delegate->delegateLifetime() : std::weak_ptr<const void>();
}

QString QBTCPConnection::authorizationID() const
{
    std::lock_guard lock(mutex_);
    return authorizationID_;
}

void QBTCPConnection::setAuthorizationID(const QString& identifier)
{
    std::lock_guard lock(mutex_);
    authorizationID_ = identifier;
}

QString QBTCPConnection::peerFingerprint() const
{
    std::lock_guard lock(mutex_);
    return peerFingerprint_;
}

QString QBTCPConnection::localAddress() const
{
    std::lock_guard lock(mutex_);
    return localAddress_;
}

// For an accepted peer this is filled in by the init call, for the others once the connection is
// encrypted.
QString QBTCPConnection::remoteAddress() const
{
    std::lock_guard lock(mutex_);
    return remoteAddress_;
}

qint64 QBTCPConnection::localPort() const
{
    std::lock_guard lock(mutex_);
    return localPort_;
}

// Asks the system about the bare descriptor, so no socket object is needed. Empty when the
// descriptor has no peer, for example because it already left.
QString QBTCPConnection::peerAddressOf(qintptr handle)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(int(handle), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return {};
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&storage));
    return address.isNull() ? QString() : address.toString();
}

qint64 QBTCPConnection::remotePort() const
{
    std::lock_guard lock(mutex_);
    return remotePort_;
}

// Stores the running total and reports it as a fraction: 16384 of 65536 gives 0.25, and an unknown
// total of 0 gives 0. After invalidation the count is still stored but no longer reported.
void QBTCPConnection::setBytesProcessed(quint64 count)
{
    bytesProcessed_.store(count);
    if (!isValid())
        return;
    const quint64 total = bytesToProcess_.load();
    const float progress = total == 0 ? 0.0f : float(double(count) / double(total));
    postToMain([progress](QBTCPConnection& connection) {
        if (QBTCPConnectionDelegate* delegate = connection.delegate())
            delegate->connectionDidReachProgress(&connection, progress);
    });
}

// Holds the connection weakly while the action is queued, so a pending notice neither prolongs its
// life nor runs on a destroyed object. This requires the connection to be owned by a shared_ptr;
// otherwise nothing is delivered.
void QBTCPConnection::postToMain(std::function<void(QBTCPConnection&)> action)
{
    std::weak_ptr<QBTCPConnection> weak = weak_from_this();
    qbDispatchMain([weak, action = std::move(action)] {
        if (std::shared_ptr<QBTCPConnection> connection = weak.lock())
            action(*connection);
    });
}

// Work asked for on an invalid connection is dropped silently, and validity is tested again when
// its turn comes.
void QBTCPConnection::performOnThread(std::function<void()> action)
{
    if (!threadContext_ || !isValid())
        return;
    // Queued even when called from the connection's own thread: the action runs from the event
    // loop in run(), so it does not cut into a blocking read or write, and work asked for during
    // the handshake waits until the open.
    QMetaObject::invokeMethod(
        threadContext_.get(),
        [this, action = std::move(action)] {
            if (isValid())
                action();
        },
        Qt::QueuedConnection);
}

// May be called from several threads and more than once: the exchange lets one caller through, so
// connectionDidClose is posted at most once. It also follows a connection that never opened.
void QBTCPConnection::invalidate()
{
    QBTCPServer* server = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!valid_.exchange(false))
            return;
        // Ends the event loop in run(). A blocking wait does not notice this; it sees the cleared
        // valid_ flag after its current slice.
        if (thread_)
            thread_->quit();
        // Taking the pointer out leaves null behind, so this and detachFromServer() cannot both
        // remove the connection from the server.
        server = std::exchange(server_, nullptr);
        postToMain([](QBTCPConnection& connection) {
            if (QBTCPConnectionDelegate* delegate = connection.delegate())
                delegate->connectionDidClose(&connection);
        });
        // Under the connection's lock, so that a server being stopped waits for it.
        if (server)
            server->removeConnection(this);
    }
}

// Leaves the server but stays valid, so the conversation can go on without it.
void QBTCPConnection::detachFromServer()
{
    std::lock_guard lock(mutex_);
    if (QBTCPServer* server = std::exchange(server_, nullptr))
        server->removeConnection(this);
}

// The connection's thread.

void QBTCPConnection::run()
{
    thread_->setObjectName(QString::fromLatin1(className()));
    auto* socket = new QSslSocket;
    socket_ = socket;
    const bool ready = connectSocket() && encryptSocket();
    if (!ready) {
        // Set before invalidate(), so that a delegate told of the close can already tell a failed
        // attempt from an ended conversation.
        hasFailed_.store(true);
        invalidate();
    } else {
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        {
            std::lock_guard lock(mutex_);
            localAddress_ = socket_->localAddress().toString();
            remoteAddress_ = socket_->peerAddress().toString();
            localPort_ = socket_->localPort();
            remotePort_ = socket_->peerPort();
        }
        QObject::connect(socket_, &QAbstractSocket::readyRead, threadContext_.get(), [this] { readAvailable(); });
        QObject::connect(socket_, &QAbstractSocket::disconnected, threadContext_.get(), [this] {
            // During a read, or with bytes still unread, closing here would lose the peer's last
            // data; readAvailable() closes after draining them.
            if (!reading_ && socket_->bytesAvailable() == 0)
                invalidate();
        });
        // Set before the open is posted and before the first read, because readAvailable() does
        // nothing until then.
        opened_.store(true);
        postToMain([](QBTCPConnection& connection) {
            if (QBTCPConnectionDelegate* delegate = connection.delegate())
                delegate->connectionDidOpen(&connection);
        });
        readAvailable(); // bytes that came before the open
        if (isValid()) {
            QEventLoop loop;
            loop.exec();
        }
    }
    finishOnThread();
}

bool QBTCPConnection::connectSocket()
{
    // An accepted descriptor is already connected, so the socket just takes it over.
    if (origin_ == Origin::Accepted)
        return socket_->setSocketDescriptor(handle_);
    if (host_.isEmpty() || port_ == 0)
        return false;
    socket_->connectToHost(host_, port_);
    QElapsedTimer timer;
    timer.start();
    while (isValid() && timer.elapsed() < options_.handshakeTimeoutMs) {
        if (socket_->waitForConnected(WaitSliceMs))
            return true;
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            return false;
    }
    return false;
}

bool QBTCPConnection::encryptSocket()
{
    // With neither an identity nor a provider the connection goes on unencrypted. A provider that
    // has not yielded an identity makes it fail instead.
    if (!options_.identity)
        return !options_.identityProvider;
    auto* socket = static_cast<QSslSocket*>(socket_);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    configuration.setLocalCertificate(options_.identity->certificate());
    configuration.setPrivateKey(options_.identity->privateKey());
    // Peers present self-signed certificates: the chain is not what is trusted, the
    // fingerprint is (checked by the owner), and TLS proves the peer holds its key.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    configuration.setCaCertificates({});
    socket->setSslConfiguration(configuration);
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError>& errors) {
        QList<QSslError> chainErrors;
        for (const QSslError& error : errors)
            if (error.error() == QSslError::SelfSignedCertificate || error.error() == QSslError::HostNameMismatch
                || error.error() == QSslError::CertificateUntrusted
                || error.error() == QSslError::UnableToGetLocalIssuerCertificate
                || error.error() == QSslError::UnableToVerifyFirstCertificate)
                chainErrors.append(error);
        socket->ignoreSslErrors(chainErrors);
    });
    if (origin_ == Origin::Accepted)
        socket->startServerEncryption();
    else
        socket->startClientEncryption();
    const int timeoutMs = origin_ == Origin::Accepted ? options_.acceptedHandshakeTimeoutMs : options_.handshakeTimeoutMs;
    QElapsedTimer timer;
    timer.start();
    while (isValid() && timer.elapsed() < timeoutMs) {
        if (socket->waitForEncrypted(WaitSliceMs))
            break;
        if (socket->state() == QAbstractSocket::UnconnectedState)
            return false;
    }
    // QueryPeer lets a handshake finish without a peer certificate. Such a peer has no fingerprint
    // to check, so it is turned away here.
    if (!socket->isEncrypted() || socket->peerCertificate().isNull()) {
        if (isValid() && timer.elapsed() >= timeoutMs)
            qCInfo(lcQBNetwork) << "Peer handshake not done within" << timeoutMs << "ms";
        return false;
    }
    std::lock_guard lock(mutex_);
    peerFingerprint_ = QBPeerIdentity::fingerprintOf(socket->peerCertificate());
    return true;
}

void QBTCPConnection::readAvailable()
{
    // The blocking waits inside receiveData() can emit readyRead again; without this guard a
    // nested call would start reading in the middle of a message.
    if (reading_ || !opened_.load())
        return;
    reading_ = true;
    // Each receiveData() call has to consume bytes or invalidate the connection, or this loop
    // would not end.
    while (isValid() && bytesAvailable())
        receiveData();
    reading_ = false;
    // Catches up on a disconnect that the signal handler passed over while reading_ was set.
    if (isValid() && socket_->state() != QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0)
        invalidate();
}

// The socket was created on this thread and is closed and deleted on it. An orderly close gets up
// to a second to send what is queued; abort() then drops the rest.
void QBTCPConnection::finishOnThread()
{
    if (socket_) {
        if (socket_->state() == QAbstractSocket::ConnectedState) {
            socket_->disconnectFromHost();
            if (socket_->state() != QAbstractSocket::UnconnectedState)
                socket_->waitForDisconnected(1000);
        }
        socket_->abort();
        delete socket_;
        socket_ = nullptr;
    }
    // Work asked after the end is dropped with the context's pending events.
    QCoreApplication::removePostedEvents(threadContext_.get());
}

bool QBTCPConnection::bytesAvailable() const
{
    return socket_ && socket_->bytesAvailable() > 0;
}

bool QBTCPConnection::decryptReceivedBytes()
{
    // Qt's TLS socket decrypts what it already received beyond one pass only from its
    // event loop, which a blocking read never reaches: waiting for the network would then
    // stall with the rest of a frame in hand. Its own flush slot decrypts it now.
    static const bool canFlush = QSslSocket::staticMetaObject.indexOfMethod("_q_flushReadBuffer()") >= 0;
    if (canFlush && qobject_cast<QSslSocket*>(socket_))
        QMetaObject::invokeMethod(socket_, "_q_flushReadBuffer", Qt::DirectConnection);
    return socket_->bytesAvailable() > 0;
}

// Waits for movement in one direction. The stall time starts anew with each call, so it limits
// silence and not the length of a transfer. True only means that looking again is worthwhile, so
// callers loop.
bool QBTCPConnection::waitForProgress(bool reading)
{
    QElapsedTimer timer;
    timer.start();
    while (isValid() && timer.elapsed() < options_.stallTimeoutMs) {
        if (reading && decryptReceivedBytes())
            return true;
        const bool moved = reading ? socket_->waitForReadyRead(WaitSliceMs) : socket_->waitForBytesWritten(WaitSliceMs);
        if (moved)
            return true;
        // Tested before the state, because a peer may send its last bytes and disconnect within
        // the same slice.
        if (reading && socket_->bytesAvailable() > 0)
            return true;
        if (!reading && socket_->bytesToWrite() == 0)
            return true;
        if (socket_->state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return false;
}

// Returns as soon as anything is there, so the count may be less than the maximum; -1 means
// invalid, stalled or disconnected with nothing left to read.
qint64 QBTCPConnection::readSome(char* data, qint64 maximum)
{
    while (isValid()) {
        if (socket_->bytesAvailable() > 0)
            return socket_->read(data, maximum);
        if (!waitForProgress(true))
            return socket_->bytesAvailable() > 0 ? socket_->read(data, maximum) : -1;
    }
    return -1;
}

// Collects partial reads: of 10 bytes wanted, 4 may come first and the other 6 then go to data +
// 4. Unlike readIntoData() it leaves the progress count alone.
bool QBTCPConnection::readExactly(char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 count = readSome(data + done, length - done);
        if (count <= 0) {
            invalidate();
            return false;
        }
        done += count;
    }
    return isValid() || length == 0;
}

// Fills the array to the size the caller gave it beforehand, and counts every piece towards the
// progress.
bool QBTCPConnection::readIntoData(QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 count = readSome(data.data() + done, data.size() - done);
        if (count <= 0) {
            invalidate();
            return false;
        }
        done += count;
        setBytesProcessed(bytesProcessed() + quint64(count));
    }
    if (!isValid()) {
        invalidate();
        return false;
    }
    return true;
}

// Replaces an existing file; a length of 0 leaves it empty. The content passes through one small
// buffer, so memory use does not grow with the file.
bool QBTCPConnection::readIntoFile(const QString& path, quint64 length)
{
    QFile file(path);
    if (!isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        invalidate();
        return false;
    }
    quint64 remaining = length;
    QByteArray chunk;
    while (remaining > 0) {
        chunk.resize(qsizetype(std::min<quint64>(remaining, ChunkSize)));
        // A failed disk write closes the connection too, as the rest of the file would otherwise
        // be taken for the next message.
        if (!readIntoData(chunk) || file.write(chunk) != chunk.size()) {
            invalidate();
            return false;
        }
        remaining -= quint64(chunk.size());
    }
    return true;
}

// Success means the socket has accepted the bytes, not that they have left; flush() waits for
// that.
bool QBTCPConnection::writeExactly(const char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length && isValid()) {
        const qint64 count = socket_->write(data + done, std::min(length - done, ChunkSize));
        if (count <= 0)
            break;
        done += count;
        // Above 65536 queued bytes the writer pauses for the network, so that a large file is not
        // simply piled up in memory.
        while (isValid() && socket_->bytesToWrite() > WriteBacklog)
            if (!waitForProgress(false))
                break;
    }
    if (done < length || !isValid()) {
        invalidate();
        return false;
    }
    return true;
}

bool QBTCPConnection::writeData(const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 length = std::min(qint64(data.size()) - done, ChunkSize);
        if (!writeExactly(data.constData() + done, length))
            return false;
        done += length;
        // Counts bytes handed to the socket, so the progress shown can run ahead of what was
        // really sent.
        setBytesProcessed(bytesProcessed() + quint64(length));
    }
    return isValid() || data.isEmpty();
}

// Sends exactly the announced length, even if the file has grown since.
bool QBTCPConnection::writeFile(const QString& path, quint64 length)
{
    QFile file(path);
    if (!isValid() || !file.open(QIODevice::ReadOnly)) {
        invalidate();
        return false;
    }
    quint64 remaining = length;
    QByteArray chunk;
    while (remaining > 0) {
        chunk.resize(qsizetype(std::min<quint64>(remaining, ChunkSize)));
        const qint64 count = file.read(chunk.data(), chunk.size());
        if (count <= 0) { // the file shrank since its size was announced
            invalidate();
            return false;
        }
        // A read may return less than asked; without the cut, stale buffer bytes would be sent as
        // file content.
        chunk.resize(count);
        if (!writeData(chunk))
            return false;
        remaining -= quint64(count);
    }
    return true;
}

// Waits until the socket's write buffer is empty, which does not prove that the peer has read the
// data. Needed before a close that must not cut off the last message.
bool QBTCPConnection::flush()
{
    while (isValid() && socket_->bytesToWrite() > 0)
        if (!waitForProgress(false)) {
            invalidate();
            return false;
        }
    return isValid();
}
