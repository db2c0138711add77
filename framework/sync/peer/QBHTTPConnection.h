#pragma once

#include "sync/peer/QBTCPConnection.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

class QBHTTPConnection;

// Requests that came in; the files exist only during the call.
class QBHTTPConnectionDelegate {
public:
    virtual ~QBHTTPConnectionDelegate() = default;
    virtual void connectionDidReceiveRequest(QBHTTPConnection* connection, const QUrl& url,
                                             const QMap<QString, QString>& parameters,
                                             const QMap<QString, QString>& files)
    {
        (void)connection;
        (void)url;
        (void)parameters;
        (void)files;
    }
};

// A server-side HTTP/1.1 connection: reads one request at a time (query, form
// fields, multipart uploads, cookies), hands it to the delegate on the main thread
// and writes HTML, file and redirect responses.
//
// What a client sends is bounded: the head to 64 KiB, the body to maximumBodyLength;
// a broken head, a length that lies or a broken multipart body ends the connection.
// Uploads are stored under generated names. The client is labelled by its own
// cookie "QBTCPServerAuthorizationID" (HttpOnly, SameSite=Strict), the only cookie
// sent back; the label says which client it is, never what it may do.
class QBHTTPConnection : public QBTCPConnection {
public:
    static inline const QString AuthorizationCookieName = QStringLiteral("QBTCPServerAuthorizationID");
    static constexpr qsizetype MaximumHeadLength = 64 * 1024;
    static constexpr qsizetype DefaultMaximumBodyLength = 16 * 1024 * 1024;
    static constexpr int MaximumFields = 256;

    struct Response {
        int statusCode = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };

    void setMaximumBodyLength(qsizetype length) { maximumBodyLength_ = length; }
    // The cookies of the last request (main thread, during delivery).
    QMap<QString, QString> cookies() const;

    // Writes the response, then the file's bytes when given; the handler runs on the
    // main thread with the outcome. Nothing happens on an invalid connection.
    void sendMessage(const Response& response, const QString& filePath = {},
                     std::function<void(bool)> completionHandler = {});
    void sendHTML(const QString& html, int statusCode, std::function<void(bool)> completionHandler = {});
    // A download; the name reaches the header encoded (RFC 6266). 500 when unreadable.
    void sendFile(const QString& path, const QString& name, std::function<void(bool)> completionHandler = {});
    void sendRedirectToLocation(const QString& location, std::function<void(bool)> completionHandler = {});

    // Pieces of the format, for tests and the server's use.
    static QMap<QString, QString> queryParameters(const QString& query);
    static QString cookieDate(const QDateTime& instant);
    static QByteArray contentDisposition(const QString& name);

protected:
    const char* className() const override { return "QBHTTPConnection"; }
    void receiveData() override;

private:
    struct Request;
    bool readRequest(Request& request);
    bool parseMultipart(const Request& request, const QByteArray& boundary, const QString& folder,
                        QMap<QString, QString>& parameters, QMap<QString, QString>& files);
    QByteArray serialize(Response response) const;

    QByteArray buffer_; // bytes after the last request
    qsizetype maximumBodyLength_ = DefaultMaximumBodyLength;
    mutable std::mutex cookiesMutex_;
    QMap<QString, QString> cookies_;
};
