#include "sync/http/QBNetworkLogging.h"

Q_LOGGING_CATEGORY(lcQBNetwork, "zelvano.network")

namespace QB {
QString loggableURL(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString();
}

QString loggableMessage(const QString& message, const QUrl& url)
{
    QString text = message;
    for (const QUrl::ComponentFormattingOption format : {QUrl::PrettyDecoded, QUrl::FullyEncoded}) {
        const QString full = url.toString(format);
        if (!url.userInfo().isEmpty() && !full.isEmpty())
            text.replace(full, loggableURL(url));
    }
    return text;
}
} // namespace QB
