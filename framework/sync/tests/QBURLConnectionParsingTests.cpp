#include "sync/http/QBHTMLDocumentConnection.h"
#include "sync/http/QBJSONConnection.h"
#include "sync/http/QBXMLDocumentConnection.h"
#include "sync/http/QBXMLParserConnection.h"

#include "QBNetworkTestSupport.h"
#include "ZVTestHTTPServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Response = ZVTestHTTPServer::Response;

class QBURLConnectionParsingTest : public ::testing::Test {
protected:
    void TearDown() override { settleNetwork(); }

    void SetUp() override
    {
        server.route("/json", [](const auto&) {
            return Response::text(200, R"({"list":[1,2],"n":9007199254740993})", "application/json");
        });
        server.route("/xml", [](const auto&) { return Response::text(200, "<r xmlns=\"urn:r\"><i>1</i></r>", "text/xml"); });
        server.route("/html", [](const auto&) { return Response::text(200, "<html><body><p>hi</p></body></html>"); });
        server.route("/empty", [](const auto&) { return Response::text(200, ""); });
        server.route("/garbage", [](const auto&) { return Response::text(200, "{\"a\":<oops"); });
        server.route("/portal", [](const auto&) { return Response::text(404, "<html><body>Not here</body></html>"); });
    }

    template <class Connection>
    std::pair<std::shared_ptr<Connection>, std::optional<bool>> run(const QString& path)
    {
        std::optional<bool> failed;
        int calls = 0;
        auto connection = Connection::create(QBURLRequest(server.url(path)), [&](QBURLConnection*, bool result) {
            failed = result;
            ++calls;
        });
        EXPECT_TRUE(waitForNetwork([&] { return failed.has_value(); })) << path.toStdString();
        runNetworkLoop(30);
        EXPECT_EQ(calls, 1);
        return {connection, failed};
    }

    ZVTestHTTPServer server;
};

TEST_F(QBURLConnectionParsingTest, JSONConnectionParsesTheCompleteBody)
{
    auto [connection, failed] = run<QBJSONConnection>(QStringLiteral("/json"));
    EXPECT_FALSE(*failed);
    const QVariantMap object = connection->JSONObject().toMap();
    EXPECT_EQ(object.value(QStringLiteral("list")).toList().size(), 2);
    EXPECT_EQ(object.value(QStringLiteral("n")).toLongLong(), 9007199254740993LL);

    for (const QString& path : {QStringLiteral("/empty"), QStringLiteral("/garbage"), QStringLiteral("/portal")}) {
        auto [bad, badFailed] = run<QBJSONConnection>(path);
        EXPECT_TRUE(*badFailed) << path.toStdString();
        EXPECT_TRUE(bad->JSONObject().isNull());
    }
}

TEST_F(QBURLConnectionParsingTest, DocumentConnectionsParseOnAWorkerAndReportOnTheMainThread)
{
    auto [xml, xmlFailed] = run<QBXMLDocumentConnection>(QStringLiteral("/xml"));
    EXPECT_FALSE(*xmlFailed);
    ASSERT_TRUE(xml->document());
    EXPECT_EQ(xml->document()->nodesForXPath(QStringLiteral("//i"))->size(), 1u);

    auto [html, htmlFailed] = run<QBHTMLDocumentConnection>(QStringLiteral("/html"));
    EXPECT_FALSE(*htmlFailed);
    EXPECT_EQ(html->document()->nodesForXPath(QStringLiteral("//p"))->front()->text(), QStringLiteral("hi"));

    auto [parser, parserFailed] = run<QBXMLParserConnection>(QStringLiteral("/xml"));
    EXPECT_FALSE(*parserFailed);
    EXPECT_EQ(parser->document()->valueForPath(QStringLiteral("r/i")), QStringLiteral("1"));
}

TEST_F(QBURLConnectionParsingTest, UnparsableBodiesFailWithTheirCode)
{
    auto [xml, xmlFailed] = run<QBXMLDocumentConnection>(QStringLiteral("/empty"));
    EXPECT_TRUE(*xmlFailed);
    EXPECT_EQ(xml->error().domain(), QBXMLConnectionErrorDomain);
    EXPECT_EQ(xml->error().code(), QBXMLConnectionXMLError);

    auto [html, htmlFailed] = run<QBHTMLDocumentConnection>(QStringLiteral("/empty"));
    EXPECT_TRUE(*htmlFailed);
    EXPECT_EQ(html->error().code(), QBXMLConnectionHTMLError);

    auto [parser, parserFailed] = run<QBXMLParserConnection>(QStringLiteral("/garbage"));
    EXPECT_TRUE(*parserFailed);
    EXPECT_EQ(parser->document(), nullptr);
}

// Cancels itself as soon as its page has been handed to the worker.
class SelfCancellingHTMLConnection : public QBHTMLDocumentConnection {
public:
    using QBHTMLDocumentConnection::QBHTMLDocumentConnection;

protected:
    void connectionDidFinishLoading() override
    {
        QBHTMLDocumentConnection::connectionDidFinishLoading();
        EXPECT_TRUE(isRunning()); // kept in the list while parsing
        cancel();
    }
};

TEST_F(QBURLConnectionParsingTest, CancelledWhileParsingReportsNothing)
{
    QByteArray page = "<html><body>";
    for (int row = 0; row < 20000; ++row)
        page += "<p>row " + QByteArray::number(row) + "</p>";
    page += "</body></html>";
    server.route("/large", [page](const auto&) { return Response::text(200, page, "text/html"); });
    int calls = 0;
    auto connection = std::make_shared<SelfCancellingHTMLConnection>(
        QBURLRequest(server.url(QStringLiteral("/large"))), [&](QBURLConnection*, bool) { ++calls; });
    QBURLConnection::addConnection(connection);
    ASSERT_TRUE(waitForNetwork([&] { return connection->isCanceled(); }));
    runNetworkLoop(500);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(connection->document(), nullptr);
    EXPECT_FALSE(connection->isRunning());
}

} // namespace
