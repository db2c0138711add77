/*
 * Checks how a device's push token is stored and how the device is registered with a server, using
 * a local test server and a settings file in a temporary folder. A registration needs a token and
 * an https address; it then sits in a map keyed by network until its request ends, is replaced by
 * a newer one, or the manager is destroyed.
 */
#include "sync/http/QBPushManager.h"

#include "platform/QBUserDefaults.h"
#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBURLConnection.h"

#include "QBNetworkTestSupport.h"
#include "ZVTestHTTPServer.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Request = ZVTestHTTPServer::Request;
using Response = ZVTestHTTPServer::Response;

class QBPushManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.route("/push/register.php", [](const Request&) {
            Response response = Response::text(200, "ok");
            // The delay keeps a registration in flight long enough for a test to look it up,
            // replace it or cancel it.
            response.delayMs = 150;
            return response;
        });
        QBApplicationInfo::setHardwareModel(QStringLiteral("MacBookPro16,1"));
        QBApplicationInfo::setSystemVersion(QStringLiteral("12.1"));
    }
    void TearDown() override
    {
        // These values are static and would otherwise carry over into later tests.
        QBApplicationInfo::setHardwareModel(QString());
        QBApplicationInfo::setSystemVersion(QString());
        settleNetwork();
    }

    std::unique_ptr<QBPushManager> make(const QString& url)
    {
        return std::make_unique<QBPushManager>(&defaults, url, [] { return QStringLiteral("DEVICE-ID"); });
    }
    std::unique_ptr<QBPushManager> make() { return make(server.url(QStringLiteral("/push/register.php")).toString()); }

    QUrlQuery lastQuery() const { return QUrlQuery(server.requests().last().url()); }

    // Must stay above defaults, whose file path is built from it; the folder is then also removed
    // last.
    QTemporaryDir folder;
    QBUserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    ZVTestHTTPServer server;
};

TEST_F(QBPushManagerTest, TheTokenIsKeptAsBytesAndShownAsHexadecimal)
{
    auto manager = make();
    EXPECT_TRUE(manager->deviceAddress().isEmpty());
    manager->setDeviceToken(QByteArray("\x0a\xff", 2));
    // Each byte gives two lowercase digits, leading zero included: 0x0a becomes "0a" and 0xff
    // becomes "ff".
    EXPECT_EQ(manager->deviceAddress(), QStringLiteral("0aff"));
    // A second object on the same file shows that the token was written out and not just held in
    // memory.
    QBUserDefaults reopened(folder.filePath(QStringLiteral("defaults.ini")));
    EXPECT_EQ(reopened.dataForKey(QBPushManager::QBPushManagerDeviceTokenKey), QByteArray("\x0a\xff", 2));
}

TEST_F(QBPushManagerTest, RegistersOncePerNetworkWithTheInstallationsDescription)
{
    auto manager = make();
    manager->registerDeviceForNetwork(QStringLiteral("Zelvano"));
    runNetworkLoop(100);
    EXPECT_TRUE(server.requests().isEmpty()); // no token yet

    manager->setDeviceToken(QByteArray("\x01\x02\xab", 3));
    manager->registerDeviceForNetwork(QStringLiteral("Zelvano"));
    // Holding the shared pointer keeps the connection readable after the manager has dropped it
    // for the next one.
    std::shared_ptr<QBURLConnection> first = manager->registerConnections().value(QStringLiteral("Zelvano"));
    // A new registration for the same network cancels the running one and takes its place, so the
    // map still has one entry.
    manager->registerDeviceForNetwork(QStringLiteral("Zelvano"), QStringLiteral("0"));
    EXPECT_TRUE(first->isCanceled());
    EXPECT_EQ(manager->registerConnections().size(), 1);
    ASSERT_TRUE(waitForNetwork([&] { return manager->registerConnections().isEmpty(); }));

    const QUrlQuery query = lastQuery();
    EXPECT_EQ(query.queryItemValue(QStringLiteral("network"), QUrl::FullyDecoded), QStringLiteral("Zelvano"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("address"), QUrl::FullyDecoded), QStringLiteral("0102ab"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("device_id"), QUrl::FullyDecoded), QStringLiteral("DEVICE-ID"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("device_model"), QUrl::FullyDecoded), QStringLiteral("MacBookPro16,1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("device_system"), QUrl::FullyDecoded), QStringLiteral("12.1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded), QStringLiteral("apns"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("login"), QUrl::FullyDecoded), QStringLiteral("0"));

    manager->registerDeviceForNetwork(QStringLiteral("Zelvano"));
    ASSERT_TRUE(waitForNetwork([&] { return manager->registerConnections().isEmpty(); }));
    // Without a login argument the item is left out altogether, not sent empty.
    EXPECT_FALSE(lastQuery().hasQueryItem(QStringLiteral("login")));
}

TEST_F(QBPushManagerTest, NoHTTPSEndpointNoRequest)
{
    // An empty address and plain http are both refused, even with a token set and even for the
    // local machine.
    for (const QString& url : QStringList{QString(), QStringLiteral("http://127.0.0.1:1/push/register.php")}) {
        auto manager = make(url);
        manager->setDeviceToken("token");
        manager->registerDeviceForNetwork(QStringLiteral("Zelvano"));
        // No waiting is needed, since an accepted registration appears in the map as soon as the
        // call returns.
        EXPECT_TRUE(manager->registerConnections().isEmpty());
    }
}

TEST_F(QBPushManagerTest, GoingAwayCancelsRegistrationsInFlight)
{
    auto manager = make();
    manager->setDeviceToken("token");
    manager->registerDeviceForNetwork(QStringLiteral("Zelvano"));
    std::shared_ptr<QBURLConnection> connection = manager->registerConnections().value(QStringLiteral("Zelvano"));
    // The connection outlives the manager through the local pointer, so its state can still be
    // checked.
    manager.reset();
    EXPECT_TRUE(connection->isCanceled());
    EXPECT_FALSE(connection->isRunning());
}

} // namespace
