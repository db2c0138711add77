/*
 * Forwards header fields and the cache choice to the wrapped QNetworkRequest, which holds them.
 */
#include "sync/http/QBURLRequest.h"

QBURLRequest::QBURLRequest(const QUrl& url)
    : request_(url)
{
}

void QBURLRequest::setValue(const QByteArray& value, const QByteArray& field)
{
    request_.setRawHeader(field, value);
}

bool QBURLRequest::reloadsIgnoringCache() const
{
    return request_.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt()
           == QNetworkRequest::AlwaysNetwork;
}

void QBURLRequest::setReloadsIgnoringCache(bool ignore)
{
    // Turning it off stores PreferNetwork, Qt's default, rather than clearing the attribute.
    request_.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          ignore ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferNetwork);
}
