#include "sync/http/QBPushManager.h"

#include "foundation/QBDataExtensions.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBAnalytics.h"
#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBNetworkLogging.h"
#include "sync/http/QBURLConnection.h"
#include "sync/http/QBURLRequestExtensions.h"

#include <QCoreApplication>
#include <QPointer>

QBPushManager* QBPushManager::sharedManager()
{
    static QPointer<QBPushManager> instance;
    if (!instance) {
        QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        instance = new QBPushManager(defaults, defaults->stringForKey(QBPushManagerServerURLKey), {},
                                     QCoreApplication::instance());
    }
    return instance;
}

QBPushManager::QBPushManager(QBUserDefaults* defaults, const QString& serverURL, std::function<QString()> deviceID,
                             QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , serverURL_(serverURL)
    , deviceID_(std::move(deviceID))
{
}

QBPushManager::~QBPushManager()
{
    const auto connections = std::exchange(registerConnections_, {});
    for (const auto& connection : connections)
        connection->cancel();
}

void QBPushManager::setDeviceToken(const QByteArray& token)
{
    defaults_->setObject(token, QBPushManagerDeviceTokenKey);
    defaults_->synchronize();
}

QByteArray QBPushManager::deviceToken() const
{
    return defaults_->dataForKey(QBPushManagerDeviceTokenKey);
}

QString QBPushManager::deviceAddress() const
{
    return QB::hexadecimalString(deviceToken());
}

void QBPushManager::registerDeviceForNetwork(const QString& network, const std::optional<QString>& login)
{
    if (std::shared_ptr<QBURLConnection> previous = registerConnections_.take(network))
        previous->cancel();
    if (deviceToken().isEmpty())
        return;
    const QUrl url(serverURL_);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return;

    QVariantMap parameters{
        {QStringLiteral("app"), QBApplicationInfo::applicationName()},
        {QStringLiteral("version"), QBApplicationInfo::version()},
        {QStringLiteral("network"), network},
        {QStringLiteral("address"), deviceAddress()},
        {QStringLiteral("device_id"), deviceID_ ? deviceID_() : QBAnalytics::sharedInstance()->deviceID()},
        {QStringLiteral("device_model"), QBApplicationInfo::hardwareModel()},
        {QStringLiteral("device_system"), QBApplicationInfo::systemVersion()},
        {QStringLiteral("type"), QStringLiteral("apns")},
    };
    if (login)
        parameters.insert(QStringLiteral("login"), *login);
    QPointer<QBPushManager> weak(this);
    registerConnections_.insert(
        network, QBURLConnection::create(QB::requestWithURLGETParameters(url, parameters),
                                         [weak, network](QBURLConnection* connection, bool failed) {
                                             if (failed)
                                                 qCInfo(lcQBNetwork) << "Push registration for" << network << "failed";
                                             if (weak && weak->registerConnections_.value(network).get() == connection)
                                                 weak->registerConnections_.remove(network);
                                         }));
}
