/*
 * Drives ZVUser against a scripted HTTP service, with its secrets in a store the tests can read,
 * slow down or make refuse writes. A typical test queues the expected requests with their replies,
 * starts a call, waits in ZVWaitFor until the handler has set a local variable, and then checks
 * the user, the store and the notifications. Authenticated calls first need a token: a stored one
 * with enough time left, else a refresh grant, else a password grant. Expectations must therefore
 * be queued before the call, with the grant ahead of the request it serves. Two tests put
 * ZVCachedSecretStore in front of the store.
 */
#include "ZVBankTestSupport.h"

#include "accounts/ZVCachedSecretStore.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBNotificationCenter.h"
#include "sync/http/QBURLConnection.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QJsonObject>
#include <QLoggingCategory>

namespace {

// Every log line of every category while it lives, debug included.
class ZVLogCapture {
public:
    // The list is static and outlives an instance, so it is emptied before the handler goes in.
    // Handler and filter rules belong to the whole process, so use one capture at a time.
    ZVLogCapture()
    {
        QMutexLocker locker(&mutex());
        captured().clear();
        previous_ = qInstallMessageHandler(&ZVLogCapture::record);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    }
    ~ZVLogCapture()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList lines() const
    {
        QMutexLocker locker(&mutex());
        // Returns a copy made under the lock, so the caller can go through it while other threads
        // keep logging.
        return captured();
    }

private:
    // Qt takes a plain function pointer with no object attached. That is why this is static and
    // why the mutex and the list are shared statics. Messages can come from several threads, hence
    // the lock. QMutex is not recursive: code that logs while holding it would block here.
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        QMutexLocker locker(&mutex());
        captured().append(QString::fromLatin1(context.category) + QLatin1Char(' ') + message);
    }
    static QMutex& mutex()
    {
        static QMutex shared;
        return shared;
    }
    static QStringList& captured()
    {
        static QStringList shared;
        return shared;
    }
    QtMessageHandler previous_ = nullptr;
};

using Fields = ZVScriptedHTTPServer::Fields;
using Response = ZVScriptedHTTPServer::Response;

// Serves both as a reply body and, parsed, as the argument of updateWithObject. Its mail is the
// one signIn() uses by default, so taking over this record doesn't move the user to other secrets.
const QByteArray UserReply = R"({"id":42,"mail":"ada@example.com","firstName":"Ada","lastName":"Lovelace","isVerified":true})";
// Secrets are keyed by service name and mail. The bare name holds the password, and the other
// items add a suffix, as in "ZelvanoTests Access Token".
const QString TestService = QStringLiteral("ZelvanoTests");

class ZVUserTest : public ZVBankTest {
protected:
    // Runs an error-handler call to its end.
    QString runLogin()
    {
        std::optional<QString> result;
        user->login([&](const QString& error) { result = error; });
        EXPECT_TRUE(ZVWaitFor([&] { return result.has_value(); }));
        // An empty string means success, so a missing answer needs a text of its own to make
        // comparisons fail.
        return result.value_or(QStringLiteral("<no answer>"));
    }
    // Gives the handler's two arguments as a pair: the decoded value, and an error text that is
    // empty on success. A caller that leaves authenticated at true must have a usable token in
    // place or a grant queued.
    std::pair<QVariant, QString> runGET(const QString& path, bool authenticated = true)
    {
        std::optional<std::pair<QVariant, QString>> result;
        user->callServiceGET(path, {}, authenticated,
                             [&](const QVariant& value, const QString& error) { result = {value, error}; });
        EXPECT_TRUE(ZVWaitFor([&] { return result.has_value(); }));
        return result.value_or(std::pair<QVariant, QString>());
    }
    Fields refreshFields(const QString& token) const
    {
        return {{"grant_type", "refresh_token"}, {"refresh_token", token}, {"client_id", "Zelvano6"},
                {"client_secret", defaults->stringForKey(ZVUser::ClientSecretDefaultsKey)}};
    }
    // Reads mail and password from the user at the moment of the call, so call it after signIn()
    // and before anything that logs out.
    Fields passwordFields() const
    {
        return {{"grant_type", "password"}, {"username", user->mail()}, {"password", user->password()},
                {"client_id", "Zelvano6"}, {"client_secret", defaults->stringForKey(ZVUser::ClientSecretDefaultsKey)}};
    }
    // Queues a grant that must match on form and headers. The returned reference allows further
    // changes, which have to be made before the request goes out.
    ZVScriptedHTTPServer::Expectation& expectGrant(const Fields& fields, const Response& reply)
    {
        auto& expectation = service.expect("POST", "oauth/token", reply);
        expectation.form = fields;
        expectation.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        // Qt's transport adds its own "User-Agent" and "Accept-Language"; the program's
        // are never set on a grant.
        expectation.absentHeaders = {"Authorization"};
        // Tells a grant from a service request, which carries "Zelvano 6;6.0.1" instead. It is
        // inserted, not assigned, to keep the Content-Type set above.
        expectation.headers.insert("User-Agent", "Mozilla/5.0");
        return expectation;
    }
};

TEST_F(ZVUserTest, SettingsAreRegisteredWithTheirShippedValues)
{
    EXPECT_EQ(defaults->registeredDefaults().value(ZVUser::ServiceURLDefaultsKey).toString(), "");
    EXPECT_EQ(defaults->stringForKey(ZVUser::ClientIDDefaultsKey), "Zelvano6");
    EXPECT_EQ(defaults->stringForKey(ZVUser::ClientSecretDefaultsKey),
              "9a7e2d0b8c6f41a3e5b9d7c0f2a4e6b8d1e7b5a7e9b0d2c4f6a8e1b3d5c7f9a2");
}

// update() has no token yet, so one call runs the whole chain: password grant, GET with the new
// token, record taken from the reply, one notification.
TEST_F(ZVUserTest, PasswordGrantThenAuthenticatedRequestWithTheServiceHeaders)
{
    signIn();
    expectGrant(passwordFields(), grant("access-1"));
    auto& get = service.expect("GET", "user", ZVScriptedHTTPServer::json(200, UserReply));
    get.headers = {{"Authorization", "Bearer access-1"}, {"User-Agent", "Zelvano 6;6.0.1"}, {"Accept-Language", "en"}};
    int updates = 0;
    QBNotificationToken token = QBNotificationCenter::defaultCenter().addObserver(
        ZVUser::DidUpdateNotification, user.get(), [&](const QBNotification&) { ++updates; });

    user->update();
    ASSERT_TRUE(ZVWaitFor([&] { return updates == 1; }));
    EXPECT_EQ(user->ID(), 42);
    EXPECT_EQ(user->firstName(), "Ada");
    EXPECT_TRUE(user->isVerified());
    EXPECT_EQ(user->accessToken(), "access-1");
    // grant() supplies "refresh-2" and 3600 seconds unless told otherwise.
    EXPECT_EQ(user->refreshToken(), "refresh-2");
    // Two seconds of tolerance cover the time between the reply and this check, and the rounding
    // to whole seconds.
    EXPECT_NEAR(double(user->accessTokenExpirationDate().toSecsSinceEpoch()),
                double(QDateTime::currentDateTimeUtc().addSecs(3600).toSecsSinceEpoch()), 2.0);
}

TEST_F(ZVUserTest, TokenIsReusedOnlyWithStrictlyMoreThanTheMarginLeft)
{
    signIn();
    ASSERT_TRUE(user->setAccessToken(QStringLiteral("access-1")));
    ASSERT_TRUE(user->setRefreshToken(QStringLiteral("refresh-1")));
    // With 310 seconds left the token is kept and login answers without a request. With 300 left
    // it counts as used up, and the refresh token is tried although a password is there too.
    ASSERT_TRUE(user->setAccessTokenExpirationDate(QDateTime::currentDateTimeUtc().addSecs(310)));
    EXPECT_EQ(runLogin(), QString());
    EXPECT_TRUE(service.requests().isEmpty());

    ASSERT_TRUE(user->setAccessTokenExpirationDate(QDateTime::currentDateTimeUtc().addSecs(300)));
    expectGrant(refreshFields("refresh-1"), grant("access-2"));
    EXPECT_EQ(runLogin(), QString());
    EXPECT_EQ(user->accessToken(), "access-2");
}

TEST_F(ZVUserTest, MissingOrNonNumericExpiryCountsAs1970)
{
    signIn();
    ASSERT_TRUE(user->setAccessToken(QStringLiteral("access-1")));
    EXPECT_EQ(user->accessTokenExpirationDate().toSecsSinceEpoch(), 0);
    // Written straight into the store, since the setter takes a date and couldn't produce this
    // text. An unreadable number becomes 0, which makes the token unusable even though it is
    // present.
    secrets.items.insert({TestService + " Access Token Expiration Date", user->mail()}, "soon");
    EXPECT_EQ(user->accessTokenExpirationDate().toSecsSinceEpoch(), 0);
    EXPECT_FALSE(user->hasUsableAccessToken());
}

TEST_F(ZVUserTest, FailedRefreshFallsBackToThePasswordGrantOnce)
{
    signIn();
    ASSERT_TRUE(user->setRefreshToken(QStringLiteral("refresh-1")));
    // The refused refresh is not reported: login goes on to the password grant, and its handler
    // sees just that outcome.
    expectGrant(refreshFields("refresh-1"), ZVScriptedHTTPServer::json(400, R"({"error":"invalid_grant"})"));
    expectGrant(passwordFields(), grant("access-2"));
    EXPECT_EQ(runLogin(), QString());
    EXPECT_EQ(user->accessToken(), "access-2");
}

TEST_F(ZVUserTest, FailedGrantsReportTheirCause)
{
    // withPassword picks the grant to expect: the password grant when there is a password, else
    // the refresh grant with a refresh token set below.
    struct Case {
        const char* name;
        Response reply;
        bool withPassword;
        QString expected;
    };
    // A refused password passes on the server's error_description. A 200 reply still fails if it
    // isn't a JSON object or its token_type is "bearer" in lower case. When the refresh is refused
    // and no password is left, the server's "x" gives way to the text for a missing account.
    const Case cases[] = {
        {"refused password", ZVScriptedHTTPServer::json(400, R"({"error_description":"Bad credentials"})"), true,
         QStringLiteral("Bad credentials")},
        {"lower-case bearer", ZVScriptedHTTPServer::json(200, R"({"access_token":"a","token_type":"bearer"})"), true,
         text("ConnectionFailed")},
        {"not JSON", Response::text(200, "<html>hello</html>", "text/html"), true, text("ConnectionFailed")},
        {"array", ZVScriptedHTTPServer::json(200, "[1,2]"), true, text("ConnectionFailed")},
        {"refresh refused, no password", ZVScriptedHTTPServer::json(400, R"({"error_description":"x"})"), false,
         text("NoUserAccount")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        user->setMail(QStringLiteral("ada@example.com"));
        ASSERT_TRUE(user->setPassword(test.withPassword ? QStringLiteral("secret") : QString()));
        if (test.withPassword)
            expectGrant(passwordFields(), test.reply);
        else {
            ASSERT_TRUE(user->setRefreshToken(QStringLiteral("refresh-1")));
            expectGrant(refreshFields("refresh-1"), test.reply);
        }
        EXPECT_EQ(runLogin(), test.expected);
        // A failed grant must leave no access token behind, whatever its reply held.
        EXPECT_TRUE(user->accessToken().isEmpty());
    }
    // No grant is queued here: without a mail, login has to answer without sending a request.
    user->setMail(QString());
    EXPECT_EQ(runLogin(), text("NoUserAccount"));
}

TEST_F(ZVUserTest, ShortLivedTokenServesItsRequestWithOneGrant)
{
    signIn();
    // These lifetimes are all too short for a later login to reuse the token. The request that
    // asked for it must still go out with it; checking the margin again at that point would ask
    // for grant after grant. The refresh token is empty, so each round starts with a password
    // grant.
    for (int lifetime : {60, 0, -5}) {
        SCOPED_TRACE(lifetime);
        expectGrant(passwordFields(), grant("short", lifetime, ""));
        service.expect("GET", "user", ZVScriptedHTTPServer::json(200, "{}")).headers = {{"Authorization", "Bearer short"}};
        EXPECT_EQ(runGET(QStringLiteral("user")).second, QString());
    }
}

// A 401 on an authenticated request means the session is over. The user is logged out, and the
// caller gets the text for a missing account instead of the body "no".
TEST_F(ZVUserTest, RefusedAuthenticationLogsOutAndClearsTheSecrets)
{
    signIn();
    // A usable token keeps a grant from coming first, so the 401 answers the request itself.
    giveToken();
    ASSERT_TRUE(user->setRefreshToken(QStringLiteral("refresh-1")));
    user->setID(42);
    int updates = 0;
    QBNotificationToken token = QBNotificationCenter::defaultCenter().addObserver(
        ZVUser::DidUpdateNotification, user.get(), [&](const QBNotification&) { ++updates; });
    service.expect("GET", "user/Linxo/accounts", Response::text(401, "no"));

    EXPECT_EQ(runGET(QStringLiteral("user/Linxo/accounts")), std::make_pair(QVariant(), text("NoUserAccount")));
    EXPECT_EQ(user->ID(), 0);
    EXPECT_TRUE(user->mail().isEmpty());
    EXPECT_EQ(updates, 1);
    // Spelled out because the logout has already cleared user->mail().
    const QString mail = QStringLiteral("ada@example.com");
    EXPECT_FALSE(secrets.items.contains({TestService, mail}));
    EXPECT_FALSE(secrets.items.contains({TestService + " Access Token", mail}));
    EXPECT_FALSE(secrets.items.contains({TestService + " Refresh Token", mail}));
    // The expiry is set to "0" instead of removed. It then reads as 1970, just like a missing one.
    EXPECT_EQ(secrets.items.value({TestService + " Access Token Expiration Date", mail}), "0");
}

// Signing up sends no token, so a 401 says nothing about a session. The server's error text goes
// to the caller, and identifier and password stay as they were.
TEST_F(ZVUserTest, UnauthenticatedRequestTreats401AsAnOrdinaryFailure)
{
    signIn();
    user->setID(42);
    service.expect("POST", "user", ZVScriptedHTTPServer::json(401, R"({"error":"Mail taken"})"));
    std::optional<QString> result;
    user->signup([&](const QString& error) { result = error; });
    ASSERT_TRUE(ZVWaitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, "Mail taken");
    EXPECT_EQ(user->ID(), 42);
    EXPECT_EQ(user->password(), "pa&ss+word");
}

TEST_F(ZVUserTest, RepliesOtherThan200GiveTheirErrorText)
{
    // 3013 bytes: 11 before the run of x, 3000 of x and 2 after. An error text quotes the first
    // 1000 bytes, here the 11 and then 989 times x.
    QByteArray longBody = "{\"detail\":\"" + QByteArray(3000, 'x') + "\"}";
    Response reset = ZVScriptedHTTPServer::reset(UserReply, 10);
    // Announces 50 bytes more than the full body has, so what arrives can't pass for a complete
    // reply.
    reset.announcedLength = UserReply.size() + 50;
    Response dripping = ZVScriptedHTTPServer::json(200, UserReply);
    // UserReply has 92 bytes, so at 100 ms for each the answer takes about 9 seconds against a
    // deadline of 400 ms. The deadline must cover the whole exchange, not the gap between two
    // bytes.
    dripping.dripMs = 100; // each byte in time, the whole answer far too late
    struct Case {
        const char* name;
        Response reply;
        QString expected;
        std::chrono::milliseconds deadline = QBURLConnection::QBDefaultDeadline;
    };
    // The body decides the text. If it isn't JSON the result is ConnectionFailed, whatever the
    // status. On a 500, a string under "error" is used with its markup stripped, and without one
    // the body itself is quoted. The 10 MB reply is valid JSON with status 200, so it fails for
    // its size alone: 10,485,760 letters plus 4 bytes around them.
    const Case cases[] = {
        {"200 not JSON", Response::text(200, "<html>hi</html>", "text/html"), text("ConnectionFailed")},
        {"200 empty", Response::text(200, ""), text("ConnectionFailed")},
        {"reset mid-reply", reset, text("ConnectionFailed")},
        {"10 MB", ZVScriptedHTTPServer::json(200, "[\"" + QByteArray(10 * 1024 * 1024, 'a') + "\"]"), text("ConnectionFailed")},
        {"500 with error", ZVScriptedHTTPServer::json(500, R"({"error":"Maintenance"})"), QStringLiteral("Maintenance")},
        {"500 without error", ZVScriptedHTTPServer::json(500, R"({"message":1})"), text("UnknownError").arg(R"({"message":1})")},
        {"HTML body is not JSON", Response::text(502, "<html><body>Bad gateway</body></html>", "text/html"),
         text("ConnectionFailed")},
        {"markup reduced to text", ZVScriptedHTTPServer::json(500, R"({"error":"<html><b>Bad</b> gateway</html>"})"),
         QStringLiteral("Bad gateway")},
        {"long body quoted in part", ZVScriptedHTTPServer::json(404, longBody),
         text("UnknownError").arg(QString::fromLatin1(longBody.left(1000)))},
        {"dripping past the deadline", dripping, text("ConnectionTimedOut"), std::chrono::milliseconds(400)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Set in each round, so a deadline from one case doesn't carry over to the next.
        user->setRequestDeadline(test.deadline);
        service.expect("GET", "Linxo/countries", test.reply);
        EXPECT_EQ(runGET(QStringLiteral("Linxo/countries"), false), std::make_pair(QVariant(), test.expected));
    }
}

TEST_F(ZVUserTest, OnlyAnHttpsServiceIsCalled)
{
    signIn();
    // An empty address, two other schemes, and an https address with a user name and password in
    // it: the right scheme isn't enough. Login and a plain request are both tried, as each builds
    // its own connection.
    for (const QString& address : {QString(), QStringLiteral("http://127.0.0.1:1/api/"), QStringLiteral("ftp://x/"),
                                   QStringLiteral("https://user:pw@127.0.0.1/")}) {
        SCOPED_TRACE(address.toStdString());
        defaults->setObject(address, ZVUser::ServiceURLDefaultsKey);
        EXPECT_EQ(runLogin(), text("ConnectionFailed"));
        EXPECT_EQ(runGET(QStringLiteral("Linxo/countries"), false).second, text("ConnectionFailed"));
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(ZVUserTest, ConnectionBlockSeesEachConnectionStartAndEndBeforeTheHandler)
{
    signIn();
    expectGrant(passwordFields(), grant("access-1"));
    service.expect("GET", "user", ZVScriptedHTTPServer::json(200, "{}"));
    QStringList events;
    bool done = false;
    // The block gets the connection when it starts and null when it has ended, so it must check
    // for null before use. The call makes two such pairs, one for the grant and one for the
    // request, and the handler comes after both.
    user->callServiceGET(QStringLiteral("user"), {}, true,
                         [&](const QVariant&, const QString&) { events.append("handler"); done = true; },
                         [&](QBURLConnection* connection) {
                             events.append(connection ? connection->request().URL().path() : QStringLiteral("end"));
                         });
    ASSERT_TRUE(ZVWaitFor([&] { return done; }));
    EXPECT_EQ(events, QStringList({"/api/oauth/token", "end", "/api/user", "end", "handler"}));
}

TEST_F(ZVUserTest, CancelledConnectionCallsNothingFurther)
{
    signIn();
    // With a token in place the request starts inside callServiceGET, so started is already set
    // when the call returns.
    giveToken();
    Response slow = ZVScriptedHTTPServer::json(200, "{}");
    slow.delayMs = 300;
    service.expect("GET", "user", slow);
    int calls = 0;
    QBURLConnection* started = nullptr;
    user->callServiceGET(QStringLiteral("user"), {}, true, [&](const QVariant&, const QString&) { ++calls; },
                         [&](QBURLConnection* connection) {
                             ++calls;
                             started = connection;
                         });
    ASSERT_TRUE(started);
    // Cancels only once the server has the request, while its reply is still held back for 300 ms.
    ASSERT_TRUE(ZVWaitFor([&] { return service.requests().size() == 1; }));
    started->cancel();
    // The condition is never true, so this waits the full 600 ms, long enough for the delayed
    // reply to have come through.
    ZVWaitFor([] { return false; }, 600);
    // The single call is the start of the connection. After the cancel there is neither a null for
    // its end nor a handler call.
    EXPECT_EQ(calls, 1);
}

TEST_F(ZVUserTest, RefusedSecretFailsTheGrantAndKeepsNothing)
{
    signIn();
    // Declared before the user that points to it, so it is destroyed after that user.
    ZVCachedSecretStore cache(&secrets);
    auto cached = std::make_unique<ZVUser>(defaults.get(), &cache);
    cached->setMail(user->mail());
    expectGrant(passwordFields(), grant("access-1"));
    // Refused from here on, not earlier, because signIn() has to store the password that the grant
    // sends.
    secrets.refuseWrites = true;
    std::optional<QString> result;
    cached->login([&](const QString& error) { result = error; });
    ASSERT_TRUE(ZVWaitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, "The secret service refused to store the password.");
    // The cache must not hold on to a token that the store behind it turned down, or the user
    // would seem signed in until the next start.
    EXPECT_TRUE(cached->accessToken().isEmpty());
}

TEST_F(ZVUserTest, ReaderDuringASlowWriteSeesTheNewValue)
{
    ZVCachedSecretStore cache(&secrets);
    ASSERT_TRUE(cache.setPassword(QStringLiteral("old"), TestService, QStringLiteral("a")));
    secrets.writeDelayMs = 200;
    QString seenDuringWrite;
    // Fires 50 ms into a write that takes 200 ms. It can run because the event loop turns while
    // setPassword waits. The reader must get "new" although the store hasn't confirmed it yet.
    QTimer::singleShot(50, [&] { seenDuringWrite = cache.password(TestService, QStringLiteral("a")); });
    ASSERT_TRUE(cache.setPassword(QStringLiteral("new"), TestService, QStringLiteral("a")));
    EXPECT_EQ(seenDuringWrite, "new");

    secrets.refuseWrites = true;
    secrets.writeDelayMs = 0;
    // A refused write is rolled back: "newer" is dropped and the last stored value shows again.
    EXPECT_FALSE(cache.setPassword(QStringLiteral("newer"), TestService, QStringLiteral("a")));
    EXPECT_EQ(cache.password(TestService, QStringLiteral("a")), "new");
}

TEST_F(ZVUserTest, RecordRoundTripsThroughTheDefaultsWithoutItsSecrets)
{
    signIn();
    giveToken(QStringLiteral("tok-secret"));
    // Taking over a record also saves it to the defaults, which is where the archive below comes
    // from.
    user->updateWithObject(QJsonDocument::fromJson(UserReply).toVariant().toMap());
    const QByteArray archive = defaults->dataForKey(ZVUser::DefaultsKey);
    // An empty archive would pass these two checks as well; the restored user below shows that the
    // record is in it.
    EXPECT_FALSE(archive.contains("pa&ss+word"));
    EXPECT_FALSE(archive.contains("tok-secret"));

    const auto restored = makeUser();
    EXPECT_EQ(restored->ID(), 42);
    EXPECT_EQ(restored->mail(), "ada@example.com");
    EXPECT_EQ(restored->lastName(), "Lovelace");
    EXPECT_TRUE(restored->isVerified());
    // The token comes from the secret store, found again through the restored mail.
    EXPECT_EQ(restored->accessToken(), "tok-secret");

    // An archive that can't be read gives a blank user; creating one must not fail over it.
    defaults->setObject(QByteArray("bplist00 damaged"), ZVUser::DefaultsKey);
    const auto damaged = makeUser();
    EXPECT_EQ(damaged->ID(), 0);
    EXPECT_TRUE(damaged->mail().isEmpty());
}

TEST_F(ZVUserTest, SecretPropertiesFollowTheMail)
{
    signIn(QStringLiteral("one@example.com"), QStringLiteral("first"));
    user->setMail(QStringLiteral("two@example.com"));
    ASSERT_TRUE(user->setPassword(QStringLiteral("second")));
    int changes = 0;
    // Observed after both passwords are stored, so the single change counted comes from the switch
    // of mail. The password is looked up under the current mail, so a new mail changes it without
    // a write, and observers have to hear of that.
    QBObservation observation = user->observe(QStringLiteral("password"),
                                              [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++changes; });
    user->setMail(QStringLiteral("one@example.com"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(user->password(), "first");
}

TEST_F(ZVUserTest, AccountCallsSendTheirBodies)
{
    signIn();
    user->setFirstName(QStringLiteral("Ada"));
    // The 7 shows two things: signup doesn't send an identifier, and the one in the reply replaces
    // it.
    user->setID(7);
    service.expect("POST", "user", ZVScriptedHTTPServer::json(200, UserReply)).json =
        QJsonDocument::fromJson(R"({"mail":"ada@example.com","password":"pa&ss+word","firstName":"Ada"})").object();
    std::optional<QString> result;
    user->signup([&](const QString& error) { result = error; });
    ASSERT_TRUE(ZVWaitFor([&] { return result.has_value(); }));
    EXPECT_EQ(user->ID(), 42);

    auto& log = service.expect("POST", "log", ZVScriptedHTTPServer::json(200, "{}"));
    // The 42 was taken from the signup reply just before.
    log.json = QJsonDocument::fromJson(R"({"ID":42,"mail":"ada@example.com","data":{"k":[1]},"OS":"Linux"})").object();
    log.headers = {{"Content-Type", "application/json"}};
    user->log(QVariantMap{{"k", QVariantList{1}}});
    // log() takes no handler, so the finished script is the sign that its request was sent.
    EXPECT_TRUE(finishScript());

    // Given this late because signup and log go out without a token. The mail request needs one,
    // and no grant is queued for it.
    giveToken();
    service.expect("POST", "user/sendVerificationMail", ZVScriptedHTTPServer::json(200, R"({"message":"Sent"})"));
    std::optional<std::pair<QString, QString>> mail;
    user->sendValidationMail([&](const QString& message, const QString& error) { mail = {message, error}; });
    ASSERT_TRUE(ZVWaitFor([&] { return mail.has_value(); }));
    EXPECT_EQ(*mail, std::make_pair(QStringLiteral("Sent"), QString()));
}

// Goes through signup, both kinds of grant, a server error and a forced logout with recognisable
// secrets, then searches the log lines and error texts for them.
TEST_F(ZVUserTest, NoSecretReachesALogOrAnErrorText)
{
    const QString password = QStringLiteral("Pw-7c1e9");
    const QString access = QStringLiteral("AT-52f0d"), renewed = QStringLiteral("AT-9b3aa");
    const QString refresh = QStringLiteral("RT-e81c4"), nextRefresh = QStringLiteral("RT-0d77f");
    const QString clientSecret = defaults->stringForKey(ZVUser::ClientSecretDefaultsKey);

    // Starts before signIn(), so that storing the password is covered too.
    ZVLogCapture capture;
    QStringList errors;
    auto collect = [&](const QString& error) { errors.append(error); };

    signIn(QStringLiteral("ada@example.com"), password);
    service.expect("POST", "user", ZVScriptedHTTPServer::json(200, UserReply));
    expectGrant(passwordFields(), grant(access.toUtf8(), 3600, refresh.toUtf8()));
    service.expect("GET", "user", ZVScriptedHTTPServer::json(200, UserReply));
    bool signedUp = false;
    user->signup([&](const QString& error) {
        collect(error);
        signedUp = true;
    });
    ASSERT_TRUE(ZVWaitFor([&] { return signedUp; }));
    user->update();
    ASSERT_TRUE(finishScript());

    // Expires the token at once, which makes the next call send the refresh grant.
    ASSERT_TRUE(user->setAccessTokenExpirationDate(QDateTime::currentDateTimeUtc()));
    expectGrant(refreshFields(refresh), grant(renewed.toUtf8(), 3600, nextRefresh.toUtf8()));
    service.expect("GET", "user/Linxo/accounts", ZVScriptedHTTPServer::json(500, R"({"message":"down"})"));
    service.expect("GET", "user/Linxo/connections", Response::text(401, "expired"));
    bool done = false;
    user->getLinxoAccounts([&](const auto&, const QString& error) {
        collect(error);
        // Started from within the first handler to keep the order of the script. The renewed token
        // lasts 3600 seconds, so no further grant is needed.
        user->getLinxoConnections([&](const auto&, const QString& second) {
            collect(second);
            done = true;
        });
    });
    ASSERT_TRUE(ZVWaitFor([&] { return done; }));
    ASSERT_TRUE(finishScript());

    // An identifier of 0 shows that the 401 really led to the logout, so its log lines are among
    // those searched.
    EXPECT_EQ(user->ID(), 0);
    // With nothing captured, the search below would pass without proving anything.
    EXPECT_FALSE(capture.lines().isEmpty());
    const QString everything = (capture.lines() + errors).join('\n');
    // The last two entries catch a logged request header even if its token was cut or masked.
    for (const QString& secret : {password, access, renewed, refresh, nextRefresh, clientSecret,
                                  QStringLiteral("Bearer "), QStringLiteral("Authorization")}) {
        EXPECT_FALSE(everything.contains(secret)) << secret.toStdString();
    }
}

TEST_F(ZVUserTest, NewIdentifierRegistersThePushDeviceOnceBeforeTheRecordChanges)
{
    ZVTestHTTPServer pushServer;
    pushServer.route("/push", [](const ZVTestHTTPServer::Request&) { return Response::text(200, "ok"); });
    push->setServerURL(pushServer.url(QStringLiteral("/push")).toString());
    push->setDeviceToken(QByteArray("\x01\x02", 2));

    user->updateWithObject(QJsonDocument::fromJson(UserReply).toVariant().toMap());
    ASSERT_TRUE(ZVWaitFor([&] { return push->registerConnections().isEmpty(); }));
    user->updateWithObject(QJsonDocument::fromJson(UserReply).toVariant().toMap());
    EXPECT_TRUE(push->registerConnections().isEmpty());
    // The identifier may come as text: "43" becomes 43 and counts as new. A mail of the wrong type
    // is read as null instead of being turned into "5".
    user->updateWithObject(QVariantMap{{"id", "43"}, {"mail", 5}});
    // Two in all: one for 42 and one for 43. The repeated record with 42 added none.
    ASSERT_TRUE(ZVWaitFor([&] { return pushServer.requestCount("/push") == 2; }));
    EXPECT_EQ(QUrlQuery(pushServer.requests().last().url()).queryItemValue("login"), "43");
    EXPECT_EQ(QUrlQuery(pushServer.requests().last().url()).queryItemValue("network"), "Zelvano");
    EXPECT_EQ(user->ID(), 43);
    EXPECT_TRUE(user->mail().isNull());
}

TEST_F(ZVUserTest, AuthenticatedRequestFollowsNoRedirectToAnotherOrigin)
{
    signIn();
    giveToken();
    // The same server and port under another host name. That makes it another origin, to which the
    // bearer token must not be sent.
    const QByteArray elsewhere = service.url(QStringLiteral("/api/user")).toString().replace("127.0.0.1", "localhost").toUtf8();
    service.expect("GET", "user", Response::redirect(302, elsewhere));
    EXPECT_EQ(runGET(QStringLiteral("user")).second, text("ConnectionFailed"));
    // Following the redirect would lead back to this server and show up as a second request.
    EXPECT_EQ(service.requests().size(), 1);
}

} // namespace
