/*
 * Copies address, status, length and headers out of a Qt reply, so they can be read without it.
 */
#include "sync/http/QBURLResponse.h"

#include <QNetworkReply>

QBURLResponse QBURLResponse::fromReply(const QNetworkReply& reply)
{
    QBURLResponse response;
    response.url_ = reply.url();
    response.statusCode_ = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers_ = reply.rawHeaderPairs();
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    // A missing or unreadable length leaves ok false and becomes -1, while an announced length of
    // 0 stays 0.
    response.expectedContentLength_ = ok && value >= 0 ? value : -1;
    return response;
}

QByteArray QBURLResponse::valueForHTTPHeaderField(const QByteArray& field) const
{
    for (const auto& [name, value] : headers_) {
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}
