#include "sync/http/QBNetworkLogging.h"

Q_LOGGING_CATEGORY(lcQBNetwork, "zelvano.network")

QString loggableURL(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString();
}
