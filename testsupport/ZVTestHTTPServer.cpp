/*
 * Serves prepared answers to real HTTP clients on a free loopback port. A connection goes from
 * accept to readFrom, which gathers bytes until a request is whole, then to answer, which picks a
 * handler by path, and on to send and sendBody, which write the reply and close. Delays and pauses
 * run on timers, so the test must keep its event loop turning. An entry in buffers_ marks a socket
 * as still connected, and the delayed steps look for it before they write. In TLS mode the
 * constructor changes the process-wide TLS defaults and the destructor puts them back.
 */
#include "ZVTestHTTPServer.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

struct Credentials {
    QSslCertificate certificate;
    QSslKey key;
};

QByteArray readBio(BIO* bio)
{
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(bio, &bytes);
    // The memory belongs to the BIO. QByteArray copies it, so the result stays valid after
    // BIO_free.
    return QByteArray(bytes, int(length));
}

// A self-signed P-256 certificate for 127.0.0.1, valid for a day.
Credentials makeCredentials()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("cannot make a test certificate");
    // X.509 counts versions from 0: the value 2 means version 3, which extensions need.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // Starting an hour in the past keeps the certificate valid for a clock that runs slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients match an IP address in the URL against an IP entry of this extension, so the common
    // name alone would not be enough.
    X509_EXTENSION* altName = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(certificate, altName, -1);
    X509_EXTENSION_free(altName);
    // Signing comes after all fields and extensions are set, because the signature covers them.
    X509_sign(certificate, key, EVP_sha256());

    BIO* certificateBio = BIO_new(BIO_s_mem());
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certificateBio, certificate);
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    Credentials credentials{QSslCertificate(readBio(certificateBio), QSsl::Pem),
                            QSslKey(readBio(keyBio), QSsl::Ec, QSsl::Pem)};
    BIO_free(certificateBio);
    BIO_free(keyBio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return credentials;
}

const Credentials& credentials()
{
    // Made on first use and then kept, so the certificate a client trusts is the one that every
    // TLS server in the process presents.
    static const Credentials made = makeCredentials();
    return made;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Encrypts each accepted connection itself and offers it once the handshake is done.
// (Qt 6.4's QSslServer stops offering connections after a client drops one mid-handshake.)
class TLSServer : public QTcpServer {
public:
    explicit TLSServer(QSslConfiguration configuration)
        : configuration_(std::move(configuration))
    {
    }

protected:
    // Replaces the base class's socket creation. The connection is queued only when encrypted
    // fires, so accept gets no socket that is still in its handshake.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(configuration_);
        connect(socket, &QSslSocket::encrypted, this, [this, socket] {
            addPendingConnection(socket); // announces it
        });
        // A socket that disconnects before encryption was never queued, so accept cannot clean it
        // up and it has to delete itself.
        connect(socket, &QSslSocket::disconnected, socket, [socket] {
            if (!socket->isEncrypted())
                socket->deleteLater();
        });
        connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError>&) { socket->abort(); });
        socket->startServerEncryption();
    }

private:
    QSslConfiguration configuration_;
};

} // namespace

ZVTestHTTPServer::Response ZVTestHTTPServer::Response::text(int status, const QByteArray& body,
                                                            const QByteArray& contentType)
{
    Response response;
    response.status = status;
    response.body = body;
    response.headers.append({"Content-Type", contentType});
    return response;
}

ZVTestHTTPServer::Response ZVTestHTTPServer::Response::redirect(int status, const QByteArray& location)
{
    Response response;
    response.status = status;
    response.headers.append({"Location", location});
    response.body = "moved";
    return response;
}

const QSslCertificate& ZVTestHTTPServer::certificate()
{
    return credentials().certificate;
}

const QSslKey& ZVTestHTTPServer::privateKey()
{
    return credentials().key;
}

ZVTestHTTPServer::ZVTestHTTPServer(Security security, QObject* parent)
    : QObject(parent)
    , security_(security)
{
    if (security == Security::TLS) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate());
        configuration.setPrivateKey(privateKey());
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_ = std::make_unique<TLSServer>(configuration);

        // The default configuration is shared by the process, so the former one is kept for the
        // destructor. Servers whose lifetimes overlap must be destroyed in reverse order of
        // creation, or an older default comes back too early.
        previousDefault_ = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = *previousDefault_;
        trusting.addCaCertificate(certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &ZVTestHTTPServer::accept);
    // Port 0 lets the system choose a free port, so test processes running at once do not collide;
    // port() tells which one it is.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on 127.0.0.1");
}

ZVTestHTTPServer::~ZVTestHTTPServer()
{
    for (QTcpSocket* socket : buffers_.keys()) {
        // Cutting the connections to this server first keeps abort from triggering the
        // disconnected handler, which would change buffers_ and schedule a second deletion of the
        // socket.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    server_->close();
    if (previousDefault_)
        QSslConfiguration::setDefaultConfiguration(*previousDefault_);
}

void ZVTestHTTPServer::route(const QByteArray& path, Handler handler)
{
    // Setting a path again replaces its earlier handler.
    routes_.insert(path, std::move(handler));
}

QUrl ZVTestHTTPServer::url(const QString& pathAndQuery) const
{
    const QString scheme = security_ == Security::TLS ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(pathAndQuery));
}

quint16 ZVTestHTTPServer::port() const
{
    return server_->serverPort();
}

qsizetype ZVTestHTTPServer::requestCount(const QByteArray& path) const
{
    qsizetype count = 0;
    for (const Request& request : requests_) {
        // The query is cut off before comparing: /a?x=1 and /a?x=2 both count for /a.
        if (request.target.split('?').first() == path)
            ++count;
    }
    return count;
}

void ZVTestHTTPServer::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Owned by this server, so that a socket whose deferred deletion never ran
        // (the test ended first) goes with the server instead of leaking.
        socket->setParent(this);
        // The entry has to exist before any read, since readFrom ignores sockets that are not in
        // the map.
        buffers_.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected may not be announced again, so they
        // are read now.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// Runs once for each arriving piece of data and returns early until the headers and the announced
// body are complete.
void ZVTestHTTPServer::readFrom(QTcpSocket* socket)
{
    if (!buffers_.contains(socket))
        return;
    QByteArray& buffer = buffers_[socket];
    buffer.append(socket->readAll());
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const qsizetype colon = lines[index].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[index].left(colon).trimmed().toLower(), lines[index].mid(colon + 1).trimmed());
    }
    // A missing or unreadable length converts to 0, so such a request counts as complete once its
    // headers end.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // With headerEnd at 60 and a Content-Length of 5, the buffer must hold 60 + 4 + 5 = 69 bytes;
    // the 4 are the blank line's separator.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    // Recorded before the handler runs, so a handler that asks requestCount finds its own request
    // included.
    requests_.append(request);
    answer(socket, request);
}

void ZVTestHTTPServer::answer(QTcpSocket* socket, const Request& request)
{
    const QByteArray path = request.target.split('?').first();
    // An exact route wins over the fallback, and the 404 is sent only when neither exists.
    const auto found = routes_.constFind(path);
    const Response response = found != routes_.constEnd() ? (*found)(request)
                              : fallback_                 ? fallback_(request)
                                          : Response::text(404, "<html><body>Not here</body></html>", "text/html");
    if (response.delayMs <= 0) {
        send(socket, response);
        return;
    }
    // The client may leave during the delay. The QPointer turns null once the socket is deleted,
    // and the lookup in buffers_ catches one that is disconnected but not yet deleted.
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(response.delayMs, this, [this, guarded, response] {
        if (guarded && buffers_.contains(guarded))
            send(guarded, response);
    });
}

void ZVTestHTTPServer::send(QTcpSocket* socket, const Response& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Chunking takes precedence over omitLength, and announcedLength counts only when neither is
    // set. A 10-byte body announced as 50 makes the client wait for 40 bytes that do not come.
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!response.omitLength)
        head += "Content-Length: " + QByteArray::number(response.announcedLength.value_or(response.body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    sendBody(socket, response, 0);
}

// Sends the body from the given offset. When a pause is due it sends one part and has a timer call
// it again with the next offset; otherwise it sends the rest and closes.
void ZVTestHTTPServer::sendBody(QTcpSocket* socket, const Response& response, qsizetype from)
{
    // With a 10-byte body and dropAfter 4, only 4 bytes leave, while the Content-Length header
    // still says 10.
    qsizetype end = response.body.size();
    if (response.dropAfter >= 0)
        end = std::min(end, response.dropAfter);
    const bool dripping = response.dripMs > 0 && end - from > 1;
    const bool pausing = dripping
                         || (response.pauseAfter >= 0 && from < response.pauseAfter && response.pauseAfter < end);
    // Dripping takes precedence over pauseAfter. For 10 bytes and pauseAfter 4, the first call
    // sends bytes 0 to 3 and waits; the second starts at 4, no longer meets from < pauseAfter, and
    // sends the other 6.
    const qsizetype until = dripping ? from + 1 : pausing ? response.pauseAfter : end;
    const QByteArray part = response.body.mid(from, until - from);
    if (response.chunked) {
        // Sizes are written in hexadecimal: 250 bytes go out as chunks of 64, 64 and 32. An empty
        // part writes nothing, which matters because a chunk of size 0 would end the body.
        for (qsizetype offset = 0; offset < part.size(); offset += 100) {
            const QByteArray chunk = part.mid(offset, 100);
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        }
    } else {
        socket->write(part);
    }
    if (pausing) {
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(dripping ? response.dripMs : response.pauseMs, this, [this, guarded, response, until] {
            if (guarded && buffers_.contains(guarded))
                sendBody(guarded, response, until);
        });
        return;
    }
    // The closing zero chunk is left out for a dropped body, so the client can tell that it is
    // incomplete.
    if (response.chunked && response.dropAfter < 0)
        socket->write("0\r\n\r\n");
    socket->flush();
    // Closes only after the bytes still waiting have been written, where abort would discard them.
    socket->disconnectFromHost();
}
