/*
 * Talks to the Dropbox web API: it signs the user in with OAuth, keeps the session in a secret
 * store, and lists, inspects, deletes, downloads and uploads files. A call first has the token
 * checked, and refreshed if it has expired, then builds a POST request and turns the reply into a
 * value or a QBError. Asynchronous calls pass through checkToken, whose waiters share one refresh;
 * blocking ones use checkedTokenBlocking and sendBlocking. The mutex guards the store pointer, the
 * app key and the sign-in values, while the refresh connection and its waiters belong to the main
 * thread.
 */
#include "sync/cloud/QBDropboxManager.h"

#include "foundation/QBClock.h"
#include "foundation/QBDataExtensions.h"
#include "platform/QBApplicationExtensions.h"
#include "platform/QBDeferredCalls.h"
#include "platform/QBKeychainManager.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBJSONConnection.h"
#include "sync/http/QBJSONSerialization.h"
#include "sync/http/QBNetworkLogging.h"
#include "sync/http/QBURLDownload.h"
#include "sync/http/QBURLRequestExtensions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>

#include <condition_variable>

// Makes "token" readable and writable by name; setToken announces changes under the same key, so
// the two texts must match.
QB_DEFINE_RUNTIME_CLASS(QBDropboxManager, QBRuntimeObject, [](QBClassBuilder<QBDropboxManager>& c) {
    c.property("token", &QBDropboxManager::token, &QBDropboxManager::setToken);
})

namespace {

// readItem and writeItem put the executable's name in place of %1. Changing one of these texts
// would leave items already stored under the old name unread.
const QString tokenService = QStringLiteral("%1 Dropbox Token");
const QString expirationService = QStringLiteral("%1 Dropbox Token Expiration Date");
const QString refreshTokenService = QStringLiteral("%1 Dropbox Refresh Token");
const QString secretService = QStringLiteral("%1 Dropbox App Secret");

// Zero point of the stored expiration date, which is kept as whole seconds from here: 86400 means
// one day later. A missing item reads as 0 and so as long expired.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// Makes the PKCE verifier and the state value. The 32 bytes are filled as eight 32-bit words from
// the system generator and encode to 43 base64 characters, padding aside, which is the shortest
// verifier PKCE accepts.
QString randomURLSafeText()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    return QB::base64URLEncodedString(bytes);
}

// A value that cannot be encoded gives empty text, with no error reported.
QString compactJSON(const QVariant& value)
{
    return QBJSONSerialization::JSONRepresentationFromObject(value).value_or(QString());
}

// Callers may pass a null error pointer when they do not want the reason.
void assign(QBError* out, const QBError& error)
{
    if (out)
        *out = error;
}

QString describe(const QVariantMap& parameters)
{
    return compactJSON(parameters);
}

// Gives an empty map when the reply is not a map or its "error" is plain text, so an empty result
// does not mean success; hasErrorMember answers that question.
QVariantMap errorMember(const QVariant& reply)
{
    return reply.toMap().value(QStringLiteral("error")).toMap();
}

bool hasErrorMember(const QVariant& reply)
{
    return reply.toMap().contains(QStringLiteral("error"));
}

// Read anew for each address, so a changed setting applies from the next request built. An empty
// setting counts as unset.
QString hostSetting(const QString& key, const QString& fallback)
{
    const QString value = QBUserDefaults::standardUserDefaults()->stringForKey(key);
    return value.isEmpty() ? fallback : value;
}

// received means that a server answered, even with an HTTP error status; body is then worth
// parsing. When it is false, errorString tells why.
struct BlockingReply {
    bool received = false;
    QByteArray body;
    QString errorString;
};

// Sends on the calling thread's own network manager and turns a local event loop until
// the reply has ended; redirects are not followed. The request's deadline (or that of
// its body's size) and the connections' default cap bound the answer.
BlockingReply sendBlocking(const QBURLRequest& request, QIODevice* body = nullptr)
{
    QNetworkRequest networkRequest = request.networkRequest();
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkAccessManager* manager = QBURLConnection::networkAccessManager();
    // The body device is read while the loop below turns. It stays the caller's and must remain
    // open until this function returns.
    QNetworkReply* reply = body ? manager->sendCustomRequest(networkRequest, request.HTTPMethod(), body)
                                : manager->sendCustomRequest(networkRequest, request.HTTPMethod(), request.HTTPBody());
    // A deadline of zero means none was set, and the allowance then follows from the number of
    // bytes to send.
    const std::chrono::milliseconds deadline = request.deadline() > std::chrono::milliseconds::zero()
        ? request.deadline()
        : QBURLConnection::deadlineForSize(body ? body->size() : request.HTTPBody().size());
    // Every connection below has the loop as its context: none outlives this call.
    QEventLoop loop;
    // Doubles as the flag for a stop made here: once it holds text, the reply's own result is
    // ignored.
    QString stopped;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [reply, &stopped, deadline] {
        // The reason is stored before the abort because abort() itself emits finished, which ends
        // the loop.
        stopped = QStringLiteral("The request took longer than %1 ms").arg(deadline.count());
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply, &stopped](qint64 received, qint64) {
        // An answer of exactly the limit still passes. The second test keeps the first reason when
        // more progress arrives after a stop.
        if (received <= QBURLConnection::QBDefaultMaximumBodySize || !stopped.isEmpty())
            return;
        stopped = QStringLiteral("The answer is larger than %1 bytes").arg(QBURLConnection::QBDefaultMaximumBodySize);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so entering the loop would
    // leave it waiting for a signal that is past.
    if (!reply->isFinished()) {
        timer.start(deadline);
        // Keyboard and mouse events stay queued meanwhile, so the user cannot start another action
        // from inside this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    BlockingReply result;
    if (!stopped.isEmpty()) {
        result.errorString = stopped;
        reply->deleteLater();
        return result;
    }
    result.body = reply->readAll();
    // Qt also reports HTTP error statuses as errors. A 409 has a status and a body that explains
    // it, so it counts as received; a failed host lookup has no status, reads as 0 and counts as a
    // transport failure.
    const bool transportFailed = reply->error() != QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0;
    result.received = !transportFailed;
    result.errorString = reply->errorString();
    reply->deleteLater();
    return result;
}

} // namespace

// The desktop's secret service.
class QBDropboxManager::KeychainStore : public QBDropboxManager::SecretStore {
public:
    QString password(const QString& service, const QString& account) override
    {
        return QBKeychainManager::password(service, account);
    }
    bool setPassword(const QString& password, const QString& service, const QString& account) override
    {
        return QBKeychainManager::setPassword(password, service, account);
    }
};

// The manager is created on first use and is not deleted here, so its destructor does not run when
// the program's statics are destroyed.
QBDropboxManager& QBDropboxManager::sharedManager()
{
    // A function-local static is made once, safely across threads.
    static QBDropboxManager* manager = new QBDropboxManager();
    return *manager;
}

QBDropboxManager::QBDropboxManager()
    : store_(std::make_shared<KeychainStore>())
{
}

QBDropboxManager::~QBDropboxManager()
{
    // Expires the weak pointers held by the completions before the cancels, so that none of them
    // touches a manager being destroyed.
    alive_.reset();
    if (tokenConnection_)
        tokenConnection_->cancel();
    if (refreshConnection_)
        refreshConnection_->cancel();
}

// A read or write already under way finishes with the old store, because it holds its own shared
// pointer.
void QBDropboxManager::setSecretStore(std::shared_ptr<SecretStore> store)
{
    std::lock_guard<std::mutex> lock(mutex_);
    store_ = std::move(store);
}

// A key set in code wins over the one in the user defaults. The lock covers only the member and is
// released before the defaults are read.
QString QBDropboxManager::appKey() const
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!appKey_.isEmpty())
            return appKey_;
    }
    return QBUserDefaults::standardUserDefaults()->stringForKey(AppKeyDefaultsKey);
}

void QBDropboxManager::setAppKey(const QString& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    appKey_ = key;
}

QString QBDropboxManager::secret() const
{
    return readItem(secretService);
}

void QBDropboxManager::setSecret(const QString& secret)
{
    writeItem(secretService, secret);
}

QString QBDropboxManager::codeVerifier() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return codeVerifier_;
}

// The executable's file name serves as the account and as part of the service name, so a renamed
// executable starts without the stored session.
QString QBDropboxManager::secretAccount() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString QBDropboxManager::readItem(const QString& format) const
{
    // The pointer is copied under the lock but used outside it: a slow store does not hold up
    // other threads, and one replaced meanwhile stays alive until the read ends.
    std::shared_ptr<SecretStore> store;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        store = store_;
    }
    const QString account = secretAccount();
    // With the executable "paint", the format "%1 Dropbox Token" becomes the service "paint
    // Dropbox Token" under the account "paint".
    return store->password(format.arg(account), account);
}

void QBDropboxManager::writeItem(const QString& format, const QString& value)
{
    std::shared_ptr<SecretStore> store;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        store = store_;
    }
    const QString account = secretAccount();
    store->setPassword(value, format.arg(account), account);
}

// The sign-in request and the code exchange must send the same address, so both take it from here.
QString QBDropboxManager::redirectURL() const
{
    return QStringLiteral("db-%1:login").arg(appKey());
}

// Starts a sign-in and gives the address to open in a browser, or an empty URL without an app key.
// Each call replaces the verifier and state, so a redirect from an earlier address is no longer
// accepted by handleOpenURL.
QUrl QBDropboxManager::loginURL()
{
    const QString key = appKey();
    if (key.isEmpty())
        return {};
    const QString verifier = randomURLSafeText();
    const QString state = randomURLSafeText();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        codeVerifier_ = verifier;
        state_ = state;
    }
    // Only the SHA-256 hash travels with this address. The verifier follows in the code exchange,
    // where the server can hash it and compare, so an intercepted code is of no use without it.
    const QString challenge = QB::base64URLEncodedString(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    const QBURLRequest request = QB::requestWithURLGETParameters(
        URLForHost(Host::Web, QStringLiteral("/oauth2/authorize")),
        {{QStringLiteral("response_type"), QStringLiteral("code")},
         {QStringLiteral("token_access_type"), QStringLiteral("offline")},
         {QStringLiteral("client_id"), key},
         {QStringLiteral("redirect_uri"), redirectURL()},
         {QStringLiteral("code_challenge"), challenge},
         {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
         {QStringLiteral("state"), state}});
    return request.URL();
}

// Takes the browser's redirect and exchanges its code for tokens. True means only that the address
// has our scheme: a malformed redirect, a wrong state or a missing code also gives true and starts
// nothing. The exchange ends later, in processTokenResponse.
bool QBDropboxManager::handleOpenURL(const QUrl& url)
{
    const QString key = appKey();
    // QUrl stores schemes in lower case, so the key must be lowered too: the key "AbC" arrives as
    // "db-abc".
    if (key.isEmpty() || url.scheme() != QStringLiteral("db-%1").arg(key).toLower())
        return false;
    // Takes what follows the first colon: "db-abc:login?code=x&state=y" leaves
    // "login?code=x&state=y", and dropping the six characters of "login?" leaves the query.
    const QString specifier = url.toString(QUrl::FullyEncoded).section(QLatin1Char(':'), 1);
    if (!specifier.startsWith(QLatin1String("login?")))
        return true;
    const QUrlQuery query(specifier.mid(6));
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    QString verifier;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A redirect that does not carry the state of the address we made is not ours.
        if (state_.isEmpty() || state != state_)
            return true;
        verifier = codeVerifier_;
    }
    if (code.isEmpty() || verifier.isEmpty())
        return true;
    QBURLRequest request = QB::requestWithURLURLEncodedPOSTParameters(
        URLForHost(Host::OAuth, QStringLiteral("/oauth2/token")),
        {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
         {QStringLiteral("code"), code},
         {QStringLiteral("client_id"), key},
         {QStringLiteral("redirect_uri"), redirectURL()},
         {QStringLiteral("code_verifier"), verifier}});
    // A second redirect replaces an exchange still running, so that two replies do not compete to
    // write the session.
    if (tokenConnection_)
        tokenConnection_->cancel();
    const std::weak_ptr<int> alive = alive_;
    tokenConnection_ = QBJSONConnection::create(request, [this, alive](QBURLConnection* connection, bool failed) {
        if (!alive.lock())
            return;
        // A failed connection leaves the stored session as it was; only a reply that arrived can
        // replace or clear it. The cast holds because create made a JSON connection.
        if (!failed)
            processTokenResponse(static_cast<QBJSONConnection*>(connection)->JSONObject());
        tokenConnection_.reset();
    });
    return true;
}

// Writes a desktop entry that opens the login redirects with this program. True means the entry
// was written; the choice of default handler runs detached and its outcome is not known here.
bool QBDropboxManager::registerURLSchemeHandler()
{
    const QString key = appKey();
    static const QRegularExpression plainKey(QStringLiteral("^[A-Za-z0-9]+$"));
    // The key becomes part of a MIME type line and of a command argument, so an empty key or one
    // with spaces or punctuation is refused.
    if (!plainKey.match(key).hasMatch())
        return false;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString executable = QCoreApplication::applicationFilePath();
    const QString entryName = QFileInfo(executable).fileName() + QStringLiteral("-dropbox-login.desktop");
    // The three values are filled in by one arg() call, so a "%3" inside the application name is
    // not replaced in turn. The "%u" has no digit and stays for the desktop to fill with the
    // address.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nNoDisplay=true\nExec=%2 %u\n"
                                         "MimeType=x-scheme-handler/db-%3;\n")
                              .arg(QCoreApplication::applicationName(), QB::desktopEntryExecArgument(executable), key);
    QSaveFile file(QDir(folder).filePath(entryName));
    // QSaveFile replaces the target only in commit(), so a failure before that leaves an existing
    // entry untouched.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        return false;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty())
        QProcess::startDetached(xdgMime, {QStringLiteral("default"), entryName, QStringLiteral("x-scheme-handler/db-") + key});
    return true;
}

// Read from the store on each call, with no copy kept in memory.
QString QBDropboxManager::token() const
{
    return readItem(tokenService);
}

void QBDropboxManager::setToken(const QString& token)
{
    writeItem(tokenService, token);
    // Observers are told on the main thread: at once when already there, otherwise some time after
    // this method has returned.
    if (qbIsMainThread())
        didChangeValueForKey("token");
    else
        qbDispatchMain([this] { didChangeValueForKey("token"); });
}

void QBDropboxManager::signOut()
{
    // Empty values delete the items: nothing of the session stays behind.
    writeItem(expirationService, QString());
    writeItem(refreshTokenService, QString());
    // The token goes last because setToken announces the change, and by then the other two items
    // are already cleared.
    setToken(QString());
}

// A missing or unreadable item gives 0 seconds and so the reference date, which
// needsToRefreshToken treats as expired.
QDateTime QBDropboxManager::tokenExpirationDate() const
{
    return referenceDate().addSecs(readItem(expirationService).toLongLong());
}

void QBDropboxManager::setTokenExpirationDate(const QDateTime& date)
{
    // An invalid date is stored as 0, the way to mark a token as expired without deleting it.
    // Fixed notation with no decimals keeps large numbers free of an exponent, which toLongLong
    // could not read back.
    const qint64 seconds = date.isValid() ? referenceDate().secsTo(date) : 0;
    writeItem(expirationService, QString::number(double(seconds), 'f', 0));
}

QString QBDropboxManager::refreshToken() const
{
    return readItem(refreshTokenService);
}

void QBDropboxManager::setRefreshToken(const QString& token)
{
    writeItem(refreshTokenService, token);
}

// Expiry at this very second already counts. Without a refresh token the answer is false even for
// an expired token, since there is nothing to refresh it with.
bool QBDropboxManager::needsToRefreshToken() const
{
    return tokenExpirationDate() <= QBClock::now() && !refreshToken().isEmpty();
}

QBURLRequest QBDropboxManager::requestForRefreshingToken() const
{
    QBURLRequest request = QB::requestWithURLURLEncodedPOSTParameters(
        URLForHost(Host::OAuth, QStringLiteral("/oauth2/token")),
        {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
         {QStringLiteral("refresh_token"), refreshToken()},
         {QStringLiteral("client_id"), appKey()}});
    // A public client proves itself with the PKCE exchange; a deployment's secret, when
    // one is stored, authenticates the refresh as well.
    const QString applicationSecret = secret();
    if (!applicationSecret.isEmpty())
        QB::addBasicAuthenticationForUser(request, appKey(), applicationSecret);
    return request;
}

// Stores the session from a reply to either the code exchange or a refresh. A reply without a
// bearer token, such as an OAuth error, ends the session by clearing its items.
void QBDropboxManager::processTokenResponse(const QVariant& reply)
{
    const QVariantMap map = reply.toMap();
    if (map.value(QStringLiteral("token_type")).toString().compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0
        || map.value(QStringLiteral("access_token")).toString().isEmpty()) {
        setTokenExpirationDate(QDateTime());
        setRefreshToken(QString());
        setToken(QString());
        return;
    }
    bool numeric = false;
    const qint64 expiresIn = map.value(QStringLiteral("expires_in")).toString().toLongLong(&numeric);
    // An unreadable lifetime counts as expired: the next call refreshes first.
    setTokenExpirationDate(QBClock::now().addSecs(numeric ? expiresIn : 0));
    // Replies to a refresh may leave this member out, and the stored refresh token then stays in
    // use.
    if (map.contains(QStringLiteral("refresh_token")))
        setRefreshToken(map.value(QStringLiteral("refresh_token")).toString());
    setToken(map.value(QStringLiteral("access_token")).toString());
}

// Runs completion once the token is as fresh as it can be made: at once if no refresh is needed or
// possible, otherwise when the refresh ends. A failed refresh still runs it, so the caller's own
// request then meets the server's refusal.
void QBDropboxManager::checkToken(std::function<void()> completion, ConnectionBlock setCurrentConnection)
{
    // A caller that cancelled the refresh it was handed ended it for every waiter.
    if (refreshConnection_ && refreshConnection_->isCanceled())
        tokenCheckDidEnd(nullptr, true);
    if (!needsToRefreshToken() || appKey().isEmpty()) {
        if (completion)
            completion();
        return;
    }
    // An empty completion is queued as one that does nothing, so the count below stays right and
    // tokenCheckDidEnd can call the waiters without testing them.
    tokenCompletionHandlers_.append(completion ? std::move(completion) : [] {});
    // Only the first waiter starts a refresh. Three calls made while the token is expired queue
    // three waiters behind one request, and the later two are not handed its connection.
    if (tokenCompletionHandlers_.size() > 1)
        return;
    const std::weak_ptr<int> alive = alive_;
    refreshConnection_ = QBJSONConnection::create(requestForRefreshingToken(), [this, alive](QBURLConnection* connection, bool failed) {
        if (alive.lock())
            tokenCheckDidEnd(static_cast<QBJSONConnection*>(connection), failed);
    });
    // The first caller can cancel the shared refresh through this connection; the next checkToken
    // notices that and releases the queue.
    if (setCurrentConnection)
        setCurrentConnection(refreshConnection_);
}

// The connection may be null only when failed is true, as in the release of a cancelled refresh.
void QBDropboxManager::tokenCheckDidEnd(QBJSONConnection* connection, bool failed)
{
    if (!failed)
        processTokenResponse(connection->JSONObject());
    refreshConnection_.reset();
    // The queue is emptied and the connection dropped before the waiters run, because a waiter may
    // call checkToken again. It then joins a new queue instead of changing the list being walked.
    const QList<std::function<void()>> waiters = std::exchange(tokenCompletionHandlers_, {});
    for (const std::function<void()>& waiter : waiters)
        waiter();
}

// Gives the token after a check, waiting at most about timeoutMs, or an empty string if the check
// does not end in time. Off the main thread it depends on the main thread turning its event loop.
QString QBDropboxManager::checkedTokenBlocking(int timeoutMs)
{
    // Only a refresh needs the main thread (where the check and its waiters live).
    if (!qbIsMainThread() && !needsToRefreshToken())
        return token();
    struct Shared {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
        QString token;
    };
    // Shared ownership lets a check that answers after the time-out still write to live memory,
    // though nobody reads the result any more.
    auto shared = std::make_shared<Shared>();
    auto check = [this, shared] {
        checkToken(
            [this, shared] {
                // Reading the store can take a while, so it happens before the lock is taken.
                const QString current = token();
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->token = current;
                shared->done = true;
                shared->condition.notify_all();
            },
            {});
    };
    // Waiting on the condition here would block the very thread that has to deliver the refresh
    // reply, so events are turned instead. The completion runs on this thread too, which is why
    // done can be read without the lock.
    if (qbIsMainThread()) {
        check();
        QElapsedTimer timer;
        timer.start();
        while (!shared->done && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 20);
    } else {
        qbDispatchMain(check);
        std::unique_lock<std::mutex> lock(shared->mutex);
        // The predicate covers both a check that ended before the wait began and a wake-up without
        // cause.
        shared->condition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->done; });
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    // A check that did not answer in time sends no token: the call fails rather than waits.
    return shared->done ? shared->token : QString();
}

// Joins a base address and a path that starts with a slash; an empty path gives the bare host, as
// requestForService uses for comparison. Sign-in and API calls share a default host but have
// separate settings.
QUrl QBDropboxManager::URLForHost(Host host, const QString& path) const
{
    QString base;
    switch (host) {
    case Host::Web:
        base = hostSetting(WebHostDefaultsKey, QStringLiteral("https://www.dropbox.com"));
        break;
    case Host::OAuth:
        base = hostSetting(OAuthHostDefaultsKey, QStringLiteral("https://api.dropboxapi.com"));
        break;
    case Host::API:
        base = hostSetting(APIHostDefaultsKey, QStringLiteral("https://api.dropboxapi.com"));
        break;
    case Host::Content:
        base = hostSetting(ContentHostDefaultsKey, QStringLiteral("https://content.dropboxapi.com"));
        break;
    case Host::Notification:
        base = hostSetting(NotificationHostDefaultsKey, QStringLiteral("https://notify.dropboxapi.com"));
        break;
    }
    return QUrl(base + path);
}

// Builds the JSON POST shared by both forms of callService. Parameters that cannot be encoded give
// nothing and set the error.
std::optional<QBURLRequest> QBDropboxManager::requestForService(const QUrl& endpoint, const QVariantMap& parameters,
                                                                const QString& token, QBError* error) const
{
    QBError encodingError;
    const std::optional<QByteArray> body = QBJSONSerialization::dataWithJSONObject(parameters, &encodingError);
    if (!body) {
        assign(error, dropboxError(QStringLiteral("Error while encoding parameters for Dropbox API : %1\n%2")
                                             .arg(encodingError.message(), describe(parameters))));
        return std::nullopt;
    }
    QBURLRequest request(endpoint);
    request.setReloadsIgnoringCache(true);
    request.setTimeoutInterval(RequestTimeoutSeconds);
    request.setHTTPMethod(QByteArrayLiteral("POST"));
    // The notification host takes no token: none goes there, nor to the long poll wherever
    // the settings put it.
    const QUrl notification = URLForHost(Host::Notification, QString());
    const QUrl api = URLForHost(Host::API, QString());
    auto sameOrigin = [&endpoint](const QUrl& host) {
        // An absent port is -1 and differs from one written out, so an address with ":443" does
        // not match the same host without it.
        return endpoint.scheme() == host.scheme() && endpoint.host() == host.host() && endpoint.port() == host.port();
    };
    // If the settings put both services on one host, the origin cannot tell them apart. Ordinary
    // calls there keep their token and only the long poll's path goes without.
    const bool onNotificationHost = (sameOrigin(notification) && !sameOrigin(api))
        || endpoint.path() == QLatin1String("/2/files/list_folder/longpoll");
    if (!onNotificationHost)
        request.setValue("Bearer " + token.toUtf8(), QByteArrayLiteral("Authorization"));
    request.setValue(QByteArrayLiteral("application/json"), QByteArrayLiteral("Content-Type"));
    request.setHTTPBody(*body);
    return request;
}

// Clears the date, not the token: the failed call is not repeated, but the next check sees an
// expired date and refreshes if it can.
void QBDropboxManager::noteExpiredToken(const QVariant& reply)
{
    if (errorMember(reply).value(QStringLiteral(".tag")).toString() == QLatin1String("expired_access_token"))
        setTokenExpirationDate(QDateTime());
}

// Sends one JSON call without blocking. The completion runs at most once, and not at all if the
// manager is destroyed first, so callers that pass it their own this need no further check for the
// manager's life.
void QBDropboxManager::callService(const QUrl& endpoint, const QVariantMap& parameters, CallCompletion completion,
                                   ConnectionBlock setCurrentConnection)
{
    const std::weak_ptr<int> alive = alive_;
    checkToken(
        [this, alive, endpoint, parameters, completion, setCurrentConnection] {
            if (!alive.lock())
                return;
            QBError error;
            // The token is read here, after the check, so that a refreshed one is used.
            const std::optional<QBURLRequest> request = requestForService(endpoint, parameters, token(), &error);
            if (!request) {
                if (completion)
                    completion(QVariant(), error);
                return;
            }
            const QString address = endpoint.toString();
            auto connection = QBJSONConnection::create(*request, [this, alive, address, parameters, completion](
                                                                      QBURLConnection* connection, bool failed) {
                if (!alive.lock())
                    return;
                QVariant reply;
                QBError error;
                if (failed) {
                    error = dropboxError(QStringLiteral("Connection to Dropbox API %1 failed\n%2\n%3")
                                             .arg(address, describe(parameters), QString::fromUtf8(connection->data())));
                } else {
                    reply = static_cast<QBJSONConnection*>(connection)->JSONObject();
                    // Dropbox's error replies are JSON too. The completion gets the reply along
                    // with the error, so it can look at the details.
                    if (hasErrorMember(reply)) {
                        noteExpiredToken(reply);
                        error = dropboxError(QStringLiteral("Error while calling Dropbox API %1 : %2\n%3")
                                                 .arg(address, reply.toMap().value(QStringLiteral("error_summary")).toString(),
                                                      describe(parameters)));
                    }
                }
                if (completion)
                    completion(reply, error);
            });
            // Replaces the refresh connection the caller may have been handed earlier, so a cancel
            // reaches the request now running.
            if (setCurrentConnection)
                setCurrentConnection(connection);
        },
        setCurrentConnection);
}

// The blocking form. Nothing is returned when no readable reply was had, but an error reply is
// returned as well as put in error, so callers must look at both. On success error is left as it
// was.
std::optional<QVariant> QBDropboxManager::callService(const QUrl& endpoint, const QVariantMap& parameters, QBError* error)
{
    const QString currentToken = checkedTokenBlocking(RequestTimeoutSeconds * 1000);
    const std::optional<QBURLRequest> request = requestForService(endpoint, parameters, currentToken, error);
    if (!request)
        return std::nullopt;
    const QString address = endpoint.toString();
    const BlockingReply reply = sendBlocking(*request);
    if (!reply.received) {
        assign(error, dropboxError(QStringLiteral("Connection to Dropbox API %1 failed : %2\n").arg(address, reply.errorString)));
        return std::nullopt;
    }
    QBError parseError;
    // Error statuses get this far as well, since sendBlocking counts them as received; their text
    // shows up in the message if it is not JSON.
    const std::optional<QVariant> parsed = QBJSONSerialization::JSONObjectWithData(reply.body, &parseError);
    if (!parsed) {
        assign(error, dropboxError(QStringLiteral("Error while calling Dropbox API %1 : %2\n%3\n%4")
                                             .arg(address, parseError.message(), describe(parameters),
                                                  QString::fromUtf8(reply.body))));
        return std::nullopt;
    }
    if (hasErrorMember(*parsed)) {
        noteExpiredToken(*parsed);
        assign(error, dropboxError(QStringLiteral("Error while calling Dropbox API %1 : %2\n%3")
                                             .arg(address, parsed->toMap().value(QStringLiteral("error_summary")).toString(),
                                                  describe(parameters))));
    }
    return parsed;
}

namespace {

// Entries whose tag is neither file nor folder are skipped, so the list can be shorter than the
// page; the order is kept.
QList<QBDropboxEntryPtr> entriesOfReply(const QVariant& reply)
{
    QList<QBDropboxEntryPtr> entries;
    for (const QVariant& value : reply.toMap().value(QStringLiteral("entries")).toList())
        if (QBDropboxEntryPtr entry = QBDropboxEntry::entryWithDictionary(value.toMap()))
            entries.append(entry);
    return entries;
}

bool hasMore(const QVariant& reply)
{
    const QVariantMap map = reply.toMap();
    // Both are needed: without a cursor there is nothing to continue from, and the listing ends
    // there.
    return map.value(QStringLiteral("has_more")).toBool() && !map.value(QStringLiteral("cursor")).toString().isEmpty();
}

} // namespace

void QBDropboxManager::listFolder(const QString& path, ListCompletion completion, ConnectionBlock setCurrentConnection)
{
    listFolderPages(URLForHost(Host::API, QStringLiteral("/2/files/list_folder")), {{QStringLiteral("path"), path}},
                    std::make_shared<QList<QBDropboxEntryPtr>>(), 1, std::move(completion), std::move(setCurrentConnection));
}

// Fetches one page, appends it to the shared list and calls itself for the next, so completion
// runs once, after the last page. A failure on a later page discards the entries gathered so far.
void QBDropboxManager::listFolderPages(const QUrl& endpoint, const QVariantMap& parameters,
                                       std::shared_ptr<QList<QBDropboxEntryPtr>> entries, int page,
                                       ListCompletion completion, ConnectionBlock setCurrentConnection)
{
    callService(
        endpoint, parameters,
        [this, entries, page, completion, setCurrentConnection](const QVariant& reply, const QBError& error) {
            // A reply without "entries" fails even if it names no error; the completion then gets
            // no list and a null error.
            if (!error.isNull() || !reply.toMap().contains(QStringLiteral("entries"))) {
                if (completion)
                    completion(std::nullopt, error);
                return;
            }
            entries->append(entriesOfReply(reply));
            // At the page limit the entries gathered so far are delivered as a success, which also
            // ends a listing whose server keeps promising more.
            if (hasMore(reply) && page < MaximumListingPages) {
                listFolderPages(URLForHost(Host::API, QStringLiteral("/2/files/list_folder/continue")),
                                {{QStringLiteral("cursor"), reply.toMap().value(QStringLiteral("cursor"))}}, entries, page + 1,
                                completion, setCurrentConnection);
                return;
            }
            if (completion)
                completion(*entries, QBError());
        },
        setCurrentConnection);
}

// The blocking form, with the same page limit. An empty path gives nothing at once and leaves
// error untouched.
std::optional<QList<QBDropboxEntryPtr>> QBDropboxManager::listFolder(const QString& path, QBError* error)
{
    if (path.isEmpty())
        return std::nullopt;
    QList<QBDropboxEntryPtr> entries;
    QUrl endpoint = URLForHost(Host::API, QStringLiteral("/2/files/list_folder"));
    QVariantMap parameters{{QStringLiteral("path"), path}};
    for (int page = 1; page <= MaximumListingPages; ++page) {
        // Each page has its own error because callService returns error replies too; testing the
        // caller's pointer would fail when it is null.
        QBError failure;
        const std::optional<QVariant> reply = callService(endpoint, parameters, &failure);
        if (!reply || !failure.isNull() || !reply->toMap().contains(QStringLiteral("entries"))) {
            assign(error, failure);
            return std::nullopt;
        }
        entries.append(entriesOfReply(*reply));
        if (!hasMore(*reply))
            break;
        endpoint = URLForHost(Host::API, QStringLiteral("/2/files/list_folder/continue"));
        parameters = {{QStringLiteral("cursor"), reply->toMap().value(QStringLiteral("cursor"))}};
    }
    return entries;
}

QBDropboxEntryPtr QBDropboxManager::getEntry(const QString& path, QBError* error)
{
    if (path.isEmpty())
        return nullptr;
    const std::optional<QVariant> reply
        = callService(URLForHost(Host::API, QStringLiteral("/2/files/get_metadata")), {{QStringLiteral("path"), path}}, error);
    // An error reply has no file or folder tag at its top level, so it gives null here while error
    // holds the reason. Null with no error means another kind of entry.
    return reply ? QBDropboxEntry::entryWithDictionary(reply->toMap()) : nullptr;
}

void QBDropboxManager::deleteEntry(const QString& path, ErrorCompletion completion, ConnectionBlock setCurrentConnection)
{
    callService(
        URLForHost(Host::API, QStringLiteral("/2/files/delete")), {{QStringLiteral("path"), path}},
        [completion](const QVariant&, const QBError& error) {
            if (completion)
                completion(error);
        },
        std::move(setCurrentConnection));
}

// Deletes by the display path, not the ID, so it acts on whatever is at that path when the request
// arrives.
void QBDropboxManager::deleteFile(const QBDropboxEntry& entry, ErrorCompletion completion, ConnectionBlock setCurrentConnection)
{
    deleteEntry(entry.path(), std::move(completion), std::move(setCurrentConnection));
}

void QBDropboxManager::downloadFile(const QString& path, const QString& localPath, ErrorCompletion completion,
                                    ProgressHandler progress)
{
    // The download has no JSON body: its parameters travel as text in a request header, and they
    // are encoded before the token check so that bad ones fail without a request.
    const QVariantMap parameters{{QStringLiteral("path"), path}};
    QBError encodingError;
    const std::optional<QString> argument = QBJSONSerialization::JSONRepresentationFromObject(parameters, &encodingError);
    if (!argument) {
        if (completion)
            completion(dropboxError(QStringLiteral("Error while encoding parameters for Dropbox API : %1\n%2")
                                        .arg(encodingError.message(), describe(parameters))));
        return;
    }
    const std::weak_ptr<int> alive = alive_;
    checkToken(
        [this, alive, parameters, argument = *argument, localPath, completion, progress] {
            if (!alive.lock())
                return;
            QBURLRequest request(URLForHost(Host::Content, QStringLiteral("/2/files/download")));
            request.setReloadsIgnoringCache(true);
            request.setTimeoutInterval(RequestTimeoutSeconds);
            request.setHTTPMethod(QByteArrayLiteral("POST"));
            request.setValue("Bearer " + token().toUtf8(), QByteArrayLiteral("Authorization"));
            request.setValue(argument.toUtf8(), QByteArrayLiteral("Dropbox-API-Arg"));
            const QString address = QB::loggableURL(request.URL());
            // This completion captures nothing of the manager, so it needs no alive check. A
            // failure is described by address and parameters only.
            auto download = QBURLDownload::create(request, localPath, [address, parameters, completion](QBURLDownload*, bool failed) {
                if (!completion)
                    return;
                completion(failed ? dropboxError(QStringLiteral("Error while downloading file from Dropbox API %1\n%2")
                                                     .arg(address, describe(parameters)))
                                  : QBError());
            });
            if (progress)
                download->setProgressHandler(progress);
        },
        {});
}

// Uploads a local file and waits for the answer, giving the new file entry or null with the reason
// in error. The entry's name can differ from the requested path, because autorename lets the
// server pick another one on a conflict.
QBDropboxFilePtr QBDropboxManager::uploadURL(const QUrl& localFile, const QString& path, const QDateTime& modificationDate,
                                             const QString& currentRevision, QBError* error)
{
    QVariantMap argument{{QStringLiteral("path"), path},
                         {QStringLiteral("autorename"), true},
                         {QStringLiteral("client_modified"), QBDropboxFile::stringFromDate(modificationDate)}};
    // Without a revision the file is added as new. With "a1" the mode becomes {".tag": "update",
    // "update": "a1"}, which overwrites only if "a1" is still the current revision; otherwise the
    // server stores the upload under another name.
    if (currentRevision.isEmpty())
        argument.insert(QStringLiteral("mode"), QStringLiteral("add"));
    else
        argument.insert(QStringLiteral("mode"),
                        QVariantMap{{QStringLiteral(".tag"), QStringLiteral("update")}, {QStringLiteral("update"), currentRevision}});
    // Opened before the token check, so an unreadable file fails without any network traffic. The
    // file lives on this stack, which is enough because sendBlocking returns only after the reply
    // has ended.
    QFile file(localFile.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        assign(error, dropboxError(QStringLiteral("Error while uploading file to Dropbox API %1 : %2\n%3")
                                             .arg(path, file.errorString(), describe(argument))));
        return nullptr;
    }
    // An expired token would fail the save's upload: the check comes first, bounded by
    // the request's time-out so that a save never hangs on it.
    const QString currentToken = checkedTokenBlocking(RequestTimeoutSeconds * 1000);
    QBURLRequest request(URLForHost(Host::Content, QStringLiteral("/2/files/upload")));
    request.setReloadsIgnoringCache(true);
    request.setTimeoutInterval(RequestTimeoutSeconds);
    request.setHTTPMethod(QByteArrayLiteral("POST"));
    request.setValue("Bearer " + currentToken.toUtf8(), QByteArrayLiteral("Authorization"));
    request.setValue(compactJSON(argument).toUtf8(), QByteArrayLiteral("Dropbox-API-Arg"));
    request.setValue(QByteArrayLiteral("application/octet-stream"), QByteArrayLiteral("Content-Type"));
    // States the length up front, since the body is streamed from the file and not held in memory.
    request.networkRequest().setHeader(QNetworkRequest::ContentLengthHeader, file.size());
    const QString address = QB::loggableURL(request.URL());
    const BlockingReply reply = sendBlocking(request, &file);
    if (!reply.received) {
        assign(error, dropboxError(QStringLiteral("Connection to Dropbox API %1 failed : %2\n").arg(address, reply.errorString)));
        return nullptr;
    }
    QBError parseError;
    const std::optional<QVariant> parsed = QBJSONSerialization::JSONObjectWithData(reply.body, &parseError);
    if (!parsed) {
        assign(error, dropboxError(QStringLiteral("Error while calling Dropbox API %1 : %2\n%3\n%4")
                                             .arg(address, parseError.message(), describe(argument), QString::fromUtf8(reply.body))));
        return nullptr;
    }
    const QVariantMap map = parsed->toMap();
    // An "id" marks the reply as metadata of the stored file. It is built directly as a file,
    // without asking for a ".tag" as entryWithDictionary would.
    if (map.contains(QStringLiteral("id")))
        return std::make_shared<QBDropboxFile>(map);
    noteExpiredToken(*parsed);
    // A reply without "id" is a failure even when it names no error: the save must know.
    assign(error, dropboxError(QStringLiteral("Error while uploading file to Dropbox API %1 : %2\n%3")
                                         .arg(address, map.value(QStringLiteral("error_summary")).toString(), describe(argument))));
    return nullptr;
}

// Failures made here share one domain and the code 1, so callers can tell them apart only by the
// message.
QBError QBDropboxManager::dropboxError(const QString& message)
{
    return QBError(QBDropboxErrorDomain, 1, message);
}
