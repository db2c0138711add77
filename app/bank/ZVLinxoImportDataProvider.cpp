/*
 * Downloads accounts and transactions from the Linxo service and turns them into one JSON document
 * for the JSON import plug-in. A download runs login, then the categories, then the accounts one
 * after another, each page by page. The steps pass errors to handlers as strings, where a null
 * string means success, so test isNull and not isEmpty. Tokens live in the secret store under the
 * mail address. callService sends the token and, on a 401, has the terms accepted or the user
 * logged in again before it repeats the call.
 */
#include "bank/ZVLinxoImportDataProvider.h"

#include "bank/ZVBankJSON.h"
#include "bank/ZVBankLogging.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoLoginWindowFactory.h"
#include "accounts/ZVSecretStore.h"
#include "bank/ZVUser.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBStringExtensions.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "platform/QBWeakPointer.h"
#include "store/QBStoredClassBuilder.h"
#include "sync/http/QBJSONConnection.h"
#include "sync/http/QBJSONSerialization.h"
#include "sync/http/QBURLConnection.h"
#include "sync/http/QBURLRequestExtensions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <cmath>

using D = ZVLinxoImportDataProvider;
using namespace ZVLinxoImportSupport;
using ZVModelSupport::fillFormat;

namespace {

// The placeholder is filled in by keychainService. Together with the mail address each name
// selects one item, so a sign-in consists of three items that have to match one another.
const QString AccessTokenService = QStringLiteral("%@ Linxo Access Token");
const QString ExpirationService = QStringLiteral("%@ Linxo Access Token Expiration Date");
const QString RefreshTokenService = QStringLiteral("%@ Linxo Refresh Token");
const QString ShippedAuthorizationURL = QStringLiteral("https://auth.linxo.com/");
const QString ShippedAPIURL = QStringLiteral("https://api.linxo.com/v2.1/");
const QString ShippedEmbeddingURL = QStringLiteral("https://embed.linxo.com/");
const QString ShippedClientID = QStringLiteral("8e1c40b2-7a95-4c3e-9d0f-2b6e71a4d8c5");
const QString ShippedClientSecret = QStringLiteral("a481bdad585ac55173db");
// Beyond this an "expires_in" is not a real lifetime (and would overflow the date).
constexpr qint64 MaximumTokenLifetime = 10LL * 366 * 24 * 3600;

// Takes precedence over the standard defaults in userDefaults() while it is set; the pointer is
// not owned here.
QBUserDefaults* injectedDefaults = nullptr;

// Turns the stored JSON text into a readable description for the synchronised change of the
// account list.
QString describeAccountInfos(const QVariant& value)
{
    return accountInfosDescription(accountInfosFromJSON(value.toString()));
}

QString text(const char* key)
{
    return QBLocalizedString(QString::fromLatin1(key));
}

// The log is HTML, as the tags written by getDataWithCompletionHandler show, so text from the
// service or the user has to pass through here before it is logged.
QString escaped(const QString& value)
{
    return QB::stringForEmbeddingInHTML(value);
}

// The URL alphabet without padding has no plus, slash or equals sign, so the result can stand in a
// query unchanged. The S256 code challenge is also defined in this form.
QString base64URL(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Draws from the operating system's generator, because the results serve as sign-in secrets. The
// text is longer than the byte count: 16 bytes give 22 characters and 32 bytes give 43, the
// shortest length the PKCE standard permits for a verifier.
QString randomToken(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return base64URL(random);
}

// Accepts strings and numbers alike, since an identifier may arrive as either: "42" is returned as
// it is and the number 42 by way of its decimal text. Other types give a null string, which
// callers treat as a missing value.
QString valueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (const std::optional<QBDecimal> number = decimalValue(value))
        return plainText(*number);
    return {};
}

QString parameterText(const QVariant& value)
{
    return QB::URLRequestParameterDescription(value);
}

} // namespace

QB_DEFINE_STORED_CLASS(ZVLinxoImportDataProvider, ZVImportDataProvider, [](QBStoredClassBuilder<ZVLinxoImportDataProvider>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("Linxo_mail"), QBColumnEncoding::String, QStringLiteral("mail")}, &D::mail, &D::setMail)
        .synchronizedAs(QStringLiteral("LinxoImportDataProvider.mail"))
        .archivedAs(QStringLiteral("mail"));
    // The list is stored as one JSON text column but can also be set as objects through
    // setAccountInfos. Copying, encoding and decoding are left to the class, which does them in
    // takeValuesFrom, encodeWithCoder and initWithCoder.
    c.field({AccountInfosColumn, QBColumnEncoding::String, QStringLiteral("accountInfosJSON")}, &D::accountInfosJSON,
            &D::setAccountInfosJSON)
        .alsoSetBy(&D::setAccountInfos)
        .synchronizedAs(AccountInfosChangeKey, describeAccountInfos)
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.property(QStringLiteral("accountInfosDescription"), &D::accountInfosDescription)
        .dependsOn({QStringLiteral("accountInfosJSON")});
    c.property(QStringLiteral("accountInfos"), &D::accountInfoRecords).dependsOn({QStringLiteral("accountInfosJSON")});
    // The three token properties are looked up in the secret store by mail address, so a change of
    // mail changes their values too.
    c.property(QStringLiteral("accessToken"), &D::accessToken).dependsOn({QStringLiteral("mail")});
    c.property(QStringLiteral("accessTokenExpirationDate"), &D::accessTokenExpirationDate).dependsOn({QStringLiteral("mail")});
    c.property(QStringLiteral("refreshToken"), &D::refreshToken).dependsOn({QStringLiteral("mail")});
    c.creatable();
})

ZVLinxoImportDataProvider::ZVLinxoImportDataProvider() = default;

ZVLinxoImportDataProvider::~ZVLinxoImportDataProvider()
{
    // A request may still be running when the provider goes away; it is cancelled instead of being
    // left to finish for nobody.
    if (connection_)
        connection_->cancel();
}

// Settings

void ZVLinxoImportDataProvider::registerDefaults(QBUserDefaults* defaults)
{
    // Begins with the values already registered, so that they are handed over again together with
    // the ones added here.
    QVariantMap values = defaults->registeredDefaults();
    values.insert(AuthorizationURLDefaultsKey, ShippedAuthorizationURL);
    values.insert(APIURLDefaultsKey, ShippedAPIURL);
    values.insert(EmbeddingURLDefaultsKey, ShippedEmbeddingURL);
    values.insert(RedirectURIDefaultsKey, QString());
    values.insert(ClientIDDefaultsKey, ShippedClientID);
    values.insert(ClientSecretDefaultsKey, ShippedClientSecret);
    defaults->registerDefaults(values);
}

QBUserDefaults* ZVLinxoImportDataProvider::userDefaults()
{
    if (injectedDefaults)
        return injectedDefaults;
    // The static initialiser runs once, on the first call without injected defaults, so the
    // shipped values are registered before the first setting is read from the standard defaults.
    static QBUserDefaults* standard = [] {
        QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        registerDefaults(defaults);
        return defaults;
    }();
    return standard;
}

void ZVLinxoImportDataProvider::setUserDefaults(QBUserDefaults* defaults)
{
    injectedDefaults = defaults;
}

QString ZVLinxoImportDataProvider::setting(const QString& defaultsKey)
{
    return userDefaults()->stringForKey(defaultsKey);
}

// Joins base and path as plain text without adding a slash, so a base setting has to end in one:
// "v2.1/" and "accounts" give "v2.1/accounts". With an empty path it checks the setting itself, as
// is done for the redirect address. An empty URL means failure, and callers must test for it
// before sending.
QUrl ZVLinxoImportDataProvider::endpoint(const QString& defaultsKey, const QString& path)
{
    const QString base = setting(defaultsKey);
    const QUrl url(base + path, QUrl::StrictMode);
    // Requests carry tokens and the client secret, so anything but https is refused, as are
    // addresses without a host or with a user name in them.
    if (base.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()
        || !url.userInfo().isEmpty()) {
        qCWarning(lcZVBank) << "No aggregation request: the setting" << defaultsKey << "is not an https address";
        return {};
    }
    return url;
}

QString ZVLinxoImportDataProvider::providerDescription() const
{
    return text("Linxo");
}

// Stored values

void ZVLinxoImportDataProvider::setMail(const QString& mail)
{
    // Setting the same address again must leave no undo step and no modification behind.
    if (mail == mail_)
        return;
    // Values arriving from the store are not edits by the user, so they register no undo here and
    // count as no modification below. Undo goes through this same setter, which registers the
    // opposite step in turn. Keychain items are not moved: after a change the tokens are those of
    // the new address.
    if (!isLoadingValues()) {
        const QString old = mail_;
        registerUndo([this, old] { setMail(old); });
    }
    mail_ = mail;
    didChangeValueForKey(QStringLiteral("mail"));
    if (!isLoadingValues())
        addModification();
}

void ZVLinxoImportDataProvider::setAccountInfos(const ZVLinxoAccountInfos& infos)
{
    setStoredValue<&D::setAccountInfos>(accountInfos_, infos);
}

// A source of another class leaves the account list as it is; just the base class's part is taken
// then.
void ZVLinxoImportDataProvider::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVImportDataProvider::takeValuesFrom(source);
    // The list itself: a download's in-place changes reach the original.
    if (const auto* other = dynamic_cast<const ZVLinxoImportDataProvider*>(&source))
        accountInfos_ = other->accountInfos_;
}

// Counterpart of initWithCoder: both let the base class go first and then handle the account list,
// which the class definition leaves to them. A change to one needs the matching change in the
// other.
void ZVLinxoImportDataProvider::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVImportDataProvider::encodeWithCoder(coder);
    accountInfos_.encodeWithCoder(coder);
}

void ZVLinxoImportDataProvider::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVImportDataProvider::initWithCoder(coder);
    accountInfos_.initWithCoder(coder);
}

// Keychain

QString ZVLinxoImportDataProvider::secret(const QString& serviceFormat) const
{
    // Without a mail address there is no item to look up. The null string reads like a missing
    // token, so login goes on to its next way of getting one.
    if (mail_.isEmpty())
        return {};
    return secretStore()->password(keychainService(serviceFormat), mail_);
}

// Returns false when there is no mail address or the store refuses the value. Tokens are cleared
// by storing an empty string through here, which is why readers test for isEmpty.
bool ZVLinxoImportDataProvider::setSecret(const QString& value, const QString& serviceFormat)
{
    if (mail_.isEmpty())
        return false;
    QBError error;
    if (!secretStore()->setPassword(value, keychainService(serviceFormat), mail_, &error)) {
        qCWarning(lcZVBank) << "The aggregation sign-in could not be kept in the keychain:" << error.message();
        return false;
    }
    return true;
}

QString ZVLinxoImportDataProvider::accessToken() const { return secret(AccessTokenService); }
bool ZVLinxoImportDataProvider::setAccessToken(const QString& token) { return setSecret(token, AccessTokenService); }
QString ZVLinxoImportDataProvider::refreshToken() const { return secret(RefreshTokenService); }
bool ZVLinxoImportDataProvider::setRefreshToken(const QString& token) { return setSecret(token, RefreshTokenService); }

QDateTime ZVLinxoImportDataProvider::accessTokenExpirationDate() const
{
    // A missing or unreadable entry converts to 0, which is 1 January 1970, so it counts as long
    // expired and the access token is not reused.
    return QDateTime::fromSecsSinceEpoch(secret(ExpirationService).toLongLong(), Qt::UTC);
}

bool ZVLinxoImportDataProvider::setAccessTokenExpirationDate(const QDateTime& date)
{
    // An invalid date is stored as 0, the value that reads back as expired; finishServiceCall
    // relies on this to forget the expiry.
    const qint64 seconds = date.isValid() ? ZVUser::roundedSecondsSinceEpoch(date) : 0;
    return setSecret(QString::number(seconds), ExpirationService);
}

// Plug-in and filing

QList<const QBClass*> ZVLinxoImportDataProvider::allowedPluginClasses() const
{
    return {&ZVJSONImportPlugin::staticClass()};
}

void ZVLinxoImportDataProvider::createPlugin()
{
    // The base class has to create the plug-in first, since plugin() is what gets configured next.
    ZVImportDataProvider::createPlugin();
    configurePlugin(plugin(), false);
}

QList<ZVTransaction*> ZVLinxoImportDataProvider::createTransactionsInDatabaseManager(QBDatabaseManager* manager)
{
    // Has to happen before the base class creates the transactions, or the dropped balances would
    // already have become transactions.
    if (status() == UnmappedValuesChecked)
        dropInitialBalancesOfFilledAccounts(*this);
    return ZVImportDataProvider::createTransactionsInDatabaseManager(manager);
}

// Connections

void ZVLinxoImportDataProvider::send(const QBURLRequest& request, const ConnectionBlock& block,
                                     std::function<void(QBURLConnection* connection, bool failed)> reply)
{
    // The reply can arrive after the provider is gone. It is still passed on in that case, so each
    // reply function checks its own weak pointer.
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    auto connection = QBJSONConnection::create(request, [weak, block, reply](QBURLConnection* done, bool failed) {
        ZVLinxoImportDataProvider* self = weak.get();
        // Cleared before the reply runs, because the reply often sends the next request and stores
        // its connection here. The comparison keeps a late reply from clearing a newer connection.
        if (self && self->connection_.get() == done)
            self->connection_.reset();
        // A null pointer tells the caller that the connection it was given earlier is finished.
        if (block)
            block(nullptr);
        reply(done, failed);
    });
    // Limits how much of a reply is taken in, whatever length the server sends.
    connection->setMaximumBodySize(MaximumReplyBytes);
    // Held as a member so that the destructor can cancel it. There is one slot, so a further
    // request replaces the connection remembered here.
    connection_ = connection;
    if (block)
        block(connection.get());
}

QString ZVLinxoImportDataProvider::title() const
{
    return fillFormat(QStringLiteral("%@ - %@"), {text("Linxo"), mail_});
}

// Log-in

void ZVLinxoImportDataProvider::login(const ErrorHandler& handler, const ConnectionBlock& block)
{
    // Tries the cheapest way first: the stored access token, then the refresh token, then the
    // sign-in window. finishTokenRequest and finishServiceCall steer this choice by clearing
    // stored tokens before they call login again.
    const QDateTime expiry = accessTokenExpirationDate();
    // The token must outlast the margin and not merely the present moment, so that it does not
    // expire in the middle of the calls that follow.
    if (!accessToken().isEmpty() && QBClock::now().secsTo(expiry) > TokenReuseMargin) {
        logLine(fillFormat(text("AccessTokenValidUntil"),
                           {escaped(QBDateFormatter::formatDate(expiry, QBDateFormatter::ShortStyle, QBDateFormatter::ShortStyle))}));
        handler(QString());
        return;
    }
    const QString refresh = refreshToken();
    if (!refresh.isEmpty()) {
        logLine(text("RefreshingToken"));
        getAccessTokenWithParameters({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                      {QStringLiteral("refresh_token"), refresh},
                                      {QStringLiteral("client_id"), setting(ClientIDDefaultsKey)},
                                      {QStringLiteral("client_secret"), setting(ClientSecretDefaultsKey)}},
                                     handler, block);
        return;
    }
    logLine(text("GettingNewToken"));
    openSignIn(handler, block);
}

// Opens the authorization page in a window and hands the address it returns to finishSignIn. State
// and verifier are made anew for each attempt and live just in the callback, so an answer from an
// earlier window does not match a later one.
void ZVLinxoImportDataProvider::openSignIn(const ErrorHandler& handler, const ConnectionBlock& block)
{
    const QUrl signin = endpoint(AuthorizationURLDefaultsKey, QStringLiteral("signin"));
    const QUrl redirect = endpoint(RedirectURIDefaultsKey, QString());
    ZVLinxoLoginWindowFactory* factory = ZVLinxoLoginWindowFactory::shared();
    // Checked before the window opens. The mail address is needed because the tokens could not be
    // stored without one, and the user would have signed in for nothing.
    if (signin.isEmpty() || redirect.isEmpty() || !factory || mail_.isEmpty()) {
        handler(text("ConnectionFailed"));
        return;
    }
    // The returned address must carry our state; the code is useless without the verifier.
    const QString state = randomToken(16);
    // Just the hash goes into the page's address. The verifier itself follows in the token
    // request, where the server can hash it and compare.
    const QString verifier = randomToken(32);
    // The hash is taken over the verifier's text, not over the random bytes behind it, since the
    // text is what the server receives.
    const QString challenge = base64URL(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
    const QBURLRequest request = QB::requestWithURLGETParameters(
        signin, {{QStringLiteral("response_type"), QStringLiteral("code")},
                 {QStringLiteral("client_id"), setting(ClientIDDefaultsKey)},
                 {QStringLiteral("redirect_uri"), redirect.toString(QUrl::FullyEncoded)},
                 {QStringLiteral("scope"), Scope},
                 {QStringLiteral("state"), state},
                 {QStringLiteral("code_challenge"), challenge},
                 {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    // If the provider is gone by the time the window answers, the handler still hears of the
    // failure.
    factory->openWindow(title(), request.URL(), redirect, [weak, state, verifier, handler, block](const std::optional<QUrl>& url) {
        if (ZVLinxoImportDataProvider* self = weak.get())
            self->finishSignIn(url, state, verifier, handler, block);
        else
            handler(text("ConnectionFailed"));
    });
}

void ZVLinxoImportDataProvider::finishSignIn(const std::optional<QUrl>& url, const QString& state, const QString& verifier,
                                             const ErrorHandler& handler, const ConnectionBlock& block)
{
    // No address at all means that the window ended without an answer from the service.
    if (!url) {
        handler(text("ConnectionFailed"));
        return;
    }
    const QUrlQuery query(*url);
    // Tested before the code is looked at, so that an answer belonging to some other request never
    // reaches the token exchange.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
        logLine(text("LinxoStateMismatch"));
        qCWarning(lcZVBank) << "Aggregation sign-in answer refused: its state is not the one sent";
        handler(text("ConnectionFailed"));
        return;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        handler(text("ConnectionFailed"));
        return;
    }
    // Exchanges the code for tokens. The verifier shows that the exchange comes from the one who
    // opened the window.
    getAccessTokenWithParameters({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                  {QStringLiteral("code"), code},
                                  {QStringLiteral("client_id"), setting(ClientIDDefaultsKey)},
                                  {QStringLiteral("client_secret"), setting(ClientSecretDefaultsKey)},
                                  {QStringLiteral("redirect_uri"), setting(RedirectURIDefaultsKey)},
                                  {QStringLiteral("code_verifier"), verifier}},
                                 handler, block);
}

// Shared by the refresh and the sign-in route; they differ in the parameters alone, and both end
// in finishTokenRequest.
void ZVLinxoImportDataProvider::getAccessTokenWithParameters(const QVariantMap& parameters, const ErrorHandler& handler,
                                                             const ConnectionBlock& block)
{
    const QUrl url = endpoint(AuthorizationURLDefaultsKey, QStringLiteral("token"));
    if (url.isEmpty()) {
        handler(text("ConnectionFailed"));
        return;
    }
    // Taken before sending, so the time the reply needs shortens the lifetime instead of extending
    // it: sent at 12:00:00 and answered at 12:00:04 with 3600 seconds, the token counts as valid
    // until 13:00:00.
    const QDateTime start = QBClock::now();
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    send(QB::requestWithURLURLEncodedPOSTParameters(url, parameters), block,
         [weak, start, handler, block](QBURLConnection* connection, bool failed) {
             ZVLinxoImportDataProvider* self = weak.get();
             if (!self) {
                 handler(text("ConnectionFailed"));
                 return;
             }
             self->finishTokenRequest(connection, failed, start, handler, block);
         });
}

void ZVLinxoImportDataProvider::finishTokenRequest(QBURLConnection* connection, bool failed, const QDateTime& start,
                                                   const ErrorHandler& handler, const ConnectionBlock& block)
{
    const auto* json = dynamic_cast<QBJSONConnection*>(connection);
    // Anything but a JSON object becomes an empty map, so the lookups below find nothing and the
    // reply is not accepted.
    const QVariantMap reply = json && json->JSONObject().typeId() == QMetaType::QVariantMap ? json->JSONObject().toMap()
                                                                                             : QVariantMap();
    const QVariant token = reply.value(QStringLiteral("access_token"));
    // A reply counts only with a non-empty string as its token and the type Bearer, compared by
    // exact case, because callService sends the token in a Bearer header.
    const bool accepted = !failed && json && json->JSONObject().typeId() == QMetaType::QVariantMap
                          && token.typeId() == QMetaType::QString && !token.toString().isEmpty()
                          && reply.value(QStringLiteral("token_type")).toString() == QLatin1String("Bearer");
    if (accepted) {
        // Limited on both sides so that addSecs cannot overflow. A negative lifetime is kept and
        // gives an expiry in the past, which login treats as expired.
        const qint64 lifetime = std::clamp<qint64>(ZVBankJSON::integerValue(reply.value(QStringLiteral("expires_in"))),
                                                   -MaximumTokenLifetime, MaximumTokenLifetime);
        const QDateTime expiry = start.addSecs(lifetime);
        const QVariant refresh = reply.value(QStringLiteral("refresh_token"));
        // The chain stops at the first item that cannot be stored. The access token is then
        // emptied, so that login does not pair a new token with an old expiry date.
        const bool stored = setAccessToken(token.toString()) && setAccessTokenExpirationDate(expiry)
                            && setRefreshToken(refresh.typeId() == QMetaType::QString ? refresh.toString() : QString());
        if (!stored) {
            setAccessToken(QString());
            handler(text("ConnectionFailed"));
            return;
        }
        logLine(fillFormat(text("AccessTokenValidUntil"),
                           {escaped(QBDateFormatter::formatDate(expiry, QBDateFormatter::ShortStyle, QBDateFormatter::ShortStyle))}));
        handler(QString());
        return;
    }
    // The refresh token may have been the reason for the refusal. With it emptied, login passes
    // over the refresh branch and comes to the sign-in window; without one stored, the refusal is
    // final.
    if (!refreshToken().isEmpty()) {
        setRefreshToken(QString());
        logLine(text("ClearedRefreshToken"));
        login(handler, block);
        return;
    }
    handler(text("ConnectionFailed"));
}

// Terms

void ZVLinxoImportDataProvider::acceptTerms(const ErrorHandler& handler, const ConnectionBlock& block)
{
    // One message serves all failures below, including a missing token or setting: to the caller
    // they all mean that the terms were not accepted.
    const QString refused = text("LinxoAuthStatusAskForTermsAndConditions");
    const QString token = accessToken();
    const QUrl url = endpoint(EmbeddingURLDefaultsKey, QStringLiteral("widget_session"));
    if (token.isEmpty() || url.isEmpty()) {
        handler(refused);
        return;
    }
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    // Trades the access token for a session ID. The token travels in the body of this request, and
    // just the session ID appears in the address of the page opened afterwards.
    send(QB::requestWithURLURLEncodedPOSTParameters(url, {{QStringLiteral("access_token"), token},
                                                          {QStringLiteral("client_id"), setting(ClientIDDefaultsKey)},
                                                          {QStringLiteral("client_secret"), setting(ClientSecretDefaultsKey)}}),
         block, [weak, refused, handler](QBURLConnection* connection, bool) {
             ZVLinxoImportDataProvider* self = weak.get();
             const auto* json = dynamic_cast<QBJSONConnection*>(connection);
             const QString session = json ? valueText(json->JSONObject().toMap().value(QStringLiteral("session_id"))) : QString();
             const QUrl terms = endpoint(EmbeddingURLDefaultsKey, QStringLiteral("widget/terms"));
             const QUrl redirect = endpoint(RedirectURIDefaultsKey, QString());
             ZVLinxoLoginWindowFactory* factory = ZVLinxoLoginWindowFactory::shared();
             // The provider may be gone and the settings may have changed while the request ran,
             // so everything the window needs is tested here, after the reply.
             if (!self || session.isEmpty() || terms.isEmpty() || redirect.isEmpty() || !factory) {
                 handler(refused);
                 return;
             }
             const QBURLRequest page = QB::requestWithURLGETParameters(
                 terms, {{QStringLiteral("session_id"), session}, {QStringLiteral("redirect_uri"), redirect.toString(QUrl::FullyEncoded)}});
             factory->openWindow(self->title(), page.URL(), redirect, [refused, handler](const std::optional<QUrl>& url) {
                 // Coming back to the redirect address is not enough: the address has to carry
                 // result=success. A window that ends without an address counts as a refusal.
                 const bool accepted = url && QUrlQuery(*url).queryItemValue(QStringLiteral("result")) == QLatin1String("success");
                 handler(accepted ? QString() : refused);
             });
         });
}

// Service calls

// One terms acceptance and one fresh log-in per call: a server that keeps refusing ends
// with its error instead of sending the user through windows without end.
struct ZVLinxoImportDataProvider::Recovery {
    bool termsAccepted = false;
    bool loggedInAgain = false;
};

void ZVLinxoImportDataProvider::callService(const QString& path, const QVariantMap& parameters, const ResultHandler& handler,
                                            const ConnectionBlock& block)
{
    // Each call from outside starts with a new record. Repeats go through the overload below with
    // the same record, which is how the limit holds across them.
    callService(path, parameters, handler, block, std::make_shared<Recovery>());
}

void ZVLinxoImportDataProvider::callService(const QString& path, const QVariantMap& parameters, const ResultHandler& handler,
                                            const ConnectionBlock& block, const std::shared_ptr<Recovery>& recovery)
{
    logLine(fillFormat(text("CallingService"), {escaped(path)}));
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        logLine(escaped(it.key()) + QStringLiteral(" = ") + escaped(parameterText(it.value())));
    // Read afresh on each pass, so a repeat after a new log-in sends the new token and not the one
    // that was refused.
    const QString token = accessToken();
    const QUrl url = endpoint(APIURLDefaultsKey, path);
    if (token.isEmpty() || url.isEmpty()) {
        handler(QVariant(), text("ConnectionFailed"));
        return;
    }
    QBURLRequest request = QB::requestWithURLGETParameters(url, parameters);
    request.setValue("Bearer " + token.toUtf8(), "Authorization");
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    send(request, block, [weak, path, parameters, handler, block, recovery](QBURLConnection* connection, bool failed) {
        ZVLinxoImportDataProvider* self = weak.get();
        if (!self) {
            handler(QVariant(), text("ConnectionFailed"));
            return;
        }
        self->finishServiceCall(connection, failed, path, parameters, handler, block, recovery);
    });
}

// Decides what a reply leads to: a result for the handler, a repeat after terms or log-in, or an
// error. Each path hands the handler on or calls it, so the caller hears back once at the end.
void ZVLinxoImportDataProvider::finishServiceCall(QBURLConnection* connection, bool failed, const QString& path,
                                                  const QVariantMap& parameters, const ResultHandler& handler,
                                                  const ConnectionBlock& block, const std::shared_ptr<Recovery>& recovery)
{
    const auto* json = dynamic_cast<QBJSONConnection*>(connection);
    // Without a connection the status is 0, which lies outside the success range and leads to the
    // error path.
    const int status = connection ? connection->response().statusCode() : 0;
    const QVariant body = json ? json->JSONObject() : QVariant();
    const QVariantMap object = body.typeId() == QMetaType::QVariantMap ? body.toMap() : QVariantMap();
    const QString description = valueText(object.value(QStringLiteral("error_description")));
    // A plain success is logged as "==> 200"; a reply with error "x" and description "y" as "==>
    // 401 x y".
    QString line = QStringLiteral("==> %1").arg(status);
    if (object.contains(QStringLiteral("error")))
        line += QStringLiteral(" ") + escaped(valueText(object.value(QStringLiteral("error")))) + QStringLiteral(" ")
                + escaped(description);
    logLine(line);
    // The body is passed on whatever its shape, and may even be null. Callers therefore check for
    // the list or map they expect.
    if (!failed && status >= 200 && status <= 299) {
        handler(body, QString());
        return;
    }
    if (status == 401) {
        QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
        // Continues after the terms or the log-in. A null error repeats the original call with the
        // same recovery record; any other ends the call with that error.
        auto again = [weak, path, parameters, handler, block, recovery](const QString& error) {
            ZVLinxoImportDataProvider* self = weak.get();
            if (!error.isNull() || !self) {
                handler(QVariant(), error.isNull() ? text("ConnectionFailed") : error);
                return;
            }
            self->callService(path, parameters, handler, block, recovery);
        };
        // The description tells the two kinds of 401 apart. Missing terms do not make the token
        // invalid, so it is kept and just the terms page is shown.
        if (description == TermsRequired && !recovery->termsAccepted) {
            // Set before the window opens. If the repeated call is refused for the same reason,
            // this branch is skipped and the server's description becomes the error.
            recovery->termsAccepted = true;
            acceptTerms(again, block);
            return;
        }
        if (description != TermsRequired && !recovery->loggedInAgain) {
            recovery->loggedInAgain = true;
            // With all three emptied, login can neither reuse nor refresh and has to open the
            // sign-in window. Leaving the access token in place could send the refused one again.
            setAccessToken(QString());
            setAccessTokenExpirationDate(QDateTime());
            setRefreshToken(QString());
            logLine(text("ClearedAccessToken"));
            login(again, block);
            return;
        }
    }
    // A transport failure or a body that is not JSON.
    if (failed || !json) {
        handler(QVariant(), text("ConnectionFailed"));
        return;
    }
    if (!description.isEmpty()) {
        handler(QVariant(), description);
        return;
    }
    // The start of the body is quoted when the server gave no description. The cast to a JSON
    // connection succeeded above, so the connection is not null here.
    const QString bodyText = QString::fromUtf8(connection->data().left(ZVUser::MaximumQuotedBodyLength));
    handler(QVariant(), fillFormat(text("UnknownError"), {bodyText}));
}

void ZVLinxoImportDataProvider::loadAccounts(const AccountsHandler& handler, const ConnectionBlock& block)
{
    callService(QStringLiteral("accounts"), {}, [handler](const QVariant& result, const QString& error) {
        ZVLinxoAccountInfoList accounts;
        // A reply without an error but of the wrong shape must not pass for an empty account list.
        // With an error the result is a null value, so the loop below adds nothing and the error
        // is handed on.
        if (error.isNull() && result.typeId() != QMetaType::QVariantList) {
            handler(accounts, text("ConnectionFailed"));
            return;
        }
        for (const QVariant& element : result.toList()) {
            if (element.typeId() == QMetaType::QVariantMap)
                accounts.append(std::make_shared<ZVLinxoAccountInfo>(element.toMap()));
        }
        handler(accounts, error);
    }, block);
}

// Download

ZVLinxoImportDataProvider::ConnectionBlock ZVLinxoImportDataProvider::downloadConnectionBlock()
{
    // send() keeps the connection as the provider's own already.
    return {};
}

// Sets the status before calling the handler, so that the handler already finds the provider in
// its failed state.
void ZVLinxoImportDataProvider::fail(const QString& error, const DataHandler& handler)
{
    setStatus(Failed);
    logLine(escaped(error));
    if (handler)
        handler(this);
}

void ZVLinxoImportDataProvider::getDataWithCompletionHandler(const DataHandler& handler)
{
    setLog(log() + QStringLiteral("<b>%1</b><br>%2<br><br>").arg(QBLocalizedString(QStringLiteral("Warning")),
                                                                  text("LinxoWarning")));
    // Only an idle provider starts. GettingData, set below, thereby also keeps a second call from
    // starting a parallel download.
    if (status() != Idle)
        return;
    if (mail_.isEmpty() || !accountInfos() || accountInfos()->isEmpty()) {
        // Data left from an earlier run is not this run's download.
        setStatus(Failed);
        if (handler)
            handler(this);
        return;
    }
    setStatus(GettingData);
    logLine(fillFormat(text("SendingRequestTo"), {text("Linxo")}));
    const ConnectionBlock block = downloadConnectionBlock();
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    // The list is copied but its records are shared, so a change of the stored list during the
    // download does not disturb the loop, while the last dates still reach the stored records.
    const ZVLinxoAccountInfoList accounts = *accountInfos();
    login([weak, handler, block, accounts](const QString& error) {
        // From here on a vanished provider ends the chain silently: the handler is called with the
        // provider, and there is none left to give it.
        ZVLinxoImportDataProvider* self = weak.get();
        if (!self)
            return;
        if (!error.isNull()) {
            self->fail(error, handler);
            return;
        }
        // Categories come first because rewritePage needs the complete map while it goes through
        // the pages.
        self->loadCategories([weak, handler, block, accounts](const QVariant& categories, const QString& failure) {
            ZVLinxoImportDataProvider* provider = weak.get();
            if (!provider)
                return;
            if (!failure.isNull()) {
                provider->fail(failure, handler);
                return;
            }
            provider->loadTransactionsForAccounts(accounts, categories.toMap(), [weak, handler](const QVariant& document, const QString& problem) {
                ZVLinxoImportDataProvider* owner = weak.get();
                if (!owner)
                    return;
                if (!problem.isNull()) {
                    owner->fail(problem, handler);
                    return;
                }
                const std::optional<QByteArray> bytes = QBJSONSerialization::dataWithJSONObject(document.toList());
                if (!bytes) {
                    owner->fail(text("ConnectionFailed"), handler);
                    return;
                }
                // The data goes in before the status changes, so whoever reacts to DataReceived
                // finds the document in place.
                owner->setData(*bytes);
                owner->setStatus(DataReceived);
                if (handler)
                    handler(owner);
            }, block);
        }, block);
    }, block);
}

void ZVLinxoImportDataProvider::loadCategories(const ResultHandler& handler, const ConnectionBlock& block)
{
    callService(QStringLiteral("categories"), {}, [handler](const QVariant& result, const QString& error) {
        if (!error.isNull()) {
            handler(QVariantMap(), error);
            return;
        }
        // A wrong shape is an error here, whereas an empty list is fine: the transactions then
        // simply find no label for their category IDs.
        if (result.typeId() != QMetaType::QVariantList) {
            handler(QVariantMap(), text("ConnectionFailed"));
            return;
        }
        // Chains that loop or run on without end stop there.
        handler(ZVUser::categoryLabels(result.toList()), QString());
    }, block);
}

void ZVLinxoImportDataProvider::loadTransactionsForAccounts(const ZVLinxoAccountInfoList& accounts, const QVariantMap& categories,
                                                            const ResultHandler& handler, const ConnectionBlock& block)
{
    // Progress of the account loop. It is kept outside the functions because each step returns at
    // once and the next one starts from a reply.
    struct State {
        ZVLinxoAccountInfoList accounts;
        qsizetype next = 0;
        QVariantList document;
        std::function<void()> step;
    };
    auto state = std::make_shared<State>();
    state->accounts = accounts;
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    // The step is stored inside the state, so a strong pointer in it would keep the state alive
    // for good. Between steps the pending reply holds the strong pointer instead.
    std::weak_ptr<State> weakState = state;
    state->step = [weak, weakState, categories, handler, block]() {
        auto current = weakState.lock();
        ZVLinxoImportDataProvider* self = weak.get();
        if (!current || !self)
            return;
        // With two accounts, next goes from 0 to 1 to 2, and the third step finds 2 >= 2 and
        // delivers the document. An empty list delivers an empty document at once.
        if (current->next >= current->accounts.size()) {
            const QVariantList document = current->document;
            handler(document, QString());
            return;
        }
        // The index moves on before the request is sent, so the step called from the reply takes
        // the following account. Accounts are loaded strictly one at a time and keep their order.
        const std::shared_ptr<ZVLinxoAccountInfo> account = current->accounts.at(current->next++);
        self->loadTransactionsForAccount(account, categories, [current, account, handler](const QVariant& transactions, const QString& error) {
            // The first error ends the loop, and the accounts collected so far are not delivered.
            if (!error.isNull()) {
                handler(QVariant(), error);
                return;
            }
            // One object per account. The number is left out when empty, so the plug-in does not
            // see an empty account number.
            QVariantMap object{{QStringLiteral("name"), account->name()}, {QStringLiteral("transactions"), transactions}};
            if (!account->number().isEmpty())
                object.insert(QStringLiteral("number"), account->number());
            current->document.append(object);
            if (current->step)
                current->step();
        }, block);
    };
    state->step();
}

void ZVLinxoImportDataProvider::loadTransactionsForAccount(const std::shared_ptr<ZVLinxoAccountInfo>& account,
                                                           const QVariantMap& categories, const ResultHandler& handler,
                                                           const ConnectionBlock& block)
{
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    callService(QStringLiteral("accounts/%1").arg(account->ID()), {}, [weak, account, categories, handler, block](const QVariant& detail, const QString& error) {
        ZVLinxoImportDataProvider* self = weak.get();
        if (!self)
            return;
        // A failed call passes a null value, so this one test covers both errors and replies of
        // the wrong shape.
        if (detail.typeId() != QMetaType::QVariantMap) {
            handler(QVariant(), error.isNull() ? text("ConnectionFailed") : error);
            return;
        }
        // Fetched before the pages and kept until they are done. Together with the sum of the
        // amounts in the context it goes into initialBalance, which supplies one more entry for
        // the list.
        const QVariant balance = detail.toMap().value(QStringLiteral("balance"));
        // Shared by all page requests of this account: page number, transactions so far, running
        // sum and date range. A new context for each account keeps their sums apart.
        auto context = std::make_shared<ZVLinxoTransactionsContext>();
        self->requestPage(account, context, categories, [weak, account, context, balance, handler](const QString& failure) {
            ZVLinxoImportDataProvider* provider = weak.get();
            if (!provider)
                return;
            context->transactions.append(initialBalance(context->firstDate, decimalValue(balance).value_or(QBDecimal()),
                                                        context->balance, provider->plugin()));
            // In place, without undo: the stored list shares this record.
            account->setLastDate(context->lastDate.value_or(QDateTime()));
            handler(std::move(context->transactions), failure);
        }, block);
    }, block);
}

void ZVLinxoImportDataProvider::requestPage(const std::shared_ptr<ZVLinxoAccountInfo>& account,
                                            const std::shared_ptr<ZVLinxoTransactionsContext>& context,
                                            const QVariantMap& categories, const ErrorHandler& handler,
                                            const ConnectionBlock& block)
{
    // Paging normally ends with an empty page. The limit stops a server that never sends one.
    if (context->page > MaximumPages) {
        handler(fillFormat(text("UnknownError"), {QStringLiteral("too many pages")}));
        return;
    }
    QVariantMap parameters{{QStringLiteral("account_id"), account->ID()},
                           {QStringLiteral("included_statuses"), IncludedStatuses},
                           {QStringLiteral("limit"), PageSize},
                           {QStringLiteral("page"), context->page}};
    // The account's last date changes only after the final page, so it cannot shift the query
    // between pages. The start is moved back a little to overlap the period already covered;
    // without a start date no lower limit is sent.
    if (const std::optional<QDateTime> start = startDate(lastImportDate(), account->lastDate()))
        parameters.insert(QStringLiteral("start_date"),
                          ZVUser::roundedSecondsSinceEpoch(QB::dateByAddingYears(*start, 0, 0, -5)));
    QBWeakPointer<ZVLinxoImportDataProvider> weak(this);
    callService(QStringLiteral("transactions"), parameters, [weak, account, context, categories, handler, block](const QVariant& reply, const QString& error) {
        ZVLinxoImportDataProvider* self = weak.get();
        if (!self)
            return;
        if (!error.isNull()) {
            handler(error);
            return;
        }
        if (reply.typeId() != QMetaType::QVariantList) {
            handler(text("ConnectionFailed"));
            return;
        }
        QVariantList page = reply.toList();
        // A page shorter than the limit does not end the loop, just an empty one does, so one more
        // request always follows the last page with content.
        if (page.isEmpty()) {
            handler(QString());
            return;
        }
        // Rewritten before it is appended, while the page is still separate, so each transaction
        // is changed and added to the sum once.
        self->rewritePage(page, *context, categories);
        context->transactions.append(page);
        ++context->page;
        self->requestPage(account, context, categories, handler, block);
    }, block);
}

// Changes the page in place into the form meant for the plug-in and updates the context on the
// way. Elements that are not objects stay as they are and count for nothing.
void ZVLinxoImportDataProvider::rewritePage(QVariantList& page, ZVLinxoTransactionsContext& context,
                                            const QVariantMap& categories) const
{
    const QString amountKey = QStringLiteral("amount"), dateKey = QStringLiteral("date"), typeKey = QStringLiteral("type");
    const QString categoryIDKey = QStringLiteral("category_id"), categoryKey = QStringLiteral("category");
    const QString checkKey = QStringLiteral("check_number");
    const ZVImportPlugin* configuration = plugin();
    for (QVariant& element : page) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap transaction = element.toMap();
        // Summed in decimals, so cents do not drift: 12.50 and -3.20 add up to exactly 9.30. An
        // amount that cannot be read is left unchanged and is not part of the sum.
        if (const std::optional<QBDecimal> amount = decimalValue(transaction.value(amountKey))) {
            context.balance = context.balance.decimalNumberByAdding(*amount);
            // Exact decimal text for the plug-in, never an exponent.
            transaction.insert(amountKey, plainText(*amount));
        }
        // Earliest and latest are compared across all pages, so the order in which the service
        // sends transactions does not matter. The comparison uses the date itself, before it is
        // replaced by its text.
        if (const std::optional<QDateTime> date = epochDate(transaction.value(dateKey))) {
            if (!context.firstDate || *date < *context.firstDate)
                context.firstDate = date;
            if (!context.lastDate || *date > *context.lastDate)
                context.lastDate = date;
            transaction.insert(dateKey, formattedDate(*date, configuration));
        }
        // The service's value is copied under a second key and the entry under "type" stays in
        // place, so both are available later.
        if (transaction.contains(typeKey))
            transaction.insert(QStringLiteral("originalType"), transaction.value(typeKey));
        // The ID is always taken out. A known one puts its label under "category"; an unknown one
        // removes that key as well, so no value from the service is mistaken for a label. Without
        // an ID the category is left alone.
        if (transaction.contains(categoryIDKey)) {
            const QVariant path = categories.value(valueText(transaction.take(categoryIDKey)));
            if (path.isNull())
                transaction.remove(categoryKey);
            else
                transaction.insert(categoryKey, path);
        }
        // Renames the key, taking the value out of the old one. The test keeps transactions
        // without a check number from getting an empty entry.
        if (transaction.contains(checkKey))
            transaction.insert(QStringLiteral("checkNumber"), transaction.take(checkKey));
        // The map was a copy, so the changes reach the page only through this assignment.
        element = std::move(transaction);
    }
}
