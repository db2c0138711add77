/*
 * Runs the direct Linxo provider against a scripted HTTP server and scripted login windows. A test
 * first queues the replies in the order in which the provider should ask for them, then starts a
 * log-in, a service call or a download and waits for the answer. The tokens form the state that
 * links the steps: a log-in stores them, calls send the access token, and a refusal can clear it
 * and lead to a new sign-in. Afterwards the tests look at the tokens, the opened windows, the
 * requests and the provider's log.
 */
#include "ZVAggregationTestSupport.h"

#include "foundation/QBStringExtensions.h"

#include <QCryptographicHash>

namespace {

// A Qt message handler is a plain function pointer and cannot capture anything, so the collected
// messages live at namespace scope. They outlast a single test, which is why the list is cleared
// before use.
QStringList applicationLog;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    applicationLog.append(message);
}

using Fields = ZVScriptedHTTPServer::Fields;
using Direct = ZVLinxoImportDataProvider;

class ZVLinxoImportDataProviderTest : public ZVAggregationTest {
protected:
    void SetUp() override
    {
        ZVAggregationTest::SetUp();
        provider = makeProvider<Direct>();
        // Tokens are stored under the mail and a provider without one refuses them, so the mail
        // has to be set before giveTokens() runs.
        provider->setMail(QStringLiteral("bob@example.com"));
    }
    // The expiry counts from QBClock::now(), so a test that needs an exact number of seconds must
    // install its QBScopedClock before calling this. A failed ASSERT leaves this helper, not the
    // test that called it.
    void giveTokens(qint64 secondsLeft = 3600, const QString& refresh = QStringLiteral("refresh-1"))
    {
        ASSERT_TRUE(provider->setAccessToken(QStringLiteral("token-1")));
        ASSERT_TRUE(provider->setAccessTokenExpirationDate(QBClock::now().addSecs(secondsLeft)));
        ASSERT_TRUE(provider->setRefreshToken(refresh));
    }
    // Returned by reference so that a test can still add a query to the queued expectation. The
    // default token is the one giveTokens() stores; after a renewal the new token must be passed.
    ZVScriptedHTTPServer::Expectation& expectCall(const QByteArray& path, int status, const QByteArray& body,
                                                  const QByteArray& token = "token-1")
    {
        auto& expectation = service.expect("GET", "v2.1/" + path, ZVScriptedHTTPServer::json(status, body));
        expectation.headers = {{"Authorization", "Bearer " + token}};
        return expectation;
    }
    // The reply always brings refresh-2 and a lifetime of 3600 seconds; a caller varies just the
    // access token and the token type.
    ZVScriptedHTTPServer::Expectation& expectToken(const QByteArray& token = "token-2", const QByteArray& type = "Bearer")
    {
        return service.expect("POST", "auth/token", ZVScriptedHTTPServer::json(200,
            "{\"access_token\":\"" + token + "\",\"token_type\":\"" + type + "\",\"expires_in\":3600,\"refresh_token\":\"refresh-2\"}"));
    }
    // A null string means success. The fallback text is not null, so a log-in that never answers
    // cannot be taken for one that worked.
    QString runLogin()
    {
        std::optional<QString> result;
        provider->login([&](const QString& error) { result = error; });
        EXPECT_TRUE(ZVWaitFor([&] { return result.has_value(); }));
        return result.value_or(QStringLiteral("no answer"));
    }
    // After a time-out the returned error is null, as it is after a success; the failed
    // EXPECT_TRUE is what marks the test then.
    std::pair<QVariant, QString> runCall(const QString& path)
    {
        std::optional<std::pair<QVariant, QString>> result;
        provider->callService(path, {}, [&](const QVariant& value, const QString& error) { result = {value, error}; });
        EXPECT_TRUE(ZVWaitFor([&] { return result.has_value(); }));
        return result.value_or(std::pair<QVariant, QString>());
    }

    Direct* provider = nullptr;
};

TEST_F(ZVLinxoImportDataProviderTest, ATokenWithMoreThanTheMarginLeftIsUsedElseRefreshed)
{
    // The clock stands still, so the one second between 301 and 300 decides the outcome however
    // slowly the test runs.
    QBScopedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC));
    giveTokens(301);
    EXPECT_TRUE(runLogin().isNull());
    EXPECT_TRUE(service.requests().isEmpty());

    // With 301 seconds left the log-in sent nothing. With exactly 300 the token no longer counts
    // as usable, and the refresh token is exchanged for a new pair.
    giveTokens(300);
    expectToken().form = Fields{{"grant_type", "refresh_token"}, {"refresh_token", "refresh-1"},
                                {"client_id", "8e1c40b2-7a95-4c3e-9d0f-2b6e71a4d8c5"}, {"client_secret", "a481bdad585ac55173db"}};
    EXPECT_TRUE(runLogin().isNull());
    EXPECT_EQ(provider->accessToken(), "token-2");
    EXPECT_EQ(provider->refreshToken(), "refresh-2");
    EXPECT_EQ(provider->accessTokenExpirationDate(), QBClock::now().addSecs(3600));

    // Tokens belong to the mail: another document's provider with it shares them.
    auto* other = makeProvider<Direct>();
    other->setMail(QStringLiteral("bob@example.com"));
    EXPECT_EQ(other->accessToken(), "token-2");
    // Without a mail there is no place for tokens: reading gives an empty string and writing
    // reports false.
    other->setMail(QString());
    EXPECT_TRUE(other->accessToken().isEmpty());
    EXPECT_FALSE(other->setAccessToken(QStringLiteral("x")));
}

TEST_F(ZVLinxoImportDataProviderTest, SignInSendsStateAndChallengeAndTheVerifierWithTheCode)
{
    // The first window signs in; the one after the refusal is closed.
    int opened = 0;
    windows.answer = [&opened](const QUrl& start, const QUrl& redirect) {
        return ++opened == 1 ? ZVScriptedLoginWindows::grantCode(start, redirect) : std::nullopt;
    };
    auto& token = expectToken();
    // The log-in itself succeeds with token-2. This refusal of the following call makes the
    // provider open the second window, and closing that one ends the call with ConnectionFailed.
    expectCall("accounts", 401, R"({"error_description":"expired"})", "token-2");
    applicationLog.clear();
    // The handler is process-wide, so it is replaced for these two calls and put back before the
    // log is examined.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    EXPECT_TRUE(runLogin().isNull());
    EXPECT_EQ(runCall("accounts").second, text("ConnectionFailed"));
    qInstallMessageHandler(previous);
    ASSERT_EQ(windows.openings.size(), 2);
    const QUrlQuery start(windows.openings[0].start);
    EXPECT_TRUE(windows.openings[0].start.path().endsWith("/auth/signin"));
    EXPECT_EQ(windows.openings[0].title, text("Linxo") + " - bob@example.com");
    EXPECT_EQ(start.queryItemValue("scope", QUrl::FullyDecoded), "openid accounts_read transactions_read");
    EXPECT_EQ(start.queryItemValue("code_challenge_method"), "S256");
    EXPECT_GE(start.queryItemValue("state").size(), 16);
    // The sign-in page goes to the window and not to the scripted service, so the first request is
    // the token exchange and the second the refused accounts call.
    ASSERT_EQ(service.requests().size(), 2);
    const Fields form = ZVScriptedHTTPServer::decodedForm(service.requests()[0].body);
    QString verifier, code;
    for (const auto& [name, value] : form) {
        if (name == "code_verifier")
            verifier = value;
        if (name == "code")
            code = value;
    }
    EXPECT_EQ(code, "code-7");
    // The S256 method defines the challenge as the SHA-256 digest of the verifier in URL-safe
    // base64 without padding. The 32 digest bytes give 43 characters. Computing it here from the
    // verifier that was sent proves that the two belong together.
    const QByteArray challenge = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(start.queryItemValue("code_challenge"), QString::fromLatin1(challenge));
    EXPECT_TRUE(provider->accessToken().isEmpty()) << "the refusal cleared the tokens";
    Q_UNUSED(token);
    // Both the provider's own log and the application's messages are searched, since a secret
    // could end up in either.
    const QString everything = provider->log() + applicationLog.join('\n');
    for (const QString& secret : {QStringLiteral("token-2"), QStringLiteral("refresh-2"), code, verifier,
                                  QStringLiteral("a481bdad585ac55173db")})
        EXPECT_FALSE(everything.contains(secret)) << secret.toStdString();
}

TEST_F(ZVLinxoImportDataProviderTest, ASignInWithoutAValidAnswerFails)
{
    // Three ways to go wrong: the window is closed, the answer carries a code but a state that was
    // not sent, or the state is right and the code is missing.
    const std::function<std::optional<QUrl>(const QUrl&, const QUrl&)> answers[] = {
        [](const QUrl&, const QUrl&) { return std::optional<QUrl>(); },
        [](const QUrl&, const QUrl& redirect) { return std::optional<QUrl>(QUrl(redirect.toString() + "?state=forged&code=c")); },
        [](const QUrl& start, const QUrl& redirect) {
            QUrl url = redirect;
            url.setQuery("state=" + QUrlQuery(start).queryItemValue("state"));
            return std::optional<QUrl>(url);
        },
    };
    for (const auto& answer : answers) {
        windows.answer = answer;
        EXPECT_EQ(runLogin(), text("ConnectionFailed"));
    }
    // All three answers are turned down before the token exchange, so the service sees no request.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(provider->accessToken().isEmpty());
}

TEST_F(ZVLinxoImportDataProviderTest, ARefusedTokenReplyClearsTheRefreshTokenAndSignsInAgain)
{
    // Ten seconds lie inside the 300-second margin, so the log-in starts with the refresh token.
    // The first queued reply differs from a good one in the spelling of its token type and is
    // refused; the second answers the code from the sign-in window.
    giveTokens(10);
    expectToken("token-2", "bearer");
    windows.answer = [](const QUrl& start, const QUrl& redirect) { return ZVScriptedLoginWindows::grantCode(start, redirect); };
    expectToken("token-3");
    EXPECT_TRUE(runLogin().isNull());
    EXPECT_TRUE(provider->log().contains(text("ClearedRefreshToken")));
    EXPECT_EQ(windows.openings.size(), 1);
    EXPECT_EQ(provider->accessToken(), "token-3");

    // An invalid expiry makes the stored token-3 unusable. Without this line the log-in could
    // return at once, and the refused write of token-4 would not be reached.
    ASSERT_TRUE(provider->setAccessTokenExpirationDate(QDateTime()));
    secrets.refuseWrites = true;
    expectToken("token-4");
    EXPECT_EQ(runLogin(), text("ConnectionFailed")) << "a token the keychain does not keep fails the log-in";
}

TEST_F(ZVLinxoImportDataProviderTest, RefusalsRecoverOnceThroughTermsOrANewSignIn)
{
    giveTokens();
    // Refused for its terms, the call fetches a widget session, shows the terms page and is sent
    // again after the success answer. The second refusal for the same reason goes to the caller
    // instead of opening the page again.
    expectCall("accounts", 401, R"({"error":"unauthorized","error_description":"ACCEPT_TERMS_AND_CONDITIONS_REQUIRED"})");
    service.expect("POST", "embed/widget_session", ZVScriptedHTTPServer::json(200, R"({"session_id":"s-1"})"));
    expectCall("accounts", 401, R"({"error_description":"ACCEPT_TERMS_AND_CONDITIONS_REQUIRED"})");
    windows.answer = [](const QUrl&, const QUrl& redirect) { return std::optional<QUrl>(QUrl(redirect.toString() + "?result=success")); };
    const auto terms = runCall("accounts");
    EXPECT_EQ(terms.second, "ACCEPT_TERMS_AND_CONDITIONS_REQUIRED") << "one terms page per call";
    ASSERT_EQ(windows.openings.size(), 1);
    EXPECT_EQ(QUrlQuery(windows.openings[0].start).queryItemValue("session_id"), "s-1");
    // The terms path leaves the tokens alone, unlike the expired refusal below, which replaces
    // token-1 by token-2.
    EXPECT_EQ(provider->accessToken(), "token-1");

    expectCall("accounts", 401, R"({"error":"<b>bad</b>","error_description":"expired"})");
    windows.answer = [](const QUrl& start, const QUrl& redirect) { return ZVScriptedLoginWindows::grantCode(start, redirect); };
    expectToken();
    expectCall("accounts", 200, R"([{"id":1,"name":"A"}])", "token-2");
    const auto renewed = runCall("accounts");
    EXPECT_TRUE(renewed.second.isNull()) << renewed.second.toStdString();
    EXPECT_EQ(renewed.first.toList().size(), 1);
    EXPECT_TRUE(provider->log().contains(text("ClearedAccessToken")));
    // Text from the server is escaped before it enters the HTML log, so the tags in its error show
    // as characters.
    EXPECT_TRUE(provider->log().contains("==> 401 &lt;b&gt;bad&lt;/b&gt; expired"));

    // A server refusing the fresh sign-in too gets no third window.
    expectCall("accounts", 401, R"({"error_description":"expired"})", "token-2");
    expectToken("token-3");
    expectCall("accounts", 401, R"({"error_description":"still expired"})", "token-3");
    EXPECT_EQ(runCall("accounts").second, "still expired");
    // One terms page, one sign-in for the renewal and one for this last call make three.
    EXPECT_EQ(windows.openings.size(), 3);
}

TEST_F(ZVLinxoImportDataProviderTest, FailedCallsGiveTheirErrors)
{
    giveTokens();
    struct Case {
        int status;
        QByteArray body;
        QString error;
    };
    // The error is the description when the reply has one, the whole JSON body inside the
    // UnknownError text when it has not, and ConnectionFailed when the body is not JSON.
    const Case cases[] = {
        {500, R"({"error_description":"x"})", "x"},
        {503, R"({"other":1})", ZVModelSupport::fillFormat(text("UnknownError"), {R"({"other":1})"})},
        {502, "<html>down</html>", text("ConnectionFailed")},
    };
    for (const Case& c : cases) {
        auto& call = service.expect("GET", "v2.1/accounts", ZVScriptedHTTPServer::json(c.status, c.body));
        Q_UNUSED(call);
        EXPECT_EQ(runCall("accounts").second, c.error) << c.status;
    }
    provider->setAccessToken(QString());
    EXPECT_EQ(runCall("accounts").second, text("ConnectionFailed")) << "no token: answered at once";

    std::optional<QString> error;
    // Nothing waits for this answer: without a token the handler must run before loadAccounts()
    // returns, or the check after it fails.
    provider->loadAccounts([&](const ZVLinxoAccountInfoList& list, const QString& text) {
        EXPECT_TRUE(list.isEmpty());
        error = text;
    });
    ASSERT_TRUE(error);
}

TEST_F(ZVLinxoImportDataProviderTest, DownloadPagesRewritesAndAddsTheOpeningBalance)
{
    QBScopedClock clock(QDateTime(QDate(2024, 3, 12), QTime(9, 0), Qt::UTC));
    giveTokens();
    auto cheque = account(31, "Cheque");
    cheque->setLastDate(QDateTime(QDate(2024, 3, 8), QTime(0, 0), Qt::UTC));
    provider->setAccountInfos(ZVLinxoAccountInfoList{cheque});
    provider->setLastImportDate(QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC));
    expectCall("categories", 200, R"([{"id":1,"label":"Daily"},{"id":2,"label":"Food","parent":{"id":1}}])");
    expectCall("accounts/31", 200, R"({"id":31,"balance":1000})");
    // The expected start, 3 March, lies before both stored dates: five days before the account's
    // last date and seven before the last import.
    const Fields base = {{"account_id", "31"}, {"included_statuses", "BOOKED,PENDING,OTHER,EXPIRED,REJECTED,CANCELLED,REFUNDED"},
                         {"limit", "500"}, {"start_date", QString::number(QDateTime(QDate(2024, 3, 3), QTime(0, 0), Qt::UTC).toSecsSinceEpoch())}};
    Fields first = base, second = base;
    first.append({QStringLiteral("page"), QStringLiteral("1")});
    second.append({QStringLiteral("page"), QStringLiteral("2")});
    expectCall("transactions", 200, "[{\"id\":7,\"amount\":100,\"date\":" + QByteArray::number(seconds(2024, 3, 5))
                                        + ",\"category_id\":2,\"check_number\":\"12\",\"type\":\"CHECK\"},"
                                          "{\"id\":8,\"amount\":-40,\"date\":" + QByteArray::number(seconds(2024, 3, 9))
                                        + ",\"category_id\":9}]").query = first;
    // The empty second page ends the paging; its query differs from the first in the page number
    // alone.
    expectCall("transactions", 200, "[]").query = second;

    ASSERT_TRUE(download(provider));
    ASSERT_EQ(provider->status(), ZVImportDataProvider::DataReceived) << provider->log().toStdString();
    const QVariantList document = documentOf(provider);
    ASSERT_EQ(document.size(), 1);
    const QVariantList list = document[0].toMap().value("transactions").toList();
    // Two downloaded transactions and the added opening entry. The account stands at 1000 and the
    // transactions sum to 100 - 40 = 60, so the opening amount is 940, dated 4 March, the day
    // before the earliest transaction.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toMap().value("category"), "Daily : Food");
    EXPECT_EQ(list[0].toMap().value("checkNumber"), "12");
    EXPECT_EQ(list[0].toMap().value("originalType"), "CHECK");
    EXPECT_EQ(list[0].toMap().value("date"), "2024-03-05");
    // Category 9 is not in the category list, so the entry gets no label, and the raw id is
    // removed as well.
    EXPECT_FALSE(list[1].toMap().contains("category"));
    EXPECT_FALSE(list[1].toMap().contains("category_id"));
    EXPECT_EQ(list[2].toMap().value("amount"), "940.000000");
    EXPECT_EQ(list[2].toMap().value("date"), "2024-03-04");
    EXPECT_EQ(cheque->lastDate(), QDateTime(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC)) << "set in place";
    EXPECT_TRUE(provider->log().startsWith("<b>"));
    EXPECT_TRUE(provider->log().contains("page = 2"));
}

TEST_F(ZVLinxoImportDataProviderTest, NothingToDownloadOrAPlainAddressFailsWithoutSending)
{
    provider->setData("earlier");
    // The return value does not tell success here: it is true although nothing could be
    // downloaded, and the failure shows in the status.
    EXPECT_TRUE(download(provider)) << "no chosen account";
    EXPECT_EQ(provider->status(), ZVImportDataProvider::Failed);

    // The first run left the status at Failed. Resetting it makes sure that the next Failed comes
    // from the second run.
    provider->setStatus(ZVImportDataProvider::Idle);
    provider->setAccountInfos(ZVLinxoAccountInfoList{account(31, "Cheque")});
    giveTokens();
    defaults->setObject(QStringLiteral("http://plain.example/v2.1/"), ZVLinxoImportDataProvider::APIURLDefaultsKey);
    EXPECT_TRUE(download(provider));
    EXPECT_EQ(provider->status(), ZVImportDataProvider::Failed);
    EXPECT_TRUE(provider->log().endsWith(QB::stringForEmbeddingInHTML(text("ConnectionFailed")) + "<br>"));
    EXPECT_TRUE(service.requests().isEmpty());
}

} // namespace
