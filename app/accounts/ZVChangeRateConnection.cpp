/*
 * Builds the query for one exchange rate and runs it over a connection that limits where it may be
 * sent and how much it may receive. A caller hands the result of requestForRate to start, which
 * makes the connection and passes it to the connection class. A redirect is judged in
 * connectionWillSendRequest against the URL of the request.
 */
#include "accounts/ZVChangeRateConnection.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "library/ZVModelSupport.h"

QBURLRequest ZVChangeRateConnection::requestForRate(const QUrl& serviceURL, const QString& code,
                                                    const QString& referenceCode)
{
    if (!serviceURL.isValid() || serviceURL.scheme() != QLatin1String("https") || serviceURL.host().isEmpty())
        return QBURLRequest();
    if (!isValidCode(code) || !isValidCode(referenceCode))
        return QBURLRequest();
    QUrl url = serviceURL;
    QString path = url.path();
    // The address works with or without a final slash: the paths "/api/" and "/api" both become
    // "/api/changeRate".
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/changeRate"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), code);
    query.addQueryItem(QStringLiteral("to"), referenceCode);
    // This replaces a query already present in the service address.
    url.setQuery(query);
    return QBURLRequest(url);
}

bool ZVChangeRateConnection::isValidCode(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    return pattern.match(code).hasMatch();
}

std::shared_ptr<ZVChangeRateConnection> ZVChangeRateConnection::start(const QBURLRequest& request,
                                                                      CompletionHandler handler)
{
    auto connection = std::make_shared<ZVChangeRateConnection>(request, std::move(handler));
    addConnection(connection);
    return connection;
}

ZVChangeRateConnection::ZVChangeRateConnection(const QBURLRequest& request, CompletionHandler handler)
    : QBURLConnection(request, std::move(handler))
{
    setMaximumBodySize(MaximumBodySize);
}

bool ZVChangeRateConnection::connectionWillSendRequest(const QUrl& redirectURL)
{
    const QUrl original = request().URL();
    // port(443) stands in the https default when no port is written, so an explicit 443 equals
    // none, while a redirect to 8443 is refused.
    if (redirectURL.scheme() != QLatin1String("https") || redirectURL.host() != original.host()
        || redirectURL.port(443) != original.port(443)) {
        qCWarning(lcZVModel) << "Refusing a change-rate redirect to another scheme or host:" << redirectURL.host();
        return false;
    }
    return QBURLConnection::connectionWillSendRequest(redirectURL);
}
