#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

class QNetworkReply;

// The last response a connection received: its address, status and header fields.
class QBURLResponse {
public:
    QBURLResponse() = default;
    // The status and headers Qt has read so far for the reply.
    static QBURLResponse fromReply(const QNetworkReply& reply);

    bool isNull() const { return url_.isEmpty() && statusCode_ == 0; }
    const QUrl& URL() const { return url_; }
    // 0 when the reply was not HTTP or carried no status.
    int statusCode() const { return statusCode_; }
    // The announced body length, -1 when none was announced.
    qint64 expectedContentLength() const { return expectedContentLength_; }
    // Case-insensitive lookup; empty when absent.
    QByteArray valueForHTTPHeaderField(const QByteArray& field) const;
    const QList<std::pair<QByteArray, QByteArray>>& allHeaderFields() const { return headers_; }

private:
    QUrl url_;
    int statusCode_ = 0;
    qint64 expectedContentLength_ = -1;
    QList<std::pair<QByteArray, QByteArray>> headers_;
};
