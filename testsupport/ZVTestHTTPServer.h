#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 for tests, over TLS (a QSslServer with a throw-away
// certificate made for the process, each connection encrypted by a QSslSocket) or plain TCP. While a TLS server lives its
// certificate is trusted by the default TLS configuration, and by nothing else.
//
// Each route answers a request with a Response: a status, headers and a body, sent at
// once or after a delay, whole, chunked, in two parts with a pause, byte by byte, or cut off. Every
// answer closes the connection.
class ZVTestHTTPServer : public QObject {
    Q_OBJECT
public:
    enum class Security { TLS, Plain };

    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        QUrl url() const { return QUrl(QString::fromLatin1(target)); }
    };

    struct Response {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;           // before the status line
        bool chunked = false;      // Transfer-Encoding: chunked instead of Content-Length
        std::optional<qint64> announcedLength; // a Content-Length other than the body's
        bool omitLength = false;   // neither length nor chunking: the body ends with the connection
        qsizetype pauseAfter = -1; // send this many body bytes, then pause...
        int pauseMs = 0;           // ...this long before the rest
        qsizetype dropAfter = -1;  // close the connection after this many body bytes
        int dripMs = 0;            // send the body one byte every dripMs

        static Response text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
        static Response redirect(int status, const QByteArray& location);
    };

    using Handler = std::function<Response(const Request&)>;

    explicit ZVTestHTTPServer(Security security = Security::TLS, QObject* parent = nullptr);
    ~ZVTestHTTPServer() override;

    // Answers requests whose path (without query) is exactly path; others get 404.
    void route(const QByteArray& path, Handler handler);
    // Answers every request that no route takes (instead of the 404).
    void setFallback(Handler handler) { fallback_ = std::move(handler); }
    // An address on this server ("https://127.0.0.1:port" + pathAndQuery).
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;
    quint16 port() const;

    // Every request received so far, in order.
    const QList<Request>& requests() const { return requests_; }
    qsizetype requestCount(const QByteArray& path) const;

    // The throw-away certificate and key (made once per process).
    static const QSslCertificate& certificate();
    static const QSslKey& privateKey();

private:
    struct Client;
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void send(QTcpSocket* socket, const Response& response);
    void sendBody(QTcpSocket* socket, const Response& response, qsizetype from);

    Security security_;
    std::unique_ptr<QTcpServer> server_;
    QMap<QByteArray, Handler> routes_;
    Handler fallback_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QList<Request> requests_;
    std::optional<QSslConfiguration> previousDefault_;
};
