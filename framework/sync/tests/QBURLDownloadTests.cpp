#include "sync/http/QBURLDownload.h"

#include "QBNetworkTestSupport.h"
#include "ZVTestHTTPServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Request = ZVTestHTTPServer::Request;
using Response = ZVTestHTTPServer::Response;

QByteArray resource()
{
    QByteArray bytes;
    for (int index = 0; index < 10000; ++index)
        bytes += char('a' + index % 26);
    return bytes;
}

// Answers a "Range: bytes=N-" request with 206 and the rest when honouring ranges.
Response ranged(const Request& request, const QByteArray& body, bool honour)
{
    const QByteArray range = request.header("Range");
    if (honour && range.startsWith("bytes=")) {
        const qint64 start = range.mid(6).chopped(1).toLongLong();
        Response response;
        response.status = 206;
        response.body = body.mid(start);
 response.headers.append({QByteArray("Content-Range"), "bytes " + QByteArray::number(start) + '-'
                                                      + QByteArray::number(body.size() - 1) + '/'
                                                      + QByteArray::number(body.size())});
        response.headers.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
        return response;
    }
    Response response = Response::text(200, body, "application/octet-stream");
    response.headers.append({QByteArray("Accept-Ranges"), QByteArray(honour ? "bytes" : "none")});
    return response;
}

class QBURLDownloadTest : public ::testing::Test {
protected:
    void TearDown() override { settleNetwork(); }

    QString destination(const QString& name) const { return folder.filePath(name); }

    struct Outcome {
        int calls = 0;
        bool failed = false;
    };

    std::shared_ptr<QBURLDownload> download(const QString& path, const QString& name, Outcome& outcome)
    {
        return QBURLDownload::create(QBURLRequest(server.url(path)), destination(name),
                                     [&outcome](QBURLDownload*, bool failed) {
                                         ++outcome.calls;
                                         outcome.failed = failed;
                                     });
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    ZVTestHTTPServer server;
};

TEST_F(QBURLDownloadTest, ResumesAfterADropWhetherOrNotTheServerHonoursRanges)
{
    for (const bool honour : {true, false}) {
        SCOPED_TRACE(honour ? "ranges honoured" : "ranges ignored");
        const QByteArray path = honour ? "/honoured" : "/ignored";
        int attempts = 0;
        server.route(path, [&attempts, honour](const Request& request) {
            Response response = ranged(request, resource(), honour);
            if (attempts++ == 0)
                response.dropAfter = 4000;
            return response;
        });
        Outcome outcome;
        const QString name = QString::fromLatin1(path.mid(1));
        auto running = download(QString::fromLatin1(path), name, outcome);
        ASSERT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }));
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(contents(destination(name)), resource());
        EXPECT_FALSE(QFile::exists(running->tempPath()));
        EXPECT_EQ(running->retryCount(), 1u);
        EXPECT_EQ(running->downloadSize(), 10000u);
        const QList<Request>& requests = server.requests();
        EXPECT_EQ(requests.last().header("Range"), "bytes=4000-");
    }
}

TEST_F(QBURLDownloadTest, ErrorAnswersAreRetriedThenReportedAndNeverBecomeTheFile)
{
    server.route("/gone", [](const Request&) { return Response::text(404, "<html>missing</html>", "text/html"); });
    Outcome outcome;
    auto failing = download(QStringLiteral("/gone"), QStringLiteral("gone.bin"), outcome);
    ASSERT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }, 8000));
    runNetworkLoop(100);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(server.requestCount("/gone"), 4);
    EXPECT_FALSE(QFile::exists(destination(QStringLiteral("gone.bin"))));
    EXPECT_FALSE(QFile::exists(failing->tempPath()));
}

TEST_F(QBURLDownloadTest, AFailedMoveIsReportedAsFailure)
{
    server.route("/file", [](const Request& request) { return ranged(request, "content", false); });
    Outcome outcome;
    QDir(folder.path()).mkdir(QStringLiteral("occupied"));
    QFile(folder.filePath(QStringLiteral("occupied/inside"))).open(QIODevice::WriteOnly);
    auto blocked = download(QStringLiteral("/file"), QStringLiteral("occupied"), outcome);
    ASSERT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }));
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(QFile::exists(blocked->tempPath()));

    Outcome replaced;
    QFile old(destination(QStringLiteral("old.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();
    auto over = download(QStringLiteral("/file"), QStringLiteral("old.txt"), replaced);
    ASSERT_TRUE(waitForNetwork([&] { return replaced.calls > 0; }));
    EXPECT_FALSE(replaced.failed);
    EXPECT_EQ(contents(destination(QStringLiteral("old.txt"))), "content");
}

TEST_F(QBURLDownloadTest, ThreeRunAtOnceAndCancelLeavesNothing)
{
    server.route("/slow", [](const Request& request) {
        Response response = ranged(request, resource(), false);
        response.pauseAfter = 1000;
        response.pauseMs = 1000;
        return response;
    });
    std::vector<Outcome> outcomes(4);
    std::vector<std::shared_ptr<QBURLDownload>> downloads;
    for (int index = 0; index < 4; ++index)
        downloads.push_back(download(QStringLiteral("/slow"), QStringLiteral("file%1").arg(index), outcomes[index]));
    EXPECT_EQ(QBURLDownload::numberOfRunningDownloads(), 3);
    EXPECT_TRUE(downloads[3]->isWaiting());

    ASSERT_TRUE(waitForNetwork([&] { return downloads[0]->downloadedSize() >= 1000; }));
    EXPECT_FLOAT_EQ(downloads[0]->progress(), 0.1f);
    downloads[0]->cancel();
    EXPECT_FALSE(QFile::exists(downloads[0]->tempPath()));
    EXPECT_TRUE(downloads[3]->isRunning());
    ASSERT_TRUE(waitForNetwork([&] { return outcomes[1].calls + outcomes[2].calls + outcomes[3].calls == 3; }));
    runNetworkLoop(400);
    EXPECT_EQ(outcomes[0].calls, 0);
    EXPECT_FALSE(QFile::exists(destination(QStringLiteral("file0"))));
    EXPECT_EQ(contents(destination(QStringLiteral("file3"))), resource());

    // A waiting download cancelled leaves the queue and reports nothing.
    QBURLDownload::setMaxNumberOfConcurrentConnections(0);
    Outcome first, queued;
    auto running = download(QStringLiteral("/slow"), QStringLiteral("a"), first);
    auto second = download(QStringLiteral("/slow"), QStringLiteral("b"), first);
    auto waiting = download(QStringLiteral("/slow"), QStringLiteral("c"), queued);
    // With a limit of 0 one runs.
    ASSERT_TRUE(second->isWaiting());
    ASSERT_TRUE(waiting->isWaiting());
    waiting->cancel();
    EXPECT_EQ(QBURLDownload::numberOfWaitingDownloads(), 1);
    running->cancel();
    second->cancel();
    QBURLDownload::setMaxNumberOfConcurrentConnections(2);
    runNetworkLoop(100);
    EXPECT_EQ(queued.calls, 0);
    EXPECT_EQ(first.calls, 0);
}

TEST_F(QBURLDownloadTest, ALyingLengthIsAFailedAttempt)
{
    int attempts = 0;
    server.route("/short", [&attempts](const Request& request) {
        Response response = ranged(request, resource(), false);
        if (attempts++ < 4)
            response.announcedLength = 20000;
        return response;
    });
    Outcome outcome;
    auto lying = download(QStringLiteral("/short"), QStringLiteral("short"), outcome);
    ASSERT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }, 8000));
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(QFile::exists(destination(QStringLiteral("short"))));
}

} // namespace

// A server that drips keeps no attempt past its deadline; the retries are bounded the same way.
TEST_F(QBURLDownloadTest, ADrippingAnswerFailsEveryAttemptAtItsDeadline)
{
    server.route("/drip", [](const Request&) {
        Response response = Response::text(200, resource().left(400), "application/octet-stream");
        response.dripMs = 50;
        return response;
    });
    QBURLRequest request(server.url(QStringLiteral("/drip")));
    request.setDeadline(std::chrono::milliseconds(200));
    Outcome outcome;
    auto dripping = QBURLDownload::create(request, destination(QStringLiteral("drip.bin")),
                                          [&outcome](QBURLDownload*, bool failed) {
                                              ++outcome.calls;
                                              outcome.failed = failed;
                                          });
    ASSERT_TRUE(waitForNetwork([&] { return outcome.calls > 0; }, 8000));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(server.requestCount("/drip"), 4);
    const QString message = dripping->error().message();
    EXPECT_TRUE(message.contains(QStringLiteral("took longer"))) << message.toStdString();
    EXPECT_FALSE(QFile::exists(destination(QStringLiteral("drip.bin"))));
    EXPECT_FALSE(QFile::exists(dripping->tempPath()));
}
