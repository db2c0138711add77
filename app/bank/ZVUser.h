#pragma once

#include "bank/ZVAccountServiceUser.h"
#include "platform/QBKeyedArchiver.h"
#include "sync/http/QBURLConnection.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QBPushManager;
class QBURLConnection;
class QBURLRequest;
class QBUserDefaults;
class ZVLinxoAccountInfo;
class ZVLinxoConnection;
class ZVLinxoProvider;
class ZVSecretStore;

// The user of the program's own account service: a small record archived in the user
// defaults under "ZVUser", a password and tokens kept only in the secret store under the
// user's mail, and the client of the service's JSON API and of the aggregation relay.
//
// Every network operation takes, last, a connection block: it sees each connection the
// operation starts as soon as it exists, and nothing once that connection's reply has
// arrived (before any other handling). A cancelled connection calls nothing further.
// Main thread only.
class ZVUser : public ZVAccountServiceUser, public QBCoding {
    QB_RUNTIME_CLASS(ZVUser)
public:
    using ConnectionBlock = std::function<void(QBURLConnection* connection)>;
    // A null text on success.
    using ErrorHandler = std::function<void(const QString& error)>;
    // Exactly one of the decoded JSON value and the error text is set.
    using ResultHandler = std::function<void(const QVariant& result, const QString& error)>;
    using MessageHandler = std::function<void(const QString& message, const QString& error)>;
    using ProvidersHandler = std::function<void(const std::optional<QList<std::shared_ptr<ZVLinxoProvider>>>&, const QString& error)>;
    using ConnectionsHandler = std::function<void(const std::optional<QList<std::shared_ptr<ZVLinxoConnection>>>&, const QString& error)>;
    using AccountsHandler = std::function<void(const std::optional<QList<std::shared_ptr<ZVLinxoAccountInfo>>>&, const QString& error)>;
    using CountriesHandler = std::function<void(const std::optional<QStringList>&, const QString& error)>;
    // The list is the handler's own: rewriting it in place copies nothing.
    using TransactionsHandler = std::function<void(std::optional<QVariantList> transactions, const QString& error)>;
    using CategoriesHandler = std::function<void(const QVariantMap& labels, const QString& error)>;
    struct WidgetSession {
        QUrl widgetURL;
        QUrl closeURL;
        QUrl callbackURL;
    };
    using WidgetSessionHandler = std::function<void(const WidgetSession& session, const QString& error)>;

    inline static const QString DefaultsKey = QStringLiteral("ZVUser");
    inline static const QString ServiceURLDefaultsKey = QStringLiteral("ZVAccountServiceURL");
    inline static const QString ClientIDDefaultsKey = QStringLiteral("ZVAccountServiceClientID");
    inline static const QString ClientSecretDefaultsKey = QStringLiteral("ZVAccountServiceClientSecret");
    inline static const QString DidUpdateNotification = QStringLiteral("ZVUserDidUpdateNotification");
    inline static const QString PushNetwork = QStringLiteral("Zelvano");
    static constexpr qint64 TokenReuseMargin = 300;
    static constexpr qint64 MaximumReplyBytes = 8LL * 1024 * 1024;
    static constexpr int MaximumTransactionPages = 10000;
    static constexpr qsizetype MaximumQuotedBodyLength = 1000;

    static void registerDefaults(QBUserDefaults* defaults);

    // The process's one user, read from the standard defaults at first use.
    static ZVUser* currentUser();
    // The user archived in these defaults, or an empty one (unreadable data is logged).
    static std::unique_ptr<ZVUser> userFromDefaults(QBUserDefaults* defaults, ZVSecretStore* secrets);

    ZVUser();
    ZVUser(QBUserDefaults* defaults, ZVSecretStore* secrets);
    ~ZVUser() override;

    bool isVerified() const { return verified_; }
    void setVerified(bool verified) { setAndNotify(verified_, verified, u"verified"); }
    qint64 ID() const { return ID_; }
    void setID(qint64 ID) { setAndNotify(ID_, ID, u"ID"); }
    const QString& mail() const { return mail_; }
    void setMail(const QString& mail) { setAndNotify(mail_, mail, u"mail"); }
    const QString& firstName() const { return firstName_; }
    void setFirstName(const QString& name) { setAndNotify(firstName_, name, u"firstName"); }
    const QString& lastName() const { return lastName_; }
    void setLastName(const QString& name) { setAndNotify(lastName_, name, u"lastName"); }

    // Secrets under the current mail. A setter answers false, with the store's message,
    // when the store refused the value (nothing is kept then).
    QString password() const;
    bool setPassword(const QString& password, QString* error = nullptr);
    QString accessToken() const;
    bool setAccessToken(const QString& token, QString* error = nullptr);
    // A missing or unreadable item reads as 1 January 1970.
    QDateTime accessTokenExpirationDate() const;
    bool setAccessTokenExpirationDate(const QDateTime& date, QString* error = nullptr);
    QString refreshToken() const;
    bool setRefreshToken(const QString& token, QString* error = nullptr);
    // Whether a stored access token has strictly more than the reuse margin left.
    bool hasUsableAccessToken() const;
    // Forgets the access token, its expiry and the refresh token of the current mail, so the
    // next log-in has to pass the password grant.
    bool discardTokens(QString* error = nullptr);
    // Whether the service's address is set (an https address): without it nothing is sent.
    bool hasServiceURL() const { return !serviceAddress().isEmpty(); }
    // The service's base address when it is an https address, else empty.
    QUrl serviceAddress() const;

    // Archives the record into the defaults, then posts DidUpdateNotification.
    void save();
    void updateWithObject(const QVariantMap& object);
    void logout();

    void setPushManager(QBPushManager* manager) { pushManager_ = manager; }
    // The most one call to the service may take, however steadily its answer comes.
    void setRequestDeadline(std::chrono::milliseconds deadline) { requestDeadline_ = deadline; }

    // Keyed coding of the record (never the secrets).
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Tokens.
    void login(ErrorHandler handler, ConnectionBlock block = {});
    void getAccessTokenWithParameters(const QVariantMap& parameters, ErrorHandler handler, ConnectionBlock block = {});

    // Requests.
    void sendRequest(const QBURLRequest& request, bool needsAuthentication, ResultHandler handler,
                     ConnectionBlock block = {});
    void callServiceGET(const QString& path, const QVariantMap& parameters, bool needsAuthentication,
                        ResultHandler handler, ConnectionBlock block = {});
    void callServicePOST(const QString& path, const QVariantMap& parameters, bool needsAuthentication,
                         ResultHandler handler, ConnectionBlock block = {});
    void callService(const QString& path, const QByteArray& method, const std::optional<QVariant>& object,
                     bool needsAuthentication, ResultHandler handler, ConnectionBlock block = {});

    // Account calls.
    void signup(ErrorHandler handler, ConnectionBlock block = {});
    void update() override;
    void saveNames(ErrorHandler handler, ConnectionBlock block = {});
    void deleteAccount(ErrorHandler handler, ConnectionBlock block = {});
    void sendValidationMail(MessageHandler handler, ConnectionBlock block = {});
    void log(const QVariant& data);

    // The aggregation relay.
    void getLinxoProviders(const QString& filter, ProvidersHandler handler, ConnectionBlock block = {});
    void getLinxoCountries(CountriesHandler handler, ConnectionBlock block = {});
    void createLinxoWidgetSession(const QString& service, WidgetSessionHandler handler, ConnectionBlock block = {});
    void createLinxoWidgetSessionForManagingConnection(WidgetSessionHandler handler, ConnectionBlock block = {});
    void createLinxoWidgetSessionForAddingConnection(WidgetSessionHandler handler, ConnectionBlock block = {});
    void createLinxoWidgetSessionForEditingCredentials(const ZVLinxoConnection& connection,
                                                       WidgetSessionHandler handler, ConnectionBlock block = {});
    void createLinxoWidgetSessionForManagingAccounts(const ZVLinxoConnection& connection,
                                                     WidgetSessionHandler handler, ConnectionBlock block = {});
    void getLinxoConnections(ConnectionsHandler handler, ConnectionBlock block = {});
    void synchronizeLinxoConnections(ConnectionsHandler handler, ConnectionBlock block = {});
    void deleteLinxoConnection(const ZVLinxoConnection& connection, ErrorHandler handler, ConnectionBlock block = {});
    void checkLinxoConnections() override;
    void getLinxoAccounts(AccountsHandler handler, ConnectionBlock block = {});
    void getLinxoTransactions(const ZVLinxoAccountInfo& account, const std::optional<QDateTime>& fromDate, int page,
                              TransactionsHandler handler, ConnectionBlock block = {});
    void getLinxoTransactions(const ZVLinxoAccountInfo& account, const std::optional<QDateTime>& fromDate,
                              TransactionsHandler handler, ConnectionBlock block = {});
    void getLinxoCategories(CategoriesHandler handler, ConnectionBlock block = {});

    const std::optional<QList<std::shared_ptr<ZVLinxoConnection>>>& linxoConnectionsNeedingUserAction() const
    {
        return connectionsNeedingUserAction_;
    }
    QVariant linxoConnectionsNeedingUserActionValue() const override;

    // The widget addresses of a widget reply's "url" (https only, else absent).
    static WidgetSession widgetSessionFromReply(const QVariant& reply);
    // Category "id" to its full label, each parent's label first, joined by " : ".
    static QVariantMap categoryLabels(const QVariantList& categories);
    // Identifiers that may go into a request path.
    static bool isSafePathIdentifier(const QString& identifier);
    // Whole seconds since 1970, rounded half away from zero.
    static qint64 roundedSecondsSinceEpoch(const QDateTime& date);

private:
    struct PageState;

    QString secret(const QString& serviceFormat) const;
    bool setSecret(const QString& value, const QString& serviceFormat, QString* error);
    QUrl serviceURL(const QString& path) const;
    QString clientID() const;
    QString clientSecret() const;
    bool storeGrant(const QVariantMap& reply, const QDateTime& start, QString* error);
    void sendAuthenticated(const QBURLRequest& request, ResultHandler handler, ConnectionBlock block);
    void send(QBURLRequest request, bool needsAuthentication, const QString& token, ResultHandler handler,
              ConnectionBlock block);
    void handleReply(QBURLConnection* connection, bool failed, bool needsAuthentication, const ResultHandler& handler);
    void handleUserReply(const QVariant& result, const QString& error, const ErrorHandler& handler);
    void handleConnectionList(const QVariant& result, const QString& error, const ConnectionsHandler& handler);
    void setConnectionsNeedingUserAction(const std::optional<QList<std::shared_ptr<ZVLinxoConnection>>>& connections);
    void requestTransactionPage(const std::shared_ptr<PageState>& state);

    bool verified_ = false;
    qint64 ID_ = 0;
    QString mail_;
    QString firstName_;
    QString lastName_;
    std::optional<QList<std::shared_ptr<ZVLinxoConnection>>> connectionsNeedingUserAction_;

    QBUserDefaults* defaults_;
    ZVSecretStore* secrets_;
    QBPushManager* pushManager_ = nullptr;
    std::chrono::milliseconds requestDeadline_ = QBURLConnection::QBDefaultDeadline;
    // Set while the user lives; replies that arrive later find it cleared.
    std::shared_ptr<bool> alive_;
};
