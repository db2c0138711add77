/*
 * Tests QBHTTPConnection as a web client sees it. The fixture starts a server, curl sends it real
 * requests, and HTTPRecorder stores what arrived before its replaceable handler answers. A test
 * then compares the stored request with the reply curl printed. Malformed requests, which curl
 * would not send, go through a raw socket instead. The uploads and the working folders behind them
 * are watched through a redirected TMPDIR.
 */
#include "PeerTestSupport.h"

#include "sync/peer/QBHTTPConnection.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Answers every request through the test's handler and keeps what came.
struct HTTPRecorder : QBTCPConnectionDelegate, QBHTTPConnectionDelegate {
    struct Seen {
        QUrl url;
        QMap<QString, QString> parameters;
        // Contents by field name, read during the callback because the uploaded files are removed
        // afterwards; the paths are kept apart for checks on where they lay.
        QMap<QString, QByteArray> files;
        QMap<QString, QString> filePaths;
        QString authorizationID;
    };
    std::vector<Seen> requests;
    int closed = 0;
    // A test may replace this to choose its own reply. Every request needs an answer, or curl
    // waits until its time limit.
    std::function<void(QBHTTPConnection*)> respond = [](QBHTTPConnection* c) { c->sendHTML(QStringLiteral("<p>ok</p>"), 200); };

    void connectionDidClose(QBTCPConnection*) override { ++closed; }
    void connectionDidReceiveRequest(QBHTTPConnection* connection, const QUrl& url,
                                     const QMap<QString, QString>& parameters,
                                     const QMap<QString, QString>& files) override
    {
        Seen seen{url, parameters, {}, files, connection->authorizationID()};
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(it.value());
            file.open(QIODevice::ReadOnly);
            seen.files.insert(it.key(), file.readAll());
        }
        // Stored before the handler runs, so that it can find the current request at the back of
        // the list.
        requests.push_back(seen);
        respond(connection);
    }
};

class QBHTTPConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
        // A skip here leaves out the test body, but googletest still calls TearDown, so stop()
        // then runs on a server that was not started.
        if (curl.isEmpty())
            GTEST_SKIP() << "curl is not installed";
        server.setConnectionClass(QBTCPConnection::classOf<QBHTTPConnection>());
        server.setDelegate(&recorder);
        ASSERT_TRUE(server.start());
    }
    void TearDown() override
    {
        server.stop();
        settleNetwork();
    }

    // curl's output (head and body with -i) for the path and arguments.
    QByteArray run(const QString& path, QStringList arguments)
    {
        // The path is inserted last, so a "%20" in it is not taken for a place marker of arg().
        // The curl limit of 20 seconds lies below the 30 seconds waited for the process, so a
        // reply that hangs ends curl first.
        arguments << QStringLiteral("-s") << QStringLiteral("-i") << QStringLiteral("--max-time")
                  << QStringLiteral("20")
                  << QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path);
        QProcess process;
        process.start(curl, arguments);
        // waitForNetwork is used because the request handler answers on this same thread; blocking
        // in QProcess::waitForFinished would keep the reply from being sent.
        EXPECT_TRUE(waitForNetwork([&] { return process.state() == QProcess::NotRunning; }, 30000));
        return process.readAllStandardOutput();
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Comes before files, which is then created inside it, as QTemporaryDir follows TMPDIR.
    ScopedTemporaryFolder temporary;
    QTemporaryDir files;
    QString curl;
    // Declared before the server that holds it as delegate, so it is destroyed later.
    HTTPRecorder recorder;
    QBTCPServer server{0};
};

} // namespace

TEST_F(QBHTTPConnectionTest, GetReadsTheQueryAndAnswersHTMLWithItsOwnCookieOnly)
{
    // Each parameter tries one rule: "%20" becomes a space, "c=1=2" is split at its first equals
    // sign, and "flag", having none, is left out.
    const QByteArray reply = run(QStringLiteral("/page?a=1&b=x%20y&c=1=2&flag"),
                                 {QStringLiteral("-b"), QStringLiteral("QBTCPServerAuthorizationID=abc-1; other=zzz")});
    ASSERT_EQ(recorder.requests.size(), 1u);
    const auto& seen = recorder.requests[0];
    EXPECT_EQ(seen.url.path(), QStringLiteral("/page"));
    const QMap<QString, QString> expected{{"a", "1"}, {"b", "x y"}, {"c", "1=2"}};
    EXPECT_EQ(seen.parameters, expected);
    EXPECT_EQ(seen.authorizationID, QStringLiteral("abc-1"));
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.toStdString();
    EXPECT_TRUE(reply.contains("Content-Type: text/html; charset=UTF-8\r\n"));
    EXPECT_TRUE(reply.endsWith("\r\n\r\n<p>ok</p>"));
    // The known ID goes back to the client in a single cookie line. The foreign cookie must
    // neither be read as an ID nor be repeated.
    EXPECT_EQ(reply.count("Set-Cookie:"), 1);
    EXPECT_TRUE(reply.contains("Set-Cookie: QBTCPServerAuthorizationID=abc-1; Expires="));
    EXPECT_TRUE(reply.contains("; Path=/; HttpOnly; SameSite=Strict\r\n"));
    EXPECT_FALSE(reply.contains("zzz"));
}

TEST_F(QBHTTPConnectionTest, RequestWithoutCookieGetsAFreshLabel)
{
    // A cookie is sent here, but its value contains characters that an ID may not have, so it is
    // treated as absent. The eight characters of the value give way to a new ID of 36.
    const QByteArray reply = run(QStringLiteral("/"), {QStringLiteral("-b"), QStringLiteral("QBTCPServerAuthorizationID=<script>")});
    ASSERT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(recorder.requests[0].authorizationID.size(), 36);
    EXPECT_FALSE(reply.contains("<script>"));
}

TEST_F(QBHTTPConnectionTest, FormAndMultipartBodiesGiveParametersAndUploadsUnderOwnNames)
{
    // curl posts this as a URL-encoded form. The escapes are UTF-8, two bytes for each é, and the
    // bare "z" gives no parameter.
    run(QStringLiteral("/form"), {QStringLiteral("--data"), QStringLiteral("x=1&y=%C3%A9t%C3%A9&z")});
    // The content has a line that begins like a multipart delimiter. It has to come through as
    // data, since it does not carry the boundary of the request.
    const QString upload = writeFile(QStringLiteral("statement.qif"), QByteArray("!Type:Bank\r\n--not a boundary\r\n"));
    const QString empty = writeFile(QStringLiteral("empty"), QByteArray());
    // The upload claims a file name that climbs out of its folder. The last field has an empty
    // file name and no content, as a form sends when no file was chosen, and must appear neither
    // among the files nor among the parameters.
    run(QStringLiteral("/upload"), {QStringLiteral("-F"), QStringLiteral("text=hello"),
                                    QStringLiteral("-F"), QStringLiteral("upload=@%1;filename=../../evil.qif").arg(upload),
                                    QStringLiteral("-F"), QStringLiteral("none=@%1;filename=").arg(empty)});
    ASSERT_EQ(recorder.requests.size(), 2u);
    const QMap<QString, QString> form{{"x", "1"}, {"y", QStringLiteral("été")}};
    EXPECT_EQ(recorder.requests[0].parameters, form);
    const auto& multipart = recorder.requests[1];
    EXPECT_EQ(multipart.parameters, (QMap<QString, QString>{{"text", "hello"}}));
    ASSERT_EQ(multipart.files.keys(), QStringList{QStringLiteral("upload")});
    EXPECT_EQ(multipart.files.value(QStringLiteral("upload")), QByteArray("!Type:Bank\r\n--not a boundary\r\n"));
    const QString path = multipart.filePaths.value(QStringLiteral("upload"));
    // The stored path lies in the connection's working folder and takes nothing from the name the
    // client sent.
    EXPECT_TRUE(path.startsWith(temporary.path() + QStringLiteral("/QBHTTPConnection"))) << path.toStdString();
    EXPECT_FALSE(path.contains(QStringLiteral("evil")));
    EXPECT_TRUE(waitForNetwork([&] { return temporary.entries(QStringLiteral("QBHTTPConnection")).isEmpty(); }));
}

TEST_F(QBHTTPConnectionTest, FileRedirectAndMissingFileResponses)
{
    const QString download = writeFile(QStringLiteral("data.bin"), QByteArray(50000, 'd'));
    // One handler serves the three requests below and tells them apart by the path of the request
    // just stored.
    recorder.respond = [&](QBHTTPConnection* connection) {
        const QString path = recorder.requests.back().url.path();
        if (path == QStringLiteral("/file"))
            connection->sendFile(download, QStringLiteral("Relevé \"mars\".pdf"));
        else if (path == QStringLiteral("/missing"))
            connection->sendFile(files.filePath(QStringLiteral("none")), QStringLiteral("x"));
        else
            connection->sendRedirectToLocation(QStringLiteral("https://example.org/a b\r\nSet-Cookie: x=y"));
    };
    const QByteArray file = run(QStringLiteral("/file"), {});
    EXPECT_TRUE(file.contains("Content-Type: application/octet-stream\r\n"));
    // The plain name replaces é and both quotes with an underscore, since a quote would end the
    // value early. The second form keeps the full name as escaped UTF-8: é is C3 A9, the space 20
    // and the quote 22.
    EXPECT_TRUE(file.contains("Content-Disposition: attachment; filename=\"Relev_ _mars_.pdf\"; "
                              "filename*=UTF-8''Relev%C3%A9%20%22mars%22.pdf\r\n"))
        << file.left(400).toStdString();
    EXPECT_TRUE(file.endsWith("\r\n\r\n" + QByteArray(50000, 'd')));
    // The handler asks for a file that does not exist, and the client still gets a proper error
    // reply.
    EXPECT_TRUE(run(QStringLiteral("/missing"), {}).startsWith("HTTP/1.1 500"));
    const QByteArray redirect = run(QStringLiteral("/go"), {});
    EXPECT_TRUE(redirect.startsWith("HTTP/1.1 302 Found\r\n"));
    // The line break in the address comes out as %0D%0A, so the text after it stays part of the
    // Location line.
    EXPECT_TRUE(redirect.contains("Location: https://example.org/a%20b%0D%0ASet-Cookie:%20x=y\r\n"))
        << redirect.toStdString();
    // The pattern begins with a line break, so the "Set-Cookie:" inside the address is not
    // counted. The one match is the connection's own cookie.
    EXPECT_EQ(redirect.count("\r\nSet-Cookie:"), 1); // no header line injected
}

TEST(QBHTTPConnectionFormatTest, CookieDatesAreInTheCookieFormInGMT)
{
    const QDateTime instant(QDate(2026, 3, 5), QTime(7, 8, 9), Qt::UTC);
    // Weekday and month are short English names, and the day always has two digits: 5 March gives
    // "05-Mar".
    EXPECT_EQ(QBHTTPConnection::cookieDate(instant), QStringLiteral("Thu, 05-Mar-2026 07:08:09 GMT"));
}

// Broken requests end the connection and deliver nothing.
TEST_F(QBHTTPConnectionTest, BrokenRequestsEndTheConnection)
{
    // Some cases can be refused from the head alone, such as a length of "1x" or two lengths that
    // differ. The lying length promises 100 bytes and brings 5, so it becomes an error when the
    // stream ends.
    const QList<QPair<const char*, QByteArray>> cases{
        {"head too long", "GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a')},
        {"broken request line", "GARBAGE\r\n\r\n"},
        {"broken header", "GET / HTTP/1.1\r\nno colon\r\n\r\n"},
        {"lying length", "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nshort"},
        {"bad length", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n1"},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n12"},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"body too long", "POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n"},
        {"broken multipart",
         "POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XX\r\nContent-Length: 60\r\n\r\n"
         "--XX\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\nno end"},
    };
    // Server and recorder serve all cases, so the expected number of closes grows by one with
    // each.
    int closes = 0;
    for (const auto& [name, bytes] : cases) {
        auto peer = rawSocketTo(quint16(server.port()));
        QByteArray payload = bytes;
        if (QByteArray(name) == "broken multipart") {
            const qsizetype bodyStart = payload.indexOf("\r\n\r\n") + 4;
            // Puts in the true body length, here 70 instead of 60. The body is then complete by
            // its length, and the missing closing boundary is what makes the request fail.
            payload.replace("Content-Length: 60", "Content-Length: " + QByteArray::number(payload.size() - bodyStart));
        }
        writeRaw(*peer, payload);
        runNetworkLoop(100);
        // The peer leaves after the pause, so a request that is still waiting for more bytes comes
        // to its end too.
        peer->disconnectFromHost();
        ++closes;
        EXPECT_TRUE(waitForNetwork([&] { return recorder.closed == closes; })) << name;
        EXPECT_TRUE(recorder.requests.empty()) << name;
    }
    // The broken upload had already begun a file part, so its working folder must be gone as well.
    EXPECT_TRUE(waitForNetwork([&] { return temporary.entries(QStringLiteral("QBHTTPConnection")).isEmpty(); }));
}
