#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QBURLConnection;
class QBUserDefaults;

// Keeps the device token of the remote-notification service in the user defaults and
// registers it with the push-registration endpoint, one registration in flight per
// network (a new one cancels the old). The endpoint is the setting
// "QBPushManagerServerURL" (https only, empty by default: nothing is sent). No desktop
// service hands this program a token, so on Linux it registers only a stored one.
// Main thread only.
class QBPushManager : public QObject {
    Q_OBJECT
public:
    inline static const QString QBPushManagerDeviceTokenKey = QStringLiteral("QBPushManagerDeviceToken");
    inline static const QString QBPushManagerServerURLKey = QStringLiteral("QBPushManagerServerURL");

    static QBPushManager* sharedManager();

    // deviceID gives the installation's identifier (by default the shared analytics').
    QBPushManager(QBUserDefaults* defaults, const QString& serverURL, std::function<QString()> deviceID = {},
                  QObject* parent = nullptr);
    ~QBPushManager() override;

    // Stores the token and writes the defaults to disk at once.
    void setDeviceToken(const QByteArray& token);
    QByteArray deviceToken() const;
    // Two lower-case hexadecimal digits per byte; empty without a token.
    QString deviceAddress() const;

    // GET of the endpoint with the installation's description; the answer is not read.
    void registerDeviceForNetwork(const QString& network, const std::optional<QString>& login = std::nullopt);

    const QString& serverURL() const { return serverURL_; }
    void setServerURL(const QString& url) { serverURL_ = url; }
    // The registrations in flight, by network.
    const QHash<QString, std::shared_ptr<QBURLConnection>>& registerConnections() const { return registerConnections_; }

private:
    QBUserDefaults* defaults_;
    QString serverURL_;
    std::function<QString()> deviceID_;
    QHash<QString, std::shared_ptr<QBURLConnection>> registerConnections_;
};
