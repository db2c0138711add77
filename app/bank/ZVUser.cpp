#include "bank/ZVUser.h"

#include "bank/ZVBankJSON.h"
#include "bank/ZVBankLogging.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoConnection.h"
#include "bank/ZVLinxoProvider.h"
#include "accounts/ZVSecretStore.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBJSONConnection.h"
#include "sync/http/QBJSONSerialization.h"
#include "sync/http/QBPushManager.h"
#include "sync/http/QBURLRequestExtensions.h"

#include <QCollator>
#include <QTextDocumentFragment>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

QB_DEFINE_RUNTIME_CLASS(ZVUser, ZVAccountServiceUser, [](QBClassBuilder<ZVUser>& c) {
    c.property(QStringLiteral("verified"), &ZVUser::isVerified, &ZVUser::setVerified);
    c.property(QStringLiteral("ID"), &ZVUser::ID, &ZVUser::setID);
    c.property(QStringLiteral("mail"), &ZVUser::mail, &ZVUser::setMail);
    c.property(QStringLiteral("firstName"), &ZVUser::firstName, &ZVUser::setFirstName);
    c.property(QStringLiteral("lastName"), &ZVUser::lastName, &ZVUser::setLastName);
    c.property(QStringLiteral("password"), &ZVUser::password).dependsOn({QStringLiteral("mail")});
    c.property(QStringLiteral("accessToken"), &ZVUser::accessToken).dependsOn({QStringLiteral("mail")});
    c.property(QStringLiteral("accessTokenExpirationDate"), &ZVUser::accessTokenExpirationDate)
        .dependsOn({QStringLiteral("mail")});
    c.property(QStringLiteral("refreshToken"), &ZVUser::refreshToken).dependsOn({QStringLiteral("mail")});
    c.creatable();
})

namespace {

const QString PasswordService = QStringLiteral("%1");
const QString AccessTokenService = QStringLiteral("%1 Access Token");
const QString ExpirationService = QStringLiteral("%1 Access Token Expiration Date");
const QString RefreshTokenService = QStringLiteral("%1 Refresh Token");

const QString ShippedClientID = QStringLiteral("Zelvano6");
const QString ShippedClientSecret =
    QStringLiteral("9a7e2d0b8c6f41a3e5b9d7c0f2a4e6b8d1e7b5a7e9b0d2c4f6a8e1b3d5c7f9a2");

// Texts from the service reach alerts: markup is reduced to its text, and long ones are cut.
QString plainText(const QString& text)
{
    const QString cut = text.left(ZVUser::MaximumQuotedBodyLength);
    return Qt::mightBeRichText(cut) ? QTextDocumentFragment::fromHtml(cut).toPlainText() : cut;
}

QString noUserAccount() { return QBLocalizedString(QStringLiteral("NoUserAccount")); }
QString connectionFailed() { return QBLocalizedString(QStringLiteral("ConnectionFailed")); }
// What the user is told when a call ends without its answer.
QString failureText(const QBURLConnection* connection)
{
    return connection->hasTimedOut() ? QBLocalizedString(QStringLiteral("ConnectionTimedOut")) : connectionFailed();
}
QString unknownError(const QString& detail)
{
    return QBLocalizedString(QStringLiteral("UnknownError")).arg(plainText(detail));
}

void tell(const ZVUser::ConnectionBlock& block, QBURLConnection* connection)
{
    if (block)
        block(connection);
}

using ZVBankJSON::integerValue;

QString textValue(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool isHTTPS(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

template <class Record>
QList<std::shared_ptr<Record>> recordsFromReply(const QVariant& reply)
{
    QList<std::shared_ptr<Record>> records;
    if (reply.typeId() != QMetaType::QVariantList)
        return records;
    for (const QVariant& element : reply.toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            records.append(std::make_shared<Record>(element.toMap()));
    }
    return records;
}

} // namespace

struct ZVUser::PageState {
    QString path;
    QVariantMap parameters;
    int page = 1;
    int pagesRequested = 0;
    QVariantList transactions;
    QVariantList previousPage;
    TransactionsHandler handler;
    ConnectionBlock block;
};

void ZVUser::registerDefaults(QBUserDefaults* defaults)
{
    QVariantMap values = defaults->registeredDefaults();
    values.insert(ServiceURLDefaultsKey, QString());
    values.insert(ClientIDDefaultsKey, ShippedClientID);
    values.insert(ClientSecretDefaultsKey, ShippedClientSecret);
    defaults->registerDefaults(values);
}

ZVUser* ZVUser::currentUser()
{
    static const std::unique_ptr<ZVUser> shared = [] {
        QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        registerDefaults(defaults);
        return userFromDefaults(defaults, ZVSecretStore::keychain());
    }();
    return shared.get();
}

std::unique_ptr<ZVUser> ZVUser::userFromDefaults(QBUserDefaults* defaults, ZVSecretStore* secrets)
{
    static const bool registered = [] {
        QBKeyedUnarchiver::registerClass(ZVUser::staticClass());
        return true;
    }();
    Q_UNUSED(registered);
    auto user = std::make_unique<ZVUser>(defaults, secrets);
    const QByteArray data = defaults->dataForKey(DefaultsKey);
    if (data.isEmpty())
        return user;
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    QBError error;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(data, {&ZVUser::staticClass()}, &owned, &error);
    const auto* stored = dynamic_cast<const ZVUser*>(qbUnwrap<QBRuntimeObject>(root));
    if (!stored || !error.isNull()) {
        qCWarning(lcZVBank) << "The stored account-service user cannot be read; starting signed out:"
                            << error.message();
        return user;
    }
    user->verified_ = stored->verified_;
    user->ID_ = stored->ID_;
    user->mail_ = stored->mail_;
    user->firstName_ = stored->firstName_;
    user->lastName_ = stored->lastName_;
    return user;
}

ZVUser::ZVUser()
    : ZVUser(QBUserDefaults::standardUserDefaults(), ZVSecretStore::keychain())
{
}

ZVUser::ZVUser(QBUserDefaults* defaults, ZVSecretStore* secrets)
    : defaults_(defaults)
    , secrets_(secrets)
    , alive_(std::make_shared<bool>(true))
{
}

ZVUser::~ZVUser() = default;

// Secrets.

QString ZVUser::secret(const QString& serviceFormat) const
{
    return secrets_->password(serviceFormat.arg(QBApplicationInfo::applicationName()), mail_);
}

bool ZVUser::setSecret(const QString& value, const QString& serviceFormat, QString* error)
{
    QBError storeError;
    if (secrets_->setPassword(value, serviceFormat.arg(QBApplicationInfo::applicationName()), mail_, &storeError))
        return true;
    if (error)
        *error = storeError.message();
    return false;
}

QString ZVUser::password() const { return secret(PasswordService); }
QString ZVUser::accessToken() const { return secret(AccessTokenService); }
QString ZVUser::refreshToken() const { return secret(RefreshTokenService); }

QDateTime ZVUser::accessTokenExpirationDate() const
{
    // Anything but a whole number of seconds counts as 1970: the token is expired.
    bool ok = false;
    const qint64 seconds = secret(ExpirationService).toLongLong(&ok);
    return QDateTime::fromSecsSinceEpoch(ok ? seconds : 0, Qt::UTC);
}

bool ZVUser::setPassword(const QString& password, QString* error)
{
    const bool stored = setSecret(password, PasswordService, error);
    didChangeValueForKey(u"password");
    return stored;
}

bool ZVUser::setAccessToken(const QString& token, QString* error)
{
    const bool stored = setSecret(token, AccessTokenService, error);
    didChangeValueForKey(u"accessToken");
    return stored;
}

bool ZVUser::setAccessTokenExpirationDate(const QDateTime& date, QString* error)
{
    const qint64 seconds = date.isValid() ? roundedSecondsSinceEpoch(date) : 0;
    const bool stored = setSecret(QString::number(seconds), ExpirationService, error);
    didChangeValueForKey(u"accessTokenExpirationDate");
    return stored;
}

bool ZVUser::setRefreshToken(const QString& token, QString* error)
{
    const bool stored = setSecret(token, RefreshTokenService, error);
    didChangeValueForKey(u"refreshToken");
    return stored;
}

bool ZVUser::hasUsableAccessToken() const
{
    if (accessToken().isEmpty())
        return false;
    return QDateTime::currentDateTimeUtc().secsTo(accessTokenExpirationDate()) > TokenReuseMargin;
}

bool ZVUser::discardTokens(QString* error)
{
    // Each write is tried: a refused one must not leave the others behind.
    bool discarded = setAccessToken(QString(), error);
    discarded = setAccessTokenExpirationDate(QDateTime(), discarded ? error : nullptr) && discarded;
    discarded = setRefreshToken(QString(), discarded ? error : nullptr) && discarded;
    return discarded;
}

qint64 ZVUser::roundedSecondsSinceEpoch(const QDateTime& date)
{
    return qint64(std::llround(double(date.toMSecsSinceEpoch()) / 1000.0));
}

// The record.

void ZVUser::encodeWithCoder(QBKeyedArchiver& coder) const
{
    coder.encodeBool(verified_, QStringLiteral("verified"));
    coder.encodeInt64(ID_, QStringLiteral("ID"));
    coder.encodeObject(mail_.isNull() ? QVariant() : QVariant(mail_), QStringLiteral("mail"));
    coder.encodeObject(firstName_.isNull() ? QVariant() : QVariant(firstName_), QStringLiteral("firstName"));
    coder.encodeObject(lastName_.isNull() ? QVariant() : QVariant(lastName_), QStringLiteral("lastName"));
}

void ZVUser::initWithCoder(QBKeyedUnarchiver& coder)
{
    verified_ = coder.decodeBool(QStringLiteral("verified"));
    ID_ = coder.decodeInt64(QStringLiteral("ID"));
    mail_ = coder.decodeString(QStringLiteral("mail"));
    firstName_ = coder.decodeString(QStringLiteral("firstName"));
    lastName_ = coder.decodeString(QStringLiteral("lastName"));
}

void ZVUser::save()
{
    QBError error;
    if (!defaults_->archiveObject(qbWrap(this), DefaultsKey, &error))
        qCWarning(lcZVBank) << "The account-service user was not saved:" << error.message();
    QBNotificationCenter::defaultCenter().post(DidUpdateNotification, this);
}

void ZVUser::updateWithObject(const QVariantMap& object)
{
    const qint64 newID = integerValue(object.value(QStringLiteral("id")));
    if (newID != ID_) {
        QBPushManager* push = pushManager_ ? pushManager_ : QBPushManager::sharedManager();
        push->registerDeviceForNetwork(PushNetwork, QString::number(newID));
    }
    setID(newID);
    setMail(textValue(object.value(QStringLiteral("mail"))));
    setFirstName(textValue(object.value(QStringLiteral("firstName"))));
    setLastName(textValue(object.value(QStringLiteral("lastName"))));
    setVerified(object.value(QStringLiteral("isVerified")).toBool());
    save();
}

void ZVUser::logout()
{
    // The secrets are keyed by the mail: they go while it is still known.
    setAccessToken(QString());
    setAccessTokenExpirationDate(QDateTime());
    setRefreshToken(QString());
    setPassword(QString());
    setID(0);
    setMail(QString());
    setFirstName(QString());
    setLastName(QString());
    setVerified(false);
    save();
}

// Settings.

QUrl ZVUser::serviceURL(const QString& path) const
{
    const QString base = defaults_->stringForKey(ServiceURLDefaultsKey);
    const QUrl url(base + path, QUrl::StrictMode);
    if (base.isEmpty() || !isHTTPS(url) || !url.userInfo().isEmpty()) {
        qCWarning(lcZVBank) << "No account-service request: the service address is not an https address";
        return {};
    }
    return url;
}

QUrl ZVUser::serviceAddress() const
{
    const QUrl url(defaults_->stringForKey(ServiceURLDefaultsKey), QUrl::StrictMode);
    return isHTTPS(url) && url.userInfo().isEmpty() ? url : QUrl();
}

QString ZVUser::clientID() const { return defaults_->stringForKey(ClientIDDefaultsKey); }
QString ZVUser::clientSecret() const { return defaults_->stringForKey(ClientSecretDefaultsKey); }

// Tokens.

void ZVUser::login(ErrorHandler handler, ConnectionBlock block)
{
    if (hasUsableAccessToken()) {
        handler(QString());
        return;
    }
    const QString refresh = refreshToken();
    if (!refresh.isEmpty()) {
        getAccessTokenWithParameters({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                      {QStringLiteral("refresh_token"), refresh},
                                      {QStringLiteral("client_id"), clientID()},
                                      {QStringLiteral("client_secret"), clientSecret()}},
                                     std::move(handler), std::move(block));
        return;
    }
    const QString secret = password();
    if (!mail_.isEmpty() && !secret.isEmpty()) {
        getAccessTokenWithParameters({{QStringLiteral("grant_type"), QStringLiteral("password")},
                                      {QStringLiteral("username"), mail_},
                                      {QStringLiteral("password"), secret},
                                      {QStringLiteral("client_id"), clientID()},
                                      {QStringLiteral("client_secret"), clientSecret()}},
                                     std::move(handler), std::move(block));
        return;
    }
    handler(noUserAccount());
}

void ZVUser::getAccessTokenWithParameters(const QVariantMap& parameters, ErrorHandler handler, ConnectionBlock block)
{
    const QUrl url = serviceURL(QStringLiteral("oauth/token"));
    if (url.isEmpty()) {
        handler(connectionFailed());
        return;
    }
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QBURLRequest request = QB::requestWithURLURLEncodedPOSTParameters(url, parameters);
    request.setDeadline(requestDeadline_);
    std::weak_ptr<bool> alive = alive_;
    auto connection = QBJSONConnection::create(request, [=, this](QBURLConnection* finished, bool failed) {
        tell(block, nullptr);
        if (alive.expired())
            return;
        const QVariant reply = static_cast<QBJSONConnection*>(finished)->JSONObject();
        const QVariantMap fields = reply.toMap();
        const bool granted = !failed && reply.typeId() == QMetaType::QVariantMap
                             && !textValue(fields.value(QStringLiteral("access_token"))).isEmpty()
                             && fields.value(QStringLiteral("token_type")) == QVariant(QStringLiteral("Bearer"));
        if (granted) {
            QString error;
            handler(storeGrant(fields, start, &error) ? QString() : error);
            return;
        }
        if (!refreshToken().isEmpty()) {
            // A refused refresh token is dropped; the log-in starts again without it.
            QString error;
            if (!setRefreshToken(QString(), &error)) {
                handler(error);
                return;
            }
            login(handler, block);
            return;
        }
        const QString description = textValue(fields.value(QStringLiteral("error_description")));
        handler(description.isEmpty() ? failureText(finished) : plainText(description));
    });
    connection->setMaximumBodySize(MaximumReplyBytes);
    tell(block, connection.get());
}

bool ZVUser::storeGrant(const QVariantMap& reply, const QDateTime& start, QString* error)
{
    // A lifetime missing or below zero gives a token good for this request only.
    const qint64 lifetime = std::max<qint64>(0, integerValue(reply.value(QStringLiteral("expires_in"))));
    if (setAccessToken(reply.value(QStringLiteral("access_token")).toString(), error)
        && setAccessTokenExpirationDate(start.addSecs(lifetime), error)
        && setRefreshToken(textValue(reply.value(QStringLiteral("refresh_token"))), error))
        return true;
    setAccessToken(QString());
    return false;
}

// Requests.

void ZVUser::sendRequest(const QBURLRequest& request, bool needsAuthentication, ResultHandler handler,
                         ConnectionBlock block)
{
    if (!isHTTPS(request.URL())) {
        handler(QVariant(), connectionFailed());
        return;
    }
    if (!needsAuthentication) {
        send(request, false, QString(), std::move(handler), std::move(block));
        return;
    }
    if (hasUsableAccessToken()) {
        send(request, true, accessToken(), std::move(handler), std::move(block));
        return;
    }
    sendAuthenticated(request, std::move(handler), std::move(block));
}

void ZVUser::sendAuthenticated(const QBURLRequest& request, ResultHandler handler, ConnectionBlock block)
{
    std::weak_ptr<bool> alive = alive_;
    login(
        [=, this](const QString& error) {
            if (alive.expired())
                return;
            if (!error.isNull()) {
                handler(QVariant(), error);
                return;
            }
            // The token just granted serves this request whatever its lifetime, so a short
            // one cannot make every request ask for another.
            const QString token = accessToken();
            if (token.isEmpty()) {
                handler(QVariant(), noUserAccount());
                return;
            }
            send(request, true, token, handler, block);
        },
        block);
}

void ZVUser::send(QBURLRequest request, bool needsAuthentication, const QString& token, ResultHandler handler,
                  ConnectionBlock block)
{
    if (needsAuthentication)
        request.setValue("Bearer " + token.toUtf8(), "Authorization");
    request.setValue(QStringLiteral("Zelvano 6;%1").arg(QBApplicationInfo::version()).toUtf8(), "User-Agent");
    request.setValue(QBLocalizedString(QStringLiteral("APILanguage")).toUtf8(), "Accept-Language");
    request.setDeadline(requestDeadline_);
    std::weak_ptr<bool> alive = alive_;
    auto connection = QBJSONConnection::create(request, [=, this](QBURLConnection* finished, bool failed) {
        tell(block, nullptr);
        if (!alive.expired())
            handleReply(finished, failed, needsAuthentication, handler);
    });
    connection->setMaximumBodySize(MaximumReplyBytes);
    tell(block, connection.get());
}

void ZVUser::handleReply(QBURLConnection* connection, bool failed, bool needsAuthentication,
                         const ResultHandler& handler)
{
    const int status = connection->response().statusCode();
    if (!failed && status == 200) {
        handler(static_cast<QBJSONConnection*>(connection)->JSONObject(), QString());
        return;
    }
    if (needsAuthentication && status == 401) {
        qCInfo(lcZVBank) << "The account service refused the credentials; signing out";
        logout();
        handler(QVariant(), noUserAccount());
        return;
    }
    if (failed) {
        handler(QVariant(), failureText(connection));
        return;
    }
    const QVariant reply = static_cast<QBJSONConnection*>(connection)->JSONObject();
    const QString error = reply.typeId() == QMetaType::QVariantMap
                              ? textValue(reply.toMap().value(QStringLiteral("error")))
                              : QString();
    handler(QVariant(), error.isEmpty() ? unknownError(QString::fromUtf8(connection->data()))
                                        : plainText(error));
}

void ZVUser::callServiceGET(const QString& path, const QVariantMap& parameters, bool needsAuthentication,
                            ResultHandler handler, ConnectionBlock block)
{
    const QUrl url = serviceURL(path);
    if (url.isEmpty()) {
        handler(QVariant(), connectionFailed());
        return;
    }
    sendRequest(QB::requestWithURLGETParameters(url, parameters), needsAuthentication, std::move(handler),
                std::move(block));
}

void ZVUser::callServicePOST(const QString& path, const QVariantMap& parameters, bool needsAuthentication,
                             ResultHandler handler, ConnectionBlock block)
{
    const QUrl url = serviceURL(path);
    if (url.isEmpty()) {
        handler(QVariant(), connectionFailed());
        return;
    }
    sendRequest(QB::requestWithURLPOSTParameters(url, parameters), needsAuthentication, std::move(handler),
                std::move(block));
}

void ZVUser::callService(const QString& path, const QByteArray& method, const std::optional<QVariant>& object,
                         bool needsAuthentication, ResultHandler handler, ConnectionBlock block)
{
    const QUrl url = serviceURL(path);
    if (url.isEmpty()) {
        handler(QVariant(), connectionFailed());
        return;
    }
    QBURLRequest request(url);
    request.setHTTPMethod(method);
    request.setTimeoutInterval(60);
    request.setReloadsIgnoringCache(true);
    request.setValue("application/json", "Content-Type");
    if (object) {
        QBError error;
        const std::optional<QByteArray> body = QBJSONSerialization::dataWithJSONObject(*object, &error);
        if (!body) {
            handler(QVariant(), error.message());
            return;
        }
        request.setHTTPBody(*body);
    }
    sendRequest(request, needsAuthentication, std::move(handler), std::move(block));
}

// Account calls.

void ZVUser::handleUserReply(const QVariant& result, const QString& error, const ErrorHandler& handler)
{
    if (result.typeId() == QMetaType::QVariantMap && result.toMap().contains(QStringLiteral("id")))
        updateWithObject(result.toMap());
    handler(error);
}

void ZVUser::signup(ErrorHandler handler, ConnectionBlock block)
{
    QVariantMap body;
    const QString secret = password();
    if (!mail_.isNull())
        body.insert(QStringLiteral("mail"), mail_);
    if (!secret.isNull())
        body.insert(QStringLiteral("password"), secret);
    if (!firstName_.isNull())
        body.insert(QStringLiteral("firstName"), firstName_);
    if (!lastName_.isNull())
        body.insert(QStringLiteral("lastName"), lastName_);
    callService(QStringLiteral("user"), "POST", QVariant(body), false,
                [this, handler](const QVariant& result, const QString& error) { handleUserReply(result, error, handler); },
                std::move(block));
}

void ZVUser::update()
{
    callService(QStringLiteral("user"), "GET", std::nullopt, true, [this](const QVariant& result, const QString&) {
        if (result.typeId() == QMetaType::QVariantMap && result.toMap().contains(QStringLiteral("id")))
            updateWithObject(result.toMap());
    });
}

void ZVUser::saveNames(ErrorHandler handler, ConnectionBlock block)
{
    QVariantMap body;
    if (!firstName_.isNull())
        body.insert(QStringLiteral("firstName"), firstName_);
    if (!lastName_.isNull())
        body.insert(QStringLiteral("lastName"), lastName_);
    callService(QStringLiteral("user"), "PUT", QVariant(body), true,
                [this, handler](const QVariant& result, const QString& error) { handleUserReply(result, error, handler); },
                std::move(block));
}

void ZVUser::deleteAccount(ErrorHandler handler, ConnectionBlock block)
{
    callService(QStringLiteral("user"), "DELETE", std::nullopt, true,
                [handler](const QVariant&, const QString& error) { handler(error); }, std::move(block));
}

void ZVUser::sendValidationMail(MessageHandler handler, ConnectionBlock block)
{
    callService(QStringLiteral("user/sendVerificationMail"), "POST", std::nullopt, true,
                [handler](const QVariant& result, const QString& error) {
                    handler(textValue(result.toMap().value(QStringLiteral("message"))), error);
                },
                std::move(block));
}

void ZVUser::log(const QVariant& data)
{
    const QVariantMap body = {{QStringLiteral("ID"), ID_},
                              {QStringLiteral("mail"), mail_.isNull() ? QVariant() : QVariant(mail_)},
                              {QStringLiteral("data"), data},
                              {QStringLiteral("OS"), QStringLiteral("Linux")}};
    callService(QStringLiteral("log"), "POST", QVariant(body), false, [](const QVariant&, const QString&) {});
}

// The aggregation relay.

bool ZVUser::isSafePathIdentifier(const QString& identifier)
{
    if (identifier.isEmpty())
        return false;
    return std::all_of(identifier.begin(), identifier.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
               || c == u'_';
    });
}

void ZVUser::getLinxoProviders(const QString& filter, ProvidersHandler handler, ConnectionBlock block)
{
    QVariantMap parameters;
    if (!filter.isEmpty())
        parameters.insert(QStringLiteral("search"), filter);
    callServiceGET(QStringLiteral("Linxo/providers"), parameters, false,
                   [handler](const QVariant& result, const QString& error) {
                       if (!error.isNull())
                           handler(std::nullopt, error);
                       else
                           handler(recordsFromReply<ZVLinxoProvider>(result), QString());
                   },
                   std::move(block));
}

void ZVUser::getLinxoCountries(CountriesHandler handler, ConnectionBlock block)
{
    callServiceGET(QStringLiteral("Linxo/countries"), {}, false,
                   [handler](const QVariant& result, const QString& error) {
                       if (!error.isNull()) {
                           handler(std::nullopt, error);
                           return;
                       }
                       QStringList names;
                       for (const QVariant& code : result.toList()) {
                           const QString name = ZVLinxoProvider::countryName(textValue(code));
                           if (!name.isEmpty())
                               names.append(name);
                       }
                       QCollator collator;
                       std::sort(names.begin(), names.end(), collator);
                       handler(names, QString());
                   },
                   std::move(block));
}

ZVUser::WidgetSession ZVUser::widgetSessionFromReply(const QVariant& reply)
{
    WidgetSession session;
    const QString address = textValue(reply.toMap().value(QStringLiteral("url")));
    if (address.isEmpty())
        return session;
    const QUrl url(address, QUrl::StrictMode);
    if (!isHTTPS(url)) {
        qCWarning(lcZVBank) << "Widget address ignored: not an https address";
        return session;
    }
    session.widgetURL = url;
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("close_url") || name == QLatin1String("redirect_url"))
            session.closeURL = QUrl(value);
        else if (name == QLatin1String("aspsp_callback_uri"))
            session.callbackURL = QUrl(value);
    }
    return session;
}

void ZVUser::createLinxoWidgetSession(const QString& service, WidgetSessionHandler handler, ConnectionBlock block)
{
    callServicePOST(QStringLiteral("user/Linxo/widget/") + service, {}, true,
                    [handler](const QVariant& result, const QString& error) {
                        handler(error.isNull() ? widgetSessionFromReply(result) : WidgetSession(), error);
                    },
                    std::move(block));
}

void ZVUser::createLinxoWidgetSessionForManagingConnection(WidgetSessionHandler handler, ConnectionBlock block)
{
    createLinxoWidgetSession(QStringLiteral("manageConnections"), std::move(handler), std::move(block));
}

void ZVUser::createLinxoWidgetSessionForAddingConnection(WidgetSessionHandler handler, ConnectionBlock block)
{
    createLinxoWidgetSession(QStringLiteral("addConnection"), std::move(handler), std::move(block));
}

void ZVUser::createLinxoWidgetSessionForEditingCredentials(const ZVLinxoConnection& connection,
                                                           WidgetSessionHandler handler, ConnectionBlock block)
{
    if (!isSafePathIdentifier(connection.ID()) || !isSafePathIdentifier(connection.providerID())) {
        qCWarning(lcZVBank) << "No widget session: the connection's identifiers cannot go into an address";
        handler(WidgetSession(), unknownError(QStringLiteral("invalid connection identifier")));
        return;
    }
    createLinxoWidgetSession(
        QStringLiteral("connections/%1/providers/%2/editCredentials").arg(connection.ID(), connection.providerID()),
        std::move(handler), std::move(block));
}

void ZVUser::createLinxoWidgetSessionForManagingAccounts(const ZVLinxoConnection& connection,
                                                         WidgetSessionHandler handler, ConnectionBlock block)
{
    if (!isSafePathIdentifier(connection.ID())) {
        qCWarning(lcZVBank) << "No widget session: the connection's identifier cannot go into an address";
        handler(WidgetSession(), unknownError(QStringLiteral("invalid connection identifier")));
        return;
    }
    createLinxoWidgetSession(QStringLiteral("connections/%1/manageAccounts").arg(connection.ID()),
                             std::move(handler), std::move(block));
}

QVariant ZVUser::linxoConnectionsNeedingUserActionValue() const
{
    if (!connectionsNeedingUserAction_)
        return {};
    QVariantList list;
    for (const auto& connection : *connectionsNeedingUserAction_)
        list.append(qbWrap(connection.get()));
    return list;
}

void ZVUser::setConnectionsNeedingUserAction(
    const std::optional<QList<std::shared_ptr<ZVLinxoConnection>>>& connections)
{
    connectionsNeedingUserAction_ = connections;
    didChangeValueForKey(u"linxoConnectionsNeedingUserAction");
}

void ZVUser::handleConnectionList(const QVariant& result, const QString& error, const ConnectionsHandler& handler)
{
    if (!error.isNull()) {
        setConnectionsNeedingUserAction(std::nullopt);
        handler(std::nullopt, error);
        return;
    }
    const auto connections = recordsFromReply<ZVLinxoConnection>(result);
    QList<std::shared_ptr<ZVLinxoConnection>> needing;
    for (const auto& connection : connections) {
        if (connection->needsToEditCredentials())
            needing.append(connection);
    }
    setConnectionsNeedingUserAction(needing);
    handler(connections, QString());
}

void ZVUser::getLinxoConnections(ConnectionsHandler handler, ConnectionBlock block)
{
    callServiceGET(QStringLiteral("user/Linxo/connections"), {}, true,
                   [this, handler](const QVariant& result, const QString& error) {
                       handleConnectionList(result, error, handler);
                   },
                   std::move(block));
}

void ZVUser::synchronizeLinxoConnections(ConnectionsHandler handler, ConnectionBlock block)
{
    callServicePOST(QStringLiteral("user/Linxo/connections/synchronize"), {}, true,
                    [this, handler](const QVariant& result, const QString& error) {
                        handleConnectionList(result, error, handler);
                    },
                    std::move(block));
}

void ZVUser::deleteLinxoConnection(const ZVLinxoConnection& connection, ErrorHandler handler, ConnectionBlock block)
{
    if (!isSafePathIdentifier(connection.ID())) {
        qCWarning(lcZVBank) << "No deletion: the connection's identifier cannot go into an address";
        handler(unknownError(QStringLiteral("invalid connection identifier")));
        return;
    }
    callService(QStringLiteral("user/Linxo/connections/%1").arg(connection.ID()), "DELETE", std::nullopt, true,
                [handler](const QVariant&, const QString& error) { handler(error); }, std::move(block));
}

void ZVUser::checkLinxoConnections()
{
    getLinxoConnections([](const auto&, const QString&) {});
}

void ZVUser::getLinxoAccounts(AccountsHandler handler, ConnectionBlock block)
{
    callServiceGET(QStringLiteral("user/Linxo/accounts"), {}, true,
                   [handler](const QVariant& result, const QString& error) {
                       if (!error.isNull())
                           handler(std::nullopt, error);
                       else
                           handler(recordsFromReply<ZVLinxoAccountInfo>(result), QString());
                   },
                   std::move(block));
}

void ZVUser::getLinxoTransactions(const ZVLinxoAccountInfo& account, const std::optional<QDateTime>& fromDate,
                                  TransactionsHandler handler, ConnectionBlock block)
{
    getLinxoTransactions(account, fromDate, 1, std::move(handler), std::move(block));
}

void ZVUser::getLinxoTransactions(const ZVLinxoAccountInfo& account, const std::optional<QDateTime>& fromDate,
                                  int page, TransactionsHandler handler, ConnectionBlock block)
{
    auto state = std::make_shared<PageState>();
    state->path = QStringLiteral("user/Linxo/accounts/%1/transactions").arg(account.ID());
    if (fromDate && fromDate->isValid())
        state->parameters.insert(QStringLiteral("startDate"), roundedSecondsSinceEpoch(*fromDate));
    state->page = page;
    state->handler = std::move(handler);
    state->block = std::move(block);
    requestTransactionPage(state);
}

// One page at a time, each joined to the one list; a server that ignores "page" (the same
// page again) or never ends is stopped.
void ZVUser::requestTransactionPage(const std::shared_ptr<PageState>& state)
{
    QVariantMap parameters = state->parameters;
    parameters.insert(QStringLiteral("page"), state->page);
    ++state->pagesRequested;
    callServiceGET(state->path, parameters, true,
                   [this, state](const QVariant& result, const QString& error) {
                       const bool first = state->pagesRequested == 1;
                       if (!error.isNull()) {
                           state->handler(first ? std::nullopt : std::optional(std::move(state->transactions)), error);
                           return;
                       }
                       const QVariantList page = result.toList();
                       if (page.isEmpty()) {
                           // Not a conditional: its const branch would copy the list instead of moving it.
                           if (first)
                               state->handler(page, QString());
                           else
                               state->handler(std::move(state->transactions), QString());
                           return;
                       }
                       QString stop;
                       if (page == state->previousPage)
                           stop = QStringLiteral("page %1 repeats the page before it").arg(state->page);
                       else if (state->pagesRequested >= MaximumTransactionPages)
                           stop = QStringLiteral("more than %1 pages of transactions").arg(MaximumTransactionPages);
                       if (!stop.isEmpty()) {
                           qCWarning(lcZVBank) << "Transaction download stopped:" << stop;
                           state->handler(std::move(state->transactions), unknownError(stop));
                           return;
                       }
                       state->transactions.append(page);
                       state->previousPage = page;
                       ++state->page;
                       requestTransactionPage(state);
                   },
                   state->block);
}

QVariantMap ZVUser::categoryLabels(const QVariantList& categories)
{
    QHash<QString, QVariantMap> index;
    for (const QVariant& element : categories) {
        const QVariantMap category = element.toMap();
        if (category.contains(QStringLiteral("id")))
            index.insert(category.value(QStringLiteral("id")).toString(), category);
    }
    QVariantMap labels;
    for (const QVariant& element : categories) {
        const QVariantMap category = element.toMap();
        if (!category.contains(QStringLiteral("id")))
            continue;
        const QString ID = category.value(QStringLiteral("id")).toString();
        QString label = category.value(QStringLiteral("label")).toString();
        QSet<QString> path = {ID};
        QString parentID = category.value(QStringLiteral("parent")).toMap().value(QStringLiteral("id")).toString();
        while (!parentID.isEmpty() && index.contains(parentID)) {
            if (path.contains(parentID)) {
                qCWarning(lcZVBank) << "The parents of category" << ID << "loop back; its label stops there";
                break;
            }
            path.insert(parentID);
            const QVariantMap& parent = index[parentID];
            label = QStringLiteral("%1 : %2").arg(parent.value(QStringLiteral("label")).toString(), label);
            parentID = parent.value(QStringLiteral("parent")).toMap().value(QStringLiteral("id")).toString();
        }
        labels.insert(ID, label);
    }
    return labels;
}

void ZVUser::getLinxoCategories(CategoriesHandler handler, ConnectionBlock block)
{
    callServiceGET(QStringLiteral("user/Linxo/categories"), {}, true,
                   [handler](const QVariant& result, const QString& error) {
                       handler(error.isNull() ? categoryLabels(result.toList()) : QVariantMap(), error);
                   },
                   std::move(block));
}
