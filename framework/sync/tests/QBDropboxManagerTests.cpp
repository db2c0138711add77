/*
 * Drives the Dropbox client and its folder observer against an HTTP fake and checks both the
 * client's answers and the requests the fake recorded. The fixture ties one fake to one client
 * scope, and tests shape a run by changing the fake's files, tokens and routes or the client's
 * stored expiry. Calls with callbacks are awaited by turning the main loop; blocking calls go
 * through onWorker, because the fake is served by that same loop. The keychain test stands apart:
 * it builds its own client and talks to the platform's secret service.
 */
#include "DropboxTestSupport.h"
#include "QBNetworkTestSupport.h"

#include "foundation/QBClock.h"
#include "foundation/QBDataExtensions.h"
#include "platform/QBKeychainManager.h"
#include "sync/cloud/QBCloudSynchronizationExtensions.h"
#include "sync/cloud/QBDropboxFolderObserver.h"
#include "sync/http/QBURLConnection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>
#include <QtConcurrent>

namespace {

// Runs a blocking client call on a worker thread while the main loop serves the fake.
template <class Result>
Result onWorker(std::function<Result()> work)
{
    QFuture<Result> future = QtConcurrent::run(std::move(work));
    // ASSERT_TRUE returns void and would not compile in a function with a result, so a timeout is
    // only recorded here. The work may capture the test's locals by reference, since result() does
    // not return before the work is done.
    EXPECT_TRUE(waitForNetwork([&] { return future.isFinished(); }, 20000));
    return future.result();
}

// Each test gets a new fake and a client bound to it, so files, routes and request counts start
// afresh.
class DropboxManagerTest : public ::testing::Test {
protected:
    // TearDown runs before the members are destroyed, so aborted requests settle while the client
    // and the fake still exist.
    void TearDown() override { settleNetwork(); }
    QBDropboxManager& client() { return scope.client(); }

    // Must stay above scope, which is built from it. Members are destroyed in reverse order, so
    // the client scope goes before the server it talks to.
    FakeDropbox fake;
    DropboxClientScope scope{fake};
};

// Sign-in is OAuth's code flow with PKCE: loginURL() makes a verifier and state, the address
// carries only the verifier's hash, and the redirect brings the code that is exchanged for tokens.
// A second loginURL() replaces the first attempt, so a late redirect from the first address must
// not start an exchange.
TEST_F(DropboxManagerTest, SignInExchangesTheCodeOfTheLatestAddressOnly)
{
    int tokenChanges = 0;
    QBObservation observation = client().observe("token", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++tokenChanges; });

    const QUrl first = client().loginURL();
    const QString firstVerifier = client().codeVerifier();
    const QUrl address = client().loginURL();
    const QString verifier = client().codeVerifier();
    EXPECT_NE(firstVerifier, verifier) << "each address makes a new verifier";
    // PKCE allows 43 to 128 characters; 43 is what 32 bytes take in unpadded base64url.
    EXPECT_EQ(verifier.size(), 43);
    EXPECT_FALSE(verifier.contains(QRegularExpression("[^A-Za-z0-9_-]")));
    const QUrlQuery query(address);
    // The S256 challenge hashes the verifier's text as sent, not the bytes it might decode to.
    EXPECT_EQ(query.queryItemValue("code_challenge"),
              QB::base64URLEncodedString(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
    EXPECT_EQ(query.queryItemValue("response_type"), "code");
    // Dropbox hands out a refresh token only when offline access is asked for.
    EXPECT_EQ(query.queryItemValue("token_access_type"), "offline");
    // FullyDecoded makes the comparison hold even if the colon is percent-encoded in the address.
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), "db-testkey:login");

    // Redirects that change nothing: another scheme, the first address's state, a refusal.
    EXPECT_FALSE(client().handleOpenURL(QUrl("db-otherkey:login?code=x")));
    // The result says whether the URL belongs to this client, not whether sign-in went ahead: the
    // stale state and the refusal both return true and still lead to no token request.
    EXPECT_TRUE(client().handleOpenURL(fake.authorize(first)));
    EXPECT_TRUE(client().handleOpenURL(QUrl("db-testkey:login?error=access_denied&state=" + query.queryItemValue("state"))));
    // There is no event to wait for when nothing should happen, so the loop turns for a fixed time
    // before the counts are read.
    runNetworkLoop(300);
    EXPECT_EQ(fake.server().requestCount("/oauth2/token"), 0);
    EXPECT_TRUE(client().token().isEmpty());

    EXPECT_TRUE(client().handleOpenURL(fake.authorize(address)));
    ASSERT_TRUE(waitForNetwork([&] { return !client().token().isEmpty(); }));
    EXPECT_EQ(client().token(), fake.validToken);
    EXPECT_EQ(client().refreshToken(), fake.validRefreshToken);
    // Only a lower bound, since the exact expiry depends on the moment the reply was handled.
    EXPECT_GT(client().tokenExpirationDate(), QDateTime::currentDateTimeUtc().addSecs(14000));
    // Covers the whole test: the redirects that change nothing must not notify, and the exchange
    // sets the token once.
    EXPECT_EQ(tokenChanges, 1);
    const ZVTestHTTPServer::Request exchange = fake.server().requests().last();
    EXPECT_TRUE(exchange.url().query().isEmpty()) << "code and verifier travel in the body";
    EXPECT_TRUE(exchange.body.contains("code_verifier=" + verifier.toUtf8()));
    EXPECT_TRUE(exchange.header("Authorization").isEmpty()) << "a public client sends no secret";
}

// Every case starts from the token "old" and the refresh token "r1", so the outcome shows what a
// reply replaced, kept or cleared. A bearer reply without a refresh token keeps "r1"; an error
// reply clears all three values.
TEST_F(DropboxManagerTest, TokenRepliesStoreOrClearTheThreeValues)
{
    struct Case {
        const char* name;
        QVariantMap reply;
        bool signedIn;
        QString refreshToken;
        // Seconds expected between the fixed time and the stored expiry. -1 marks a cleared date;
        // 0 means that an unreadable lifetime expires at once.
        qint64 lifetime;
    };
    const QList<Case> cases{
        {"bearer with refresh", {{"token_type", "bearer"}, {"access_token", "a"}, {"expires_in", 600}, {"refresh_token", "r2"}}, true, "r2", 600},
        {"bearer keeps refresh", {{"token_type", "bearer"}, {"access_token", "a"}, {"expires_in", "600"}}, true, "r1", 600},
        {"unreadable lifetime", {{"token_type", "bearer"}, {"access_token", "a"}, {"expires_in", "soon"}}, true, "r1", 0},
        {"error reply", {{"error", "invalid_grant"}}, false, {}, -1},
    };
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // A fixed clock makes the expiry exact: 12:00:00 plus 600 seconds must read as 12:10:00.
    QBClock::setFixedNow(now);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client().setToken("old");
        client().setRefreshToken("r1");
        client().processTokenResponse(c.reply);
        EXPECT_EQ(!client().token().isEmpty(), c.signedIn);
        EXPECT_EQ(client().refreshToken(), c.refreshToken);
        if (c.lifetime >= 0)
            EXPECT_EQ(client().tokenExpirationDate(), now.addSecs(c.lifetime));
        else
            EXPECT_EQ(client().tokenExpirationDate(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    }
    // Whole seconds since 2001 as stored text; none reads as 2001-01-01.
    client().setTokenExpirationDate(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 700), Qt::UTC));
    // One day and one second after 2001-01-01 is 86400 + 1 = 86401; the 700 milliseconds are
    // dropped, not rounded up.
    EXPECT_TRUE(scope.store->items().values().contains("86401"));
    client().setRefreshToken("r1");
    QBClock::setFixedNow(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1), Qt::UTC));
    EXPECT_TRUE(client().needsToRefreshToken()) << "exactly now has expired";
    // One second before the expiry the token still counts as good, so a safety margin of a second
    // or more would fail here.
    QBClock::setFixedNow(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0), Qt::UTC));
    EXPECT_FALSE(client().needsToRefreshToken());
    // The clock is shared by the whole process, so the fixed time is taken back before other tests
    // run.
    QBClock::setFixedNow(QDateTime());
}

// Without a secret the client names itself by client_id in the body; with one it uses HTTP Basic
// authentication instead.
TEST_F(DropboxManagerTest, TheRefreshIsAPublicClientsUnlessASecretIsStored)
{
    client().setRefreshToken("r1");
    QBURLRequest request = client().requestForRefreshingToken();
    EXPECT_TRUE(request.URL().query().isEmpty());
    // Comparing the whole body pins the order of the fields and shows that nothing else is sent.
    EXPECT_EQ(request.HTTPBody(), "client_id=testkey&grant_type=refresh_token&refresh_token=r1");
    EXPECT_FALSE(request.hasHeaderField("Authorization"));
    client().setSecret("deployment secret");
    request = client().requestForRefreshingToken();
    // Basic credentials are the base64 of the key and the secret joined by a colon.
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"), "Basic " + QByteArray("testkey:deployment secret").toBase64());
    client().setSecret(QString());
}

// Three calls made back to back with an expired token must share one refresh. The first call
// starts it; the others wait and go out, in call order, once the new token is there.
TEST_F(DropboxManagerTest, CallsWaitingForARefreshGoOutInOrderWithTheNewToken)
{
    fake.addFile("/Synchronization/a.zip", "a");
    fake.signIn(client());
    // A null date reads back as 2001-01-01, long past, so the next call has to refresh first.
    client().setTokenExpirationDate(QDateTime());
    QList<int> answered;
    QList<int> sent;
    QList<std::shared_ptr<QBURLConnection>> handed(3);
    for (int call = 0; call < 3; ++call)
        client().callService(
            client().URLForHost(QBDropboxManager::Host::API, "/2/files/get_metadata"), {{"path", "/Synchronization/a.zip"}},
            [&answered, call](const QVariant& reply, const QBError& error) {
                EXPECT_TRUE(error.isNull()) << error.message().toStdString();
                EXPECT_EQ(reply.toMap().value("name"), "a.zip");
                answered.append(call);
            },
            [&handed, &sent, call](const std::shared_ptr<QBURLConnection>& connection) {
                // The callback can run more than once for a call: caller 0 is given the refresh
                // and later its own request. Only the first connection is kept here, while sent
                // records the real calls.
                if (!handed[call])
                    handed[call] = connection;
                if (connection->request().URL().path() == "/2/files/get_metadata")
                    sent.append(call);
            });
    ASSERT_TRUE(waitForNetwork([&] { return answered.size() == 3; }));
    // The calls go out in the order they were made; their answers come back
    // over three connections, in whatever order the server sends them.
    EXPECT_EQ(sent, (QList<int>{0, 1, 2}));
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (QList<int>{0, 1, 2}));
    EXPECT_EQ(fake.server().requestCount("/oauth2/token"), 1);
    EXPECT_EQ(handed[0]->request().URL().path(), "/oauth2/token") << "the first caller holds the refresh";
    EXPECT_EQ(handed[1]->request().URL().path(), "/2/files/get_metadata");
    EXPECT_EQ(client().token(), fake.validToken);
    EXPECT_FALSE(client().needsToRefreshToken());
}

// A 503 says nothing about whether the refresh token is still good, so it must not sign the user
// out. The waiting call still has to be answered rather than left hanging.
TEST_F(DropboxManagerTest, AFailedRefreshLetsTheCallsGoOnAndKeepsTheKeychain)
{
    fake.addFile("/Synchronization/a.zip", "a");
    fake.signIn(client());
    client().setTokenExpirationDate(QDateTime());
    fake.refreshFailureStatus = 503;
    // Taken after signIn() and the change of expiry, so a difference later can only come from the
    // failed refresh.
    const QHash<QString, QString> before = scope.store->items();
    QBError failure;
    bool answered = false;
    client().callService(client().URLForHost(QBDropboxManager::Host::API, "/2/files/get_metadata"), {{"path", "/x"}},
                         [&](const QVariant&, const QBError& error) {
                             failure = error;
                             answered = true;
                         },
                         {});
    ASSERT_TRUE(waitForNetwork([&] { return answered; }));
    EXPECT_EQ(scope.store->items(), before);
    EXPECT_EQ(failure.domain(), QBDropboxErrorDomain);
    EXPECT_EQ(failure.code(), 1);
}

// Five entries come in three replies, one from list_folder and two from continue. A client that
// ignored the later pages would still succeed but list too little.
TEST_F(DropboxManagerTest, ListingsFollowEveryPage)
{
    for (int n = 1; n <= 5; ++n)
        fake.addFile(QStringLiteral("/Synchronization/f%1.zip").arg(n), "x");
    fake.signIn(client());
    // Having no value means that the listing failed, unlike an empty list. The separate answered
    // flag lets the wait end in both cases.
    std::optional<QList<QBDropboxEntryPtr>> listed;
    bool answered = false;
    QBError failure;
    client().listFolder("/Synchronization", [&](const auto& entries, const QBError& error) {
        listed = entries;
        failure = error;
        answered = true;
    }, {});
    ASSERT_TRUE(waitForNetwork([&] { return answered; }));
    ASSERT_TRUE(listed) << failure.message().toStdString();
    QStringList names;
    for (const QBDropboxEntryPtr& entry : *listed)
        names.append(entry->name());
    EXPECT_EQ(names, (QStringList{"f1.zip", "f2.zip", "f3.zip", "f4.zip", "f5.zip"}));
    // Read before the blocking listing below, which pages through the same folder and adds to this
    // count.
    EXPECT_EQ(fake.server().requestCount("/2/files/list_folder/continue"), 2);

    // The overload without callbacks blocks until the last page is in, so it has to leave the main
    // thread.
    const auto blocking = onWorker<std::optional<QList<QBDropboxEntryPtr>>>([this] { return client().listFolder("/Synchronization"); });
    ASSERT_TRUE(blocking);
    EXPECT_EQ(blocking->size(), 5);
    auto file = std::dynamic_pointer_cast<QBDropboxFile>(blocking->first());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->modificationDate(), QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));
}

// The factory returns null for a deleted entry and for a dictionary without ".tag", so callers
// have to check the pointer before using it.
TEST_F(DropboxManagerTest, EntriesAreMadeByTheirTag)
{
    const QList<std::pair<QVariantMap, const char*>> cases{
        {{{".tag", "file"}, {"name", "a"}, {"rev", "1"}, {"client_modified", "2026-01-01T10:00:00Z"}}, "file"},
        {{{".tag", "folder"}, {"name", "b"}}, "folder"},
        {{{".tag", "deleted"}, {"name", "c"}}, "none"},
        {{{"name", "d"}}, "none"},
    };
    for (const auto& [dictionary, kind] : cases) {
        const QBDropboxEntryPtr entry = QBDropboxEntry::entryWithDictionary(dictionary);
        // Null is tested first, then the cast to a file; whatever remains counts as a folder.
        const char* made = !entry ? "none" : std::dynamic_pointer_cast<QBDropboxFile>(entry) ? "file" : "folder";
        EXPECT_STREQ(made, kind) << dictionary.value("name").toString().toStdString();
    }
    // The fraction is cut off, not rounded: 12:00:00.750 becomes 12:00:00, not 12:00:01.
    EXPECT_EQ(QBDropboxFile::stringFromDate(QDateTime(QDate(2026, 5, 4), QTime(12, 0, 0, 750), Qt::UTC)), "2026-05-04T12:00:00Z");
}

// The blocking call's failures, each with the message the client gives.
TEST_F(DropboxManagerTest, BlockingCallsReportEachFailure)
{
    fake.signIn(client());
    fake.server().route("/2/files/not_json", [](const auto&) { return ZVTestHTTPServer::Response::text(500, "<html>oops</html>"); });
    fake.server().route("/2/files/huge", [](const auto&) {
        // One byte past the cap is the smallest body that must be refused.
        return ZVTestHTTPServer::Response::text(200, QByteArray(QBURLConnection::QBDefaultMaximumBodySize + 1, ' '));
    });
    struct Case {
        const char* name;
        QString endpoint;
        QString expected;
        // Whether parsed JSON comes back beside the error. A Dropbox error reply is readable and
        // is returned; HTML or an oversized body leaves nothing to return.
        bool returnsReply;
    };
    const QList<Case> cases{
        {"error reply", "/2/files/get_metadata", "Error while calling Dropbox API %1 : path/not_found/..", true},
        {"not JSON", "/2/files/not_json", "Error while calling Dropbox API %1 : ", false},
        {"beyond the cap", "/2/files/huge", "Connection to Dropbox API %1 failed : The answer is larger than", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl endpoint = client().URLForHost(QBDropboxManager::Host::API, c.endpoint);
        // The error is filled in on the worker's stack, so it travels back by value together with
        // the reply.
        auto [reply, error] = onWorker<std::pair<std::optional<QVariant>, QBError>>([&] {
            QBError failure;
            auto result = client().callService(endpoint, {{"path", "/missing"}}, &failure);
            return std::make_pair(result, failure);
        });
        EXPECT_EQ(reply.has_value(), c.returnsReply);
        EXPECT_EQ(error.domain(), QBDropboxErrorDomain);
        // %1 stands for the full endpoint address. Only the beginning is compared, because what
        // follows depends on the reply.
        EXPECT_TRUE(error.message().startsWith(c.expected.arg(endpoint.toString()))) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(fake.validToken)) << "no token in an error";
    }

    // An expired token fails its call and makes the next one refresh first.
    fake.validToken = "rotated";
    auto expired = onWorker<QBError>([&] {
        QBError failure;
        client().getEntry("/Synchronization", &failure);
        return failure;
    });
    EXPECT_TRUE(expired.message().contains("expired_access_token"));
    EXPECT_TRUE(client().needsToRefreshToken());
    fake.addFile("/Synchronization/a.zip", "a");
    const QBDropboxEntryPtr folder = onWorker<QBDropboxEntryPtr>([&] { return client().getEntry("/Synchronization"); });
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::dynamic_pointer_cast<QBDropboxFolder>(folder));
}

// Uploads one path three times: without a revision the mode is "add", with the current revision it
// is "update" and replaces the file, and with the same revision again it is out of date, so
// autorename stores the content beside the original.
TEST_F(DropboxManagerTest, UploadsSendTheModeAndWholeSecondsAndRefreshFirst)
{
    fake.signIn(client());
    QTemporaryDir folder;
    const QString local = folder.filePath("a.zip");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300000, 'z'));
    // Closing flushes the buffered bytes; the upload reads the file by its path and might
    // otherwise find it short.
    file.close();
    const QDateTime date(QDate(2026, 5, 4), QTime(12, 0, 0, 750), Qt::UTC);
    auto upload = [&](const QString& revision) {
        return onWorker<std::pair<QBDropboxFilePtr, QBError>>([&] {
            QBError error;
            auto uploaded = client().uploadURL(QUrl::fromLocalFile(local), "/Synchronization/root.zip", date, revision, &error);
            return std::make_pair(uploaded, error);
        });
    };
    // An expired token is refreshed before the save's upload goes out.
    client().setTokenExpirationDate(QDateTime());
    const auto [first, firstError] = upload(QString());
    ASSERT_TRUE(first) << firstError.message().toStdString();
    EXPECT_EQ(fake.server().requestCount("/oauth2/token"), 1);
    EXPECT_EQ(first->name(), "root.zip");
    EXPECT_EQ(fake.file("/Synchronization/root.zip")->content.size(), 300000);
    // The first upload's revision is still the current one, so this update keeps the name
    // root.zip.
    const auto [second, secondError] = upload(first->revision());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), "root.zip");
    // The second upload has moved the file on, so the very same argument is stale now.
    const auto [stale, staleError] = upload(first->revision());
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->name(), "root (1).zip") << "a stale revision is kept under another name";

    const QList<QVariantMap> sent = fake.arguments("/2/files/upload");
    // ASSERT stops the test here, since the checks below index the list.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].value("mode"), "add");
    EXPECT_EQ(sent[1].value("mode").toMap(), (QVariantMap{{".tag", "update"}, {"update", first->revision()}}));
    EXPECT_EQ(sent[0].value("client_modified"), "2026-05-04T12:00:00Z");
    EXPECT_TRUE(sent[1].value("autorename").toBool());

    // A reply without "id" fails the upload, whatever its status says.
    fake.server().route("/2/files/upload", [](const auto&) {
        return ZVTestHTTPServer::Response::text(200, R"({"error_summary":"too_many_write_operations/..","error":{}})", "application/json");
    });
    const auto [refused, refusedError] = upload(QString());
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refusedError.message().startsWith("Error while uploading file to Dropbox API")) << refusedError.message().toStdString();
    EXPECT_TRUE(refusedError.message().contains("too_many_write_operations"));
}

// Remote names become local temporary paths, so separators, ".." and an empty name must not lead
// out of the temporary directory or give a hidden or empty file name.
TEST_F(DropboxManagerTest, DownloadsReachAPlainTemporaryNameOrFail)
{
    fake.signIn(client());
    fake.addFile("/Synchronization/a.zip", "archive bytes");
    for (const QString& name : {QStringLiteral("../../etc/passwd"), QStringLiteral("a/b.zip"), QStringLiteral(".."), QStringLiteral("")}) {
        const QString path = QB::synchronizationTemporaryPath(name);
        // Both sides go through QFileInfo so that they are compared as absolute paths in the same
        // form.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath()) << name.toStdString();
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith('.'));
        QFile::remove(path);
    }
    struct Case {
        const char* name;
        QString path;
        bool succeeds;
    };
    // Dropbox accepts an id in place of a path; "id:1" is the file added above.
    for (const Case& c : {Case{"present", "id:1", true}, Case{"missing", "/Synchronization/none.zip", false}}) {
        SCOPED_TRACE(c.name);
        const QString local = QB::synchronizationTemporaryPath("a.zip");
        // A null QBError means success, so the error alone cannot tell "finished well" from "not
        // finished yet". The optional stays empty until the callback runs.
        std::optional<QBError> outcome;
        client().downloadFile(c.path, local, [&](const QBError& error) { outcome = error; });
        ASSERT_TRUE(waitForNetwork([&] { return outcome.has_value(); }, 20000));
        EXPECT_EQ(outcome->isNull(), c.succeeds) << outcome->message().toStdString();
        if (c.succeeds) {
            QFile file(local);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "archive bytes");
        } else {
            EXPECT_TRUE(outcome->message().startsWith("Error while downloading file from Dropbox API"));
        }
        // Runs for both cases; remove() merely returns false if the failed download left no file.
        QFile::remove(local);
    }
}

TEST_F(DropboxManagerTest, ATruncatedDownloadFailsAndLeavesNothing)
{
    fake.signIn(client());
    fake.server().route("/2/files/download", [](const auto&) {
        ZVTestHTTPServer::Response response = ZVTestHTTPServer::Response::text(200, "half", "application/octet-stream");
        // The header promises 100 bytes but the body has 4, so the status of 200 alone must not
        // count as success.
        response.announcedLength = 100;
        return response;
    });
    const QString local = QB::synchronizationTemporaryPath("a.zip");
    std::optional<QBError> outcome;
    client().downloadFile("id:1", local, [&](const QBError& error) { outcome = error; });
    ASSERT_TRUE(waitForNetwork([&] { return outcome.has_value(); }, 20000));
    EXPECT_EQ(outcome->domain(), QBDropboxErrorDomain);
    // Partial bytes under the ".tmp" name must be gone once the failure is reported.
    EXPECT_FALSE(QFile::exists(local + ".tmp"));
    QFile::remove(local);
}

// A client made without the fixture's scope keeps its values in the real keychain. The probe first
// checks that one can be written to, and the test is skipped on machines without it.
TEST(DropboxKeychain, TokensMakeOneRoundTripThroughTheSecretService)
{
    QBError probeError;
    // A random account name cannot collide with an existing entry, so deleting it afterwards
    // removes nothing else.
    const QString probe = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QBKeychainManager::setPassword("probe", "org.zelvano.tests", probe, &probeError))
        GTEST_SKIP() << "no secret service here: " << probeError.message().toStdString();
    QBKeychainManager::deletePassword("org.zelvano.tests", probe);
    QBDropboxManager client;
    client.setToken("secret token");
    client.setTokenExpirationDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(client.token(), "secret token");
    EXPECT_EQ(client.tokenExpirationDate(), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    // Empties both values again, so that the test's token does not stay behind in the keychain.
    client.setToken(QString());
    client.setTokenExpirationDate(QDateTime());
    EXPECT_TRUE(client.token().isEmpty());
}

// The observer works in a circle: fetch the latest cursor, long poll with it, report a change,
// fetch a new cursor. The unique_ptr lets the test end it at a chosen moment.
TEST_F(DropboxManagerTest, TheObserverCallsOnChangesAndStopsWhenDropped)
{
    fake.signIn(client());
    fake.addFile("/Synchronization/a.zip", "a");
    int changes = 0;
    auto observer = std::make_unique<QBDropboxFolderObserver>(client(), "/Synchronization", [&] { ++changes; });
    // The file must be added after the cursor was taken. One added earlier would already be
    // covered by the cursor and never be reported as a change.
    ASSERT_TRUE(waitForNetwork([&] { return fake.server().requestCount("/2/files/list_folder/longpoll") >= 1; }));
    const QString firstCursor = observer->cursor();
    EXPECT_FALSE(firstCursor.isEmpty());
    fake.addFile("/Synchronization/b.zip", "b");
    ASSERT_TRUE(waitForNetwork([&] { return changes == 1; }));
    // Waited for separately, as the callback may run before the next cursor has arrived.
    ASSERT_TRUE(waitForNetwork([&] { return observer->cursor() != firstCursor; }));
    // One cursor from the start and one after the change.
    EXPECT_EQ(fake.server().requestCount("/2/files/list_folder/get_latest_cursor"), 2);

    // Dropped while a long poll is in flight: nothing more goes out, nothing is called.
    ASSERT_TRUE(waitForNetwork([&] { return observer->currentConnection() != nullptr; }));
    observer.reset();
    // Counted after the drop, so a request sent later by a surviving poll would raise the number.
    const qsizetype requests = fake.server().requests().size();
    fake.addFile("/Synchronization/c.zip", "c");
    runNetworkLoop(800);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fake.server().requests().size(), requests);
}

TEST_F(DropboxManagerTest, TheObserverRetriesAFailedStep)
{
    int changes = 0;
    QBDropboxFolderObserver observer(client(), "/Synchronization", [&] { ++changes; });
    // A short delay lets three attempts fit well within the wait's default of ten seconds.
    observer.setRetryDelay(100);
    // Signed out: the cursor call fails and is tried again after the delay, without end.
    ASSERT_TRUE(waitForNetwork([&] { return fake.server().requestCount("/2/files/list_folder/get_latest_cursor") >= 3; }));
    EXPECT_TRUE(observer.cursor().isEmpty());
    fake.signIn(client());
    // Signing in is enough: the next retry picks up the token and the observer needs no restart.
    ASSERT_TRUE(waitForNetwork([&] { return !observer.cursor().isEmpty(); }));
    // The first cursor is a starting point, not a change, so the callback must not have run.
    EXPECT_EQ(changes, 0);
}

} // namespace
