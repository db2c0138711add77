/*
 * Runs the analytics queue against a local HTTP server and checks what arrives, what stays queued
 * and what is kept on disk. Tracked events enter a queue that is saved to a file and posted as
 * JSON arrays; the fixture's route records each array in batches and answers according to its
 * flags. The tests fill the queue without turning the event loop, then wait on a condition that
 * lets timers and requests run. Objects made within one test share one file, which is how a
 * restart is simulated. The last test needs no server and checks the launch properties alone.
 */
#include "sync/http/QBAnalytics.h"

#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBJSONSerialization.h"

#include "QBNetworkTestSupport.h"
#include "ZVTestEnvironment.h"
#include "ZVTestHTTPServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Request = ZVTestHTTPServer::Request;
using Response = ZVTestHTTPServer::Response;

// The flags are read when a request arrives, so a test may change them between two requests, as
// the retry test does with down.
class QBAnalyticsTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, while the route can still write to batches.
    void TearDown() override { settleNetwork(); }

    void SetUp() override
    {
        server.route("/analytics", [this](const Request& request) {
            // A body that is not a JSON array gives an empty list, which is still recorded, so a
            // malformed request shows up as a batch of size 0.
            const QVariantList batch = QBJSONSerialization::JSONObjectWithData(request.body).value_or(QVariant()).toList();
            batches.append(batch);
            // The batch is recorded before this check, so failed attempts count in batches too;
            // the retry test compares two of them.
            if (down)
                return Response::text(500, "<html>down</html>", "text/html");
            // The answer reports how many events were taken: a batch of 10 gives 10, or 9 with
            // undercount set.
            Response response = Response::text(
                200, "{\"events\":" + QByteArray::number(batch.size() - (undercount ? 1 : 0)) + "}", "application/json");
            response.delayMs = answerDelayMs;
            return response;
        });
    }

    std::unique_ptr<QBAnalytics> make(const QString& url)
    {
        return std::make_unique<QBAnalytics>(path(), url, QBAnalytics::Delays{100, 300});
    }
    std::unique_ptr<QBAnalytics> make() { return make(server.url(QStringLiteral("/analytics")).toString()); }
    QString path() const { return folder.filePath(QStringLiteral("Analytics")); }

    QTemporaryDir folder;
    ZVTestHTTPServer server;
    QList<QVariantList> batches;
    bool down = false;
    bool undercount = false;
    int answerDelayMs = 0;
};

TEST_F(QBAnalyticsTest, EventsOfOneWindowGoOutInOneBatchWithAppAndDevice)
{
    auto analytics = make();
    analytics->track(QStringLiteral("View"), {{QStringLiteral("name"), QStringLiteral("Accounts")}});
    analytics->track(QStringLiteral("Panel"));
    analytics->track(QStringLiteral("Document"), {}, QStringLiteral("DOC-ID"));
    // The event loop has not run since the first track(), so the file must be written by track()
    // itself and not by a later timer.
    EXPECT_TRUE(QFile::exists(path()));
    // The queue must be empty and no request under way before the batches are counted; otherwise a
    // further batch could still arrive.
    ASSERT_TRUE(waitForNetwork([&] { return analytics->queue().isEmpty() && !analytics->isSending(); }));
    ASSERT_EQ(batches.size(), 1);
    ASSERT_EQ(batches[0].size(), 3);
    const QVariantMap first = batches[0][0].toMap();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("View"));
    EXPECT_EQ(first.value(QStringLiteral("device")).toString(), analytics->deviceID());
    EXPECT_TRUE(first.contains(QStringLiteral("app")));
    // Nineteen characters fit yyyy-MM-ddTHH:mm:ss, a time to the second without fraction or zone.
    EXPECT_EQ(first.value(QStringLiteral("date")).toString().size(), 19);
    EXPECT_EQ(batches[0][2].toMap().value(QStringLiteral("document")).toString(), QStringLiteral("DOC-ID"));
    // An event tracked without properties leaves the key out instead of sending an empty map.
    EXPECT_FALSE(batches[0][1].toMap().contains(QStringLiteral("properties")));
}

TEST_F(QBAnalyticsTest, ABacklogDrainsTenAtATime)
{
    auto analytics = make();
    // 25 events leave as 10, 10 and 5 in tracking order, so the last event, E24, is at index 4 of
    // the third batch (20 + 4).
    for (int index = 0; index < 25; ++index)
        analytics->track(QStringLiteral("E%1").arg(index));
    ASSERT_TRUE(waitForNetwork([&] { return analytics->queue().isEmpty() && !analytics->isSending(); }));
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].size(), 10);
    EXPECT_EQ(batches[1].size(), 10);
    EXPECT_EQ(batches[2].size(), 5);
    EXPECT_EQ(batches[2][4].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("E24"));
}

TEST_F(QBAnalyticsTest, AnUnreachableEndpointIsRetriedAndTheQueueStaysBounded)
{
    down = true;
    auto analytics = make();
    // Nothing is sent while this loop runs. The first event left is E10, so the bound drops the
    // oldest events, here E0 to E9, and keeps the newest.
    for (int index = 0; index < 510; ++index)
        analytics->track(QStringLiteral("E%1").arg(index));
    EXPECT_EQ(analytics->queue().size(), QBAnalytics::QBAnalyticsMaximumQueueLength);
    EXPECT_EQ(analytics->queue().first().value(QStringLiteral("name")).toString(), QStringLiteral("E10"));
    ASSERT_TRUE(waitForNetwork([&] { return batches.size() >= 2; }));
    // A failed batch stays at the head of the queue, so the second attempt carries the same events
    // in the same order.
    EXPECT_EQ(batches[0], batches[1]);
    EXPECT_EQ(analytics->queue().size(), QBAnalytics::QBAnalyticsMaximumQueueLength);

    // Back up: the backlog drains again. Several batches may go out between two looks
    // at the queue, so any size below the bound shows it.
    down = false;
    // 490 is the full queue of 500 less one batch of ten.
    ASSERT_TRUE(waitForNetwork([&] { return analytics->queue().size() <= 490; }));
}

TEST_F(QBAnalyticsTest, AWrongCountIsLoggedAndTheBatchStillLeaves)
{
    undercount = true;
    auto analytics = make();
    for (int index = 0; index < 10; ++index)
        analytics->track(QStringLiteral("E%1").arg(index));
    ASSERT_TRUE(waitForNetwork([&] { return analytics->queue().isEmpty() && !analytics->isSending(); }));
    // A second batch would mean that the miscounted events were sent again.
    EXPECT_EQ(batches.size(), 1);
}

TEST_F(QBAnalyticsTest, AnEventLikeASentOneButQueuedLaterStays)
{
    // Holds the first answer back so that the second event is tracked while the first is still
    // being sent.
    answerDelayMs = 300;
    auto analytics = make();
    analytics->track(QStringLiteral("Same"));
    ASSERT_TRUE(waitForNetwork([&] { return analytics->isSending(); }));
    analytics->track(QStringLiteral("Same")); // same name, most likely the same second
    // The second one goes out in a batch of its own.
    ASSERT_TRUE(waitForNetwork([&] { return batches.size() == 2; }));
    EXPECT_EQ(batches[1].size(), 1);
}

TEST_F(QBAnalyticsTest, EmptyNameOrNoEndpointSendsNothing)
{
    {
        auto analytics = make();
        // An empty name is dropped before anything is stored, so not even the file is created.
        analytics->track(QString());
        EXPECT_TRUE(analytics->queue().isEmpty());
        EXPECT_FALSE(QFile::exists(path()));
    }
    // Neither an empty address nor the server's own address with http in place of https leads to a
    // request, yet the event is kept.
    for (const QString& url : QStringList{QString(), server.url(QStringLiteral("/analytics")).toString().replace(QStringLiteral("https"), QStringLiteral("http"))}) {
        auto analytics = make(url);
        analytics->track(QStringLiteral("Launch"));
        // There is no event to wait for when nothing should happen, so the loop runs for a fixed
        // time.
        runNetworkLoop(300);
        EXPECT_FALSE(analytics->queue().isEmpty());
        EXPECT_TRUE(batches.isEmpty());
        // Without this the second round could load the first round's event and pass without
        // queuing its own.
        QFile::remove(path());
    }
}

TEST_F(QBAnalyticsTest, TheQueueSurvivesARestartAndADamagedFileStartsAfresh)
{
    QString device;
    {
        // With no endpoint the two events cannot leave, so they are still in the file when the
        // object is destroyed.
        auto offline = make(QString());
        offline->track(QStringLiteral("A"));
        offline->track(QStringLiteral("B"));
        device = offline->deviceID();
    }
    auto restored = make();
    EXPECT_EQ(restored->deviceID(), device);
    EXPECT_EQ(restored->queue().size(), 2);
    ASSERT_TRUE(waitForNetwork([&] { return restored->queue().isEmpty() && !restored->isSending(); }));
    EXPECT_EQ(batches.size(), 1);
    // Ends this object before the file is overwritten, so that one object at a time works on
    // path().
    restored.reset();

    // Spaces are valid JSON padding, so this text parses; its length, a few bytes over the
    // maximum, is the reason to reject it.
    const QByteArray huge = "{\"deviceID\":\"X\",\"queue\":[" + QByteArray(QBAnalytics::QBAnalyticsMaximumFileSize, ' ') + "]}";
    // The other three are a truncated object, valid JSON of the wrong type and a lone null byte.
    for (const QByteArray& damaged : {QByteArray("{\"deviceID\":"), QByteArray("[1,2]"), QByteArray(1, '\0'), huge}) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        auto fresh = make(QString());
        EXPECT_TRUE(fresh->queue().isEmpty());
        EXPECT_NE(fresh->deviceID(), device);
        // 36 is the length of a UUID with hyphens and without braces.
        EXPECT_EQ(fresh->deviceID().size(), 36);
    }
}

TEST(QBAnalyticsLaunchTest, PropertiesShortenSystemAndModel)
{
    // Fixes the language and country expected below, whatever the machine's own settings are.
    ZVTestEnvironment::ScopedLocale locale(QStringLiteral("en_US"));
    struct Case {
        QString system;
        QString model;
        QString shortSystem;
        QString shortModel;
    };
    // The version keeps two components at most. The model loses a trailing number pair such as
    // 16,1, while the single digit of "ThinkPad X1" stays.
    const QList<Case> cases{
        {QStringLiteral("11.2.3"), QStringLiteral("MacBookPro16,1"), QStringLiteral("11.2"), QStringLiteral("MacBookPro")},
        {QStringLiteral("12.0"), QStringLiteral("ThinkPad X1"), QStringLiteral("12.0"), QStringLiteral("ThinkPad X1")},
        {QStringLiteral("12"), QStringLiteral(""), QStringLiteral("12"), QString()},
    };
    for (const Case& entry : cases) {
        QBApplicationInfo::setSystemVersion(entry.system);
        QBApplicationInfo::setHardwareModel(entry.model);
        const QVariantMap properties = QBAnalytics::launchProperties();
        EXPECT_EQ(properties.value(QStringLiteral("system")).toString(), entry.shortSystem);
        EXPECT_EQ(properties.value(QStringLiteral("model")).toString(), entry.shortModel);
        // A null shortModel, not an empty one, marks the case in which the key must be absent.
        EXPECT_EQ(properties.contains(QStringLiteral("model")), !entry.shortModel.isNull());
        EXPECT_EQ(properties.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        EXPECT_EQ(properties.value(QStringLiteral("country")).toString(), QStringLiteral("US"));
    }
    // The setters are static, so the last case's values would otherwise carry over into later
    // tests of the process.
    QBApplicationInfo::setSystemVersion(QString());
    QBApplicationInfo::setHardwareModel(QString());

    // Quotes around the value are stripped, an unquoted value is taken as it is, and a missing
    // VERSION_ID gives null.
    EXPECT_EQ(QBApplicationInfo::systemVersionFromOSRelease("NAME=\"Debian\"\nVERSION_ID=\"12\"\n"), QStringLiteral("12"));
    EXPECT_EQ(QBApplicationInfo::systemVersionFromOSRelease("VERSION_ID=22.04\n"), QStringLiteral("22.04"));
    EXPECT_TRUE(QBApplicationInfo::systemVersionFromOSRelease("NAME=Arch\n").isNull());
}

} // namespace
