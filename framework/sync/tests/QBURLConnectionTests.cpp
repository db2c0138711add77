#include "sync/http/QBURLConnection.h"

#include "sync/http/QBNetworkLogging.h"

#include "QBNetworkTestSupport.h"
#include "ZVTestHTTPServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Response = ZVTestHTTPServer::Response;

struct Outcome {
    int calls = 0;
    bool failed = false;
    QByteArray data;
    int status = 0;
};

class QBURLConnectionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QBURLConnection::setMaxNumberOfConcurrentConnections(0);
        settleNetwork();
    }

    std::shared_ptr<QBURLConnection> start(const QUrl& url, Outcome& outcome)
    {
        return QBURLConnection::create(QBURLRequest(url), [&outcome](QBURLConnection* connection, bool failed) {
            ++outcome.calls;
            outcome.failed = failed;
            outcome.data = connection->data();
            outcome.status = connection->response().statusCode();
        });
    }

    Outcome run(const QUrl& url)
    {
        Outcome outcome;
        auto connection = start(url, outcome);
        EXPECT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }));
        runNetworkLoop(50); // a second completion would show here
        return outcome;
    }

    ZVTestHTTPServer server;
};

TEST_F(QBURLConnectionTest, EndsOnceWithTheBodyWhateverTheStatus)
{
    server.route("/json", [](const auto&) { return Response::text(200, R"({"a":1})", "application/json"); });
    server.route("/chunked", [](const auto&) {
        Response response = Response::text(200, QByteArray(1000, 'c'));
        response.chunked = true;
        return response;
    });
    struct Case {
        QString path;
        int status;
        QByteArray body;
    };
    const QList<Case> cases{
        {QStringLiteral("/json"), 200, R"({"a":1})"},
        {QStringLiteral("/missing"), 404, "<html><body>Not here</body></html>"},
        {QStringLiteral("/chunked"), 200, QByteArray(1000, 'c')},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.path.toStdString());
        const Outcome outcome = run(server.url(entry.path));
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.status, entry.status);
        EXPECT_EQ(outcome.data, entry.body);
    }
    EXPECT_EQ(QBURLConnection::numberOfRunningConnections(), 0);
}

TEST_F(QBURLConnectionTest, KeepsOnlyTheFinalResponsesBodyAfterARedirect)
{
    server.route("/old", [this](const auto&) {
        return Response::redirect(302, server.url(QStringLiteral("/new")).toEncoded());
    });
    server.route("/new", [](const auto&) { return Response::text(200, "final"); });
    Outcome outcome;
    auto connection = start(server.url(QStringLiteral("/old")), outcome);
    ASSERT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.data, "final");
    EXPECT_EQ(connection->response().URL().path(), QStringLiteral("/new"));
}

TEST_F(QBURLConnectionTest, RefusesRedirectsThatChangeSchemeLoopOrCarryCredentialsElsewhere)
{
    ZVTestHTTPServer plain(ZVTestHTTPServer::Security::Plain);
    ZVTestHTTPServer other;
    plain.route("/target", [](const auto&) { return Response::text(200, "plain"); });
    other.route("/target", [](const auto&) { return Response::text(200, "other"); });
    server.route("/target", [](const auto&) { return Response::text(200, "same"); });
    server.route("/to-http", [&](const auto&) {
        return Response::redirect(302, plain.url(QStringLiteral("/target")).toEncoded());
    });
    server.route("/to-other", [&](const auto&) {
        return Response::redirect(307, other.url(QStringLiteral("/target")).toEncoded());
    });
    server.route("/to-same", [&](const auto&) {
        return Response::redirect(307, server.url(QStringLiteral("/target")).toEncoded());
    });
    server.route("/loop", [&](const ZVTestHTTPServer::Request& request) {
        return Response::redirect(302, "/loop?" + QByteArray::number(request.url().query().toInt() + 1));
    });

    struct Case {
        QString path;
        bool authorized;
        bool failed;
        QByteArray body;
    };
    const QList<Case> cases{
        {QStringLiteral("/to-http"), false, true, {}},
        {QStringLiteral("/loop"), false, true, {}},
        {QStringLiteral("/to-other"), false, false, "other"},
        {QStringLiteral("/to-other"), true, true, {}},
        {QStringLiteral("/to-same"), true, false, "same"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.path.toStdString() + (entry.authorized ? " authorized" : ""));
        QBURLRequest request(server.url(entry.path));
        if (entry.authorized)
            request.setValue("Basic YTpi", "Authorization");
        std::optional<bool> failed;
        auto connection = QBURLConnection::create(request, [&](QBURLConnection*, bool result) { failed = result; });
        ASSERT_TRUE(waitForNetwork([&] { return failed.has_value(); }));
        EXPECT_EQ(*failed, entry.failed) << connection->response().statusCode() << connection->data().constData();
        if (!entry.failed) {
            EXPECT_EQ(connection->data(), entry.body);
        }
    }
    EXPECT_EQ(plain.requestCount("/target"), 0);
    EXPECT_EQ(other.requestCount("/target"), 1);
    EXPECT_LE(server.requestCount("/loop"), 1 + QBURLConnection::QBMaximumRedirects);
}

TEST_F(QBURLConnectionTest, FailsOnTransportErrorsAndOversizedBodies)
{
    server.route("/drop", [](const auto&) {
        Response response = Response::text(200, QByteArray(10000, 'x'));
        response.dropAfter = 2000;
        return response;
    });
    server.route("/big", [](const auto&) { return Response::text(200, QByteArray(10000, 'x')); });
    server.route("/lying", [](const auto&) {
        Response response = Response::text(200, QByteArray(100, 'x'));
        response.announcedLength = 5000;
        return response;
    });
    EXPECT_TRUE(run(server.url(QStringLiteral("/drop"))).failed);
    EXPECT_TRUE(run(server.url(QStringLiteral("/lying"))).failed);

    Outcome outcome;
    QBURLConnection* made = nullptr;
    auto connection = QBURLConnection::create(QBURLRequest(server.url(QStringLiteral("/big"))),
                                              [&](QBURLConnection* c, bool failed) {
                                                  made = c;
                                                  ++outcome.calls;
                                                  outcome.failed = failed;
                                              });
    connection->setMaximumBodySize(4096);
    ASSERT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(made->error().code(), QBURLConnection::BodyTooLargeError);

    QBURLRequest unreachable(QUrl(QStringLiteral("https://127.0.0.1:1/")));
    std::optional<bool> failed;
    auto refused = QBURLConnection::create(unreachable, [&](QBURLConnection*, bool result) { failed = result; });
    ASSERT_TRUE(waitForNetwork([&] { return failed.has_value(); }));
    EXPECT_TRUE(*failed);
}

TEST_F(QBURLConnectionTest, ProgressBarTurnsDeterminateOnlyWithAnAnnouncedLength)
{
    server.route("/sized", [](const auto&) {
        Response response = Response::text(200, QByteArray(1000, 's'));
        response.pauseAfter = 500;
        response.pauseMs = 400;
        return response;
    });
    server.route("/unsized", [](const auto&) {
        Response response = Response::text(200, QByteArray(1000, 'u'));
        response.omitLength = true;
        response.pauseAfter = 500;
        response.pauseMs = 400;
        return response;
    });
    Outcome sized;
    auto connection = start(server.url(QStringLiteral("/sized")), sized);
    EXPECT_TRUE(connection->progressBar().indeterminate);
    EXPECT_TRUE(connection->progressBar().animating);
    ASSERT_TRUE(waitForNetwork([&] { return connection->data().size() == 500; }));
    EXPECT_FALSE(connection->progressBar().indeterminate);
    EXPECT_FALSE(connection->progressBar().animating);
    EXPECT_DOUBLE_EQ(connection->progressBar().doubleValue, 0.5);
    EXPECT_TRUE(connection->activityIndicator().animating);
    ASSERT_TRUE(waitForNetwork([&] { return sized.calls > 0; }));
    EXPECT_DOUBLE_EQ(connection->progressBar().doubleValue, 1.0);
    EXPECT_FALSE(connection->activityIndicator().animating);

    Outcome unsized;
    auto other = start(server.url(QStringLiteral("/unsized")), unsized);
    ASSERT_TRUE(waitForNetwork([&] { return other->data().size() == 500; }));
    EXPECT_TRUE(other->progressBar().indeterminate);
    EXPECT_TRUE(other->progressBar().animating);
    ASSERT_TRUE(waitForNetwork([&] { return unsized.calls > 0; }));
    EXPECT_FALSE(unsized.failed);
    EXPECT_EQ(unsized.data.size(), 1000);
    EXPECT_FALSE(other->progressBar().animating);
}

TEST_F(QBURLConnectionTest, CancelEndsSilentlyAndLetsTheNextWaitingOneStart)
{
    server.route("/slow", [](const auto&) {
        Response response = Response::text(200, "late");
        response.delayMs = 300;
        return response;
    });
    QBURLConnection::setMaxNumberOfConcurrentConnections(1);
    Outcome first, second, third;
    auto one = start(server.url(QStringLiteral("/slow")), first);
    auto two = start(server.url(QStringLiteral("/slow")), second);
    auto three = start(server.url(QStringLiteral("/slow")), third);
    // With a limit of 1, two run and the third waits.
    EXPECT_TRUE(one->isRunning());
    EXPECT_TRUE(two->isRunning());
    EXPECT_TRUE(three->isWaiting());

    one->cancel();
    EXPECT_TRUE(one->isCanceled());
    EXPECT_FALSE(one->isRunning());
    EXPECT_TRUE(three->isRunning());
    ASSERT_TRUE(waitForNetwork([&] { return second.calls > 0 && third.calls > 0; }));
    runNetworkLoop(400);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(third.calls, 1);
    EXPECT_EQ(QBURLConnection::numberOfRunningConnections(), 0);
}

TEST_F(QBURLConnectionTest, WaitingConnectionStartsImmediatelyOnRequestAndUnlimitedRunsAll)
{
    server.route("/slow", [](const auto&) {
        Response response = Response::text(200, "late");
        response.delayMs = 200;
        return response;
    });
    std::vector<std::shared_ptr<QBURLConnection>> connections;
    std::vector<Outcome> outcomes(5);
    for (Outcome& outcome : outcomes)
        connections.push_back(start(server.url(QStringLiteral("/slow")), outcome));
    EXPECT_EQ(QBURLConnection::numberOfRunningConnections(), 5);
    for (auto& connection : connections)
        connection->cancel();

    QBURLConnection::setMaxNumberOfConcurrentConnections(1);
    Outcome a, b, c;
    auto first = start(server.url(QStringLiteral("/slow")), a);
    auto second = start(server.url(QStringLiteral("/slow")), b);
    auto waiting = start(server.url(QStringLiteral("/slow")), c);
    ASSERT_TRUE(waiting->isWaiting());
    waiting->startImmediately();
    EXPECT_TRUE(waiting->isRunning());
    EXPECT_EQ(QBURLConnection::numberOfWaitingConnections(), 0);
    EXPECT_TRUE(waitForNetwork([&] { return a.calls + b.calls + c.calls == 3; }));
}

TEST_F(QBURLConnectionTest, ConnectionNobodyKeepsLivesUntilItEnds)
{
    server.route("/json", [](const auto&) { return Response::text(200, "{}"); });
    int calls = 0;
    std::weak_ptr<QBURLConnection> watched
        = QBURLConnection::create(QBURLRequest(server.url(QStringLiteral("/json"))),
                                  [&](QBURLConnection* connection, bool) {
                                      ++calls;
                                      EXPECT_EQ(connection->data(), "{}");
                                  });
    EXPECT_FALSE(watched.expired());
    ASSERT_TRUE(waitForNetwork([&] { return calls > 0; }));
    EXPECT_TRUE(watched.expired());
}

TEST(QBNetworkLoggingTest, AddressesLoseTheirCredentials)
{
    const QUrl url(QStringLiteral("https://user:s%20cret@example.com/path?q=1"));
    EXPECT_EQ(QB::loggableURL(url), QStringLiteral("https://example.com/path?q=1"));
    const QString message = QB::loggableMessage(QStringLiteral("Error transferring %1 - server replied").arg(url.toString()), url);
    EXPECT_FALSE(message.contains(QStringLiteral("cret")));
    EXPECT_TRUE(message.contains(QStringLiteral("https://example.com/path")));
}

TEST_F(QBURLConnectionTest, UploadProgressFollowsTheBytesSent)
{
    server.route("/upload", [](const ZVTestHTTPServer::Request& request) {
        return Response::text(200, QByteArray::number(request.body.size()));
    });
    QBURLRequest request(server.url(QStringLiteral("/upload")));
    request.setHTTPMethod("POST");
    request.setHTTPBody(QByteArray(64 * 1024, 'p'));
    Outcome outcome;
    auto connection = QBURLConnection::create(request, [&](QBURLConnection* c, bool failed) {
        ++outcome.calls;
        outcome.failed = failed;
        outcome.data = c->data();
    });
    ASSERT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.data, "65536");
    EXPECT_GT(connection->progressBar().doubleValue, 0.0);
}

} // namespace

// Every byte restarts the idle time-out; the deadline ends the request all the same.
// A caller that sets no cap gets a few megabytes.
TEST_F(QBURLConnectionTest, DeadlineEndsADrippingAnswerAndTheDefaultCapIsAFewMegabytes)
{
    server.route("/drip", [](const auto&) {
        Response response = Response::text(200, QByteArray(200, 'd'));
        response.dripMs = 50;
        return response;
    });
    server.route("/large", [](const auto&) {
        return Response::text(200, QByteArray(QBURLConnection::QBDefaultMaximumBodySize + 1, 'l'));
    });
    QBURLRequest request(server.url(QStringLiteral("/drip")));
    request.setTimeoutInterval(1);
    request.setDeadline(std::chrono::milliseconds(400));
    std::optional<bool> failed;
    bool timedOut = false;
    auto dripping = QBURLConnection::create(request, [&](QBURLConnection* connection, bool result) {
        failed = result;
        timedOut = connection->hasTimedOut();
    });
    ASSERT_TRUE(waitForNetwork([&] { return failed.has_value(); }, 5000));
    EXPECT_TRUE(*failed);
    EXPECT_TRUE(timedOut);
    EXPECT_LT(dripping->data().size(), 200);

    failed.reset();
    QBError error;
    auto large = QBURLConnection::create(QBURLRequest(server.url(QStringLiteral("/large"))),
                                         [&](QBURLConnection* connection, bool result) {
                                             failed = result;
                                             error = connection->error();
                                         });
    ASSERT_TRUE(waitForNetwork([&] { return failed.has_value(); }));
    EXPECT_TRUE(*failed);
    EXPECT_EQ(error.code(), QBURLConnection::BodyTooLargeError);
}
