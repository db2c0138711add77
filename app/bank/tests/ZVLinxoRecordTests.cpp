/*
 * Builds Linxo connections, providers and account infos from small JSON objects and checks what
 * they derive from them. The account info tests also cover equality and the keyed archive,
 * including an archive of the older form. The logo tests first hand raw bytes to the decoder and
 * then serve images from a local HTTP server, where reading the icon starts the download and
 * iconConnection() turns null once it is over. Those tests depend on a running event loop, which
 * ZVWaitFor provides.
 */
#include "ZVBankTestSupport.h"

#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoConnection.h"
#include "bank/ZVLinxoProvider.h"
#include "foundation/QBDateFormatter.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "sync/http/QBURLConnection.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QtEndian>

#include <zlib.h>

namespace {

using Response = ZVTestHTTPServer::Response;

// Text that is not a JSON object gives an empty map and no error, so a typing mistake in a test's
// JSON looks like a record without values.
QVariantMap object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).toVariant().toMap();
}

TEST(ZVLinxoConnectionTest, StatusTextEndsWithTheLatestChannelSuccessOnlyWhenSuccessful)
{
    const ZVLinxoConnection bare(object(R"({"status":"SUCCESS"})"));
    EXPECT_EQ(bare.status(), QBLocalizedString("Linxo.status.SUCCESS"));

    // Of the two channel dates the later one, 1700000000, is shown, although it comes second and
    // the other has a fraction.
    const ZVLinxoConnection dated(object(R"({"status":"SUCCESS","channels":[
        {"status":"SUCCESS","last_success_date":1600000000.5},{"status":"SUCCESS","last_success_date":1700000000}]})"));
    // The expected text is built with the same formatter and in local time, so the test does not
    // depend on the machine's language or time zone.
    const QString later = QBDateFormatter::formatDate(QDateTime::fromSecsSinceEpoch(1700000000).toLocalTime(),
                                                      QBDateFormatter::MediumStyle, QBDateFormatter::ShortStyle);
    EXPECT_EQ(dated.status(), QBLocalizedString("Linxo.status.SUCCESS") + " - " + later);

    // A status without a translation is shown as it came. Channels that are an object where a list
    // belongs count as no channels, so no date follows.
    EXPECT_EQ(ZVLinxoConnection(object(R"({"status":"WEIRD"})")).status(), "WEIRD");
    EXPECT_EQ(ZVLinxoConnection(object(R"({"status":"SUCCESS","channels":{"a":1}})")).status(),
              QBLocalizedString("Linxo.status.SUCCESS"));
}

TEST(ZVLinxoConnectionTest, CredentialsNeedEditingForTheFailureStatuses)
{
    struct Case {
        const char* json;
        bool expected;
    };
    // The connection's own status or that of a single channel is enough: a successful connection
    // with one expired channel still needs editing. A text in place of the channel list is
    // ignored, even if it reads FAILED, and a missing status asks for nothing.
    const Case cases[] = {
        {R"({"status":"FAILED"})", true},
        {R"({"status":"SUCCESS","channels":[{"status":"SUCCESS"},{"status":"TOKEN_EXPIRED"}]})", true},
        {R"({"status":"SUCCESS","channels":[{"status":"CHALLENGE_CANCELLED"}]})", true},
        {R"({"status":"SUCCESS","channels":[{"status":"SUCCESS"}]})", false},
        {R"({"status":"SUCCESS","channels":"FAILED"})", false},
        {R"({})", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ZVLinxoConnection(object(test.json)).needsToEditCredentials(), test.expected) << test.json;
}

TEST(ZVLinxoConnectionTest, DerivedValuesReadTheirKeys)
{
    const ZVLinxoConnection connection(object(R"({"id":12,"provider_id":"bnp-1","name":"Main","consent_per_account":true})"));
    // The JSON id is a number, yet the record gives it as text.
    EXPECT_EQ(connection.ID(), "12");
    EXPECT_EQ(connection.providerID(), "bnp-1");
    EXPECT_TRUE(connection.canManageAccounts());
    EXPECT_FALSE(ZVLinxoConnection(object("{}")).canManageAccounts());
    EXPECT_EQ(ZVLinxoProvider(object(R"({"country":"FR"})")).country(), "France");
    // A code that names no country gives an empty name and not the code itself.
    EXPECT_EQ(ZVLinxoProvider(object(R"({"country":"ZZ"})")).country(), "");
}

TEST(ZVLinxoAccountInfoTest, JSONFormsReadAndWriteTheirKeys)
{
    // Holds both spellings of the account number to show that account_number wins over
    // accountNumber; the next record shows the second one used alone. The id comes as text and is
    // still read as the number 5.
    const ZVLinxoAccountInfo both(object(R"({"id":"5","connection_id":7,"account_number":"A","accountNumber":"B",
        "name":"Cheque","type":"CHECKING","balance":12.5,"lastDate":"2020-05-01"})"));
    EXPECT_EQ(both.ID(), 5);
    EXPECT_EQ(both.connectionID(), 7);
    EXPECT_EQ(both.number(), "A");
    EXPECT_EQ(both.balance().toDouble(), 12.5);
    EXPECT_EQ(both.lastDate(), QDate(2020, 5, 1).startOfDay());
    EXPECT_EQ(ZVLinxoAccountInfo(object(R"({"accountNumber":"B"})")).number(), "B");
    // Values that cannot be read do not fail the record: the date stays invalid and the id becomes
    // 0.
    EXPECT_FALSE(ZVLinxoAccountInfo(object(R"({"lastDate":"May 1"})")).lastDate().isValid());
    EXPECT_EQ(ZVLinxoAccountInfo(object(R"({"id":"x1"})")).ID(), 0);

    const QVariantMap written = both.dictionaryRepresentation();
    EXPECT_EQ(written.value("account_number"), "A");
    EXPECT_EQ(written.value("lastDate"), "2020-05-01");
    // The balance is read from JSON but not written back, and a value the record lacks leaves its
    // key out altogether.
    EXPECT_FALSE(written.contains("balance"));
    const QVariantMap undated = ZVLinxoAccountInfo(object(R"({"id":1})")).dictionaryRepresentation();
    EXPECT_FALSE(undated.contains("lastDate"));
    EXPECT_FALSE(undated.contains("name"));
}

TEST(ZVLinxoAccountInfoTest, EqualByWhatNamesTheAccountNotByWhatDownloadsChange)
{
    const QVariantMap json = object(R"({"id":5,"connection_id":7,"account_number":"A","name":"N","type":"T"})");
    ZVLinxoAccountInfo first(json);
    ZVLinxoAccountInfo second(json);
    // Downloads change the balance and the last date, so the same account must stay equal to its
    // earlier record after both.
    second.setBalance(3.0);
    second.setLastDate(QDate(2021, 1, 1).startOfDay());
    EXPECT_TRUE(first == second);
    second.setNumber(QStringLiteral("B"));
    EXPECT_FALSE(first == second);
}

// Gives the caller sole ownership of the decoded record, or null when the root is not an account
// info. Other objects made while decoding are destroyed together with the local list.
std::unique_ptr<ZVLinxoAccountInfo> decoded(const QByteArray& data)
{
    // A local static is initialised once, so the class is registered a single time however many
    // archives are decoded.
    static const bool registered = [] {
        QBKeyedUnarchiver::registerClass(ZVLinxoAccountInfo::staticClass());
        return true;
    }();
    Q_UNUSED(registered);
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(data, {&ZVLinxoAccountInfo::staticClass()}, &owned);
    auto* info = dynamic_cast<ZVLinxoAccountInfo*>(qbUnwrap<QBRuntimeObject>(root));
    if (!info)
        return nullptr;
    // The list owns the root too. Its entry has to let go of the record, or the list's destructor
    // would delete what the returned pointer still owns.
    for (auto& object : owned) {
        if (object.get() == info)
            object.release();
    }
    return std::unique_ptr<ZVLinxoAccountInfo>(info);
}

// The first generation archived a transaction count instead of a date.
class ZVFirstGenerationAccountInfo : public ZVLinxoAccountInfo {
public:
    using ZVLinxoAccountInfo::ZVLinxoAccountInfo;
    // Writes the full current form first and then adds the old key. The class decodes as a plain
    // ZVLinxoAccountInfo, the one class that decoded() allows.
    void encodeWithCoder(QBKeyedArchiver& coder) const override
    {
        ZVLinxoAccountInfo::encodeWithCoder(coder);
        coder.encodeInt(12, QStringLiteral("lastTransactionsCount"));
    }
};

TEST(ZVLinxoAccountInfoTest, ArchiveKeepsAllButTheBalanceAndReadsTheFirstGeneration)
{
    ZVLinxoAccountInfo info(object(R"({"id":5,"connection_id":7,"account_number":"A","name":"N","type":"T",
        "balance":4,"lastDate":"2020-05-01"})"));
    const auto copy = decoded(QBKeyedArchiver::archivedData(qbWrap(&info)));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(*copy == info);
    EXPECT_EQ(copy->lastDate(), info.lastDate());
    EXPECT_FALSE(copy->balance().isValid());

    // This archive also holds the date 2020-05-01, since the inherited encoder writes it. The old
    // count takes precedence, and the record gets the fixed date 2013-09-01.
    ZVFirstGenerationAccountInfo old(info.dictionaryRepresentation());
    const auto upgraded = decoded(QBKeyedArchiver::archivedData(qbWrap(&old)));
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(upgraded->lastDate(), QDate(2013, 9, 1).startOfDay());
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A PNG whose header announces a huge image and whose data is missing.
QByteArray hugePNGHeader()
{
    // The checksum of a PNG chunk covers its type and its data, so the type starts this buffer,
    // while the length is put in front at the end.
    QByteArray chunk = "IHDR";
    // PNG stores its numbers in big-endian order. A square with this side has 400 million pixels,
    // or about 1.6 GB at four bytes each.
    const quint32 side = qToBigEndian<quint32>(20000);
    chunk.append(reinterpret_cast<const char*>(&side), 4).append(reinterpret_cast<const char*>(&side), 4);
    chunk.append("\x08\x06\x00\x00\x00", 5);
    // The length counts the data alone: 4 + 4 + 5 = 13 bytes, without the four letters of the
    // type.
    const quint32 length = qToBigEndian<quint32>(13);
    const quint32 crc = qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), chunk.size())));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(reinterpret_cast<const char*>(&length), 4) + chunk
           + QByteArray(reinterpret_cast<const char*>(&crc), 4) + QByteArray(100, '\0');
}

TEST(ZVLinxoRecordTest, LogoBytesBecomeAnImageOf32PointsAtScale3)
{
    const QImage wide = ZVLinxoRecord::logoFromData(png(200, 100));
    // 32 points at scale 3 are 96 pixels for the longer side, so 200 x 100 shrinks to 96 x 48 with
    // its proportions kept. The 30 x 30 image below already fits and is not enlarged.
    EXPECT_EQ(wide.size(), QSize(96, 48));
    EXPECT_EQ(wide.devicePixelRatio(), 3.0);
    EXPECT_EQ(ZVLinxoRecord::logoFromData(png(30, 30)).size(), QSize(30, 30));
    EXPECT_TRUE(ZVLinxoRecord::logoFromData("<html>logo</html>").isNull());
    // The first 60 bytes keep the PNG signature but not the whole image; a partial picture must
    // not come out of them.
    EXPECT_TRUE(ZVLinxoRecord::logoFromData(png(200, 100).left(60)).isNull());
    EXPECT_TRUE(ZVLinxoRecord::logoFromData(hugePNGHeader()).isNull());
    EXPECT_TRUE(ZVLinxoRecord::logoFromData(QByteArray(3 * 1024 * 1024, 'a')).isNull());
}

TEST(ZVLinxoRecordTest, LogoDownloadsOnceAndIsObservable)
{
    ZVTestHTTPServer server;
    Response slow = ZVTestHTTPServer::Response::text(200, png(64, 64), "image/png");
    // The delay keeps the first download running while the icon is read a second time, which must
    // join it and not start another.
    slow.delayMs = 100;
    server.route("/logo.png", [slow](const ZVTestHTTPServer::Request&) { return slow; });
    ZVLinxoProvider provider(QVariantMap{{"logo", server.url("/logo.png").toString()}});
    int changes = 0;
    QBObservation observation =
        provider.observe(QStringLiteral("icon"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++changes; });
    provider.icon();
    provider.icon();
    ASSERT_TRUE(provider.iconConnection());
    ASSERT_TRUE(ZVWaitFor([&] { return provider.iconConnection() == nullptr; }));
    EXPECT_EQ(server.requestCount("/logo.png"), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(provider.icon().size(), QSize(64, 64));

    // A logo that fails or is refused is not fetched again at every read.
    server.route("/gone.png", [](const ZVTestHTTPServer::Request&) { return ZVTestHTTPServer::Response::text(404, "gone"); });
    server.route("/page.png", [](const ZVTestHTTPServer::Request&) { return ZVTestHTTPServer::Response::text(200, "<html>", "text/html"); });
    for (const char* path : {"/gone.png", "/page.png"}) {
        ZVLinxoProvider failing(QVariantMap{{"logo", server.url(QString::fromLatin1(path)).toString()}});
        failing.icon();
        ASSERT_TRUE(ZVWaitFor([&] { return failing.iconConnection() == nullptr; })) << path;
        EXPECT_EQ(failing.icon(), ZVLinxoRecord::defaultIcon()) << path;
        // Read again after the failure: no connection may start, and the request count stays at
        // one.
        failing.icon();
        EXPECT_EQ(failing.iconConnection(), nullptr) << path;
        EXPECT_EQ(server.requestCount(path), 1) << path;
    }
}

TEST(ZVLinxoRecordTest, ReleasedRecordCancelsItsDownloadAndPlainAddressesAreIgnored)
{
    ZVTestHTTPServer server;
    Response slow = ZVTestHTTPServer::Response::text(200, png(64, 64), "image/png");
    // Long enough for the record to be destroyed at the end of the block while its reply is still
    // pending.
    slow.delayMs = 200;
    server.route("/logo.png", [slow](const ZVTestHTTPServer::Request&) { return slow; });
    {
        ZVLinxoConnection connection(QVariantMap{{"logo_url", server.url("/logo.png").toString()}});
        connection.icon();
        ASSERT_TRUE(connection.iconConnection());
    }
    // Checked straight after the block and without waiting, so the destructor itself has to end
    // the connection.
    EXPECT_EQ(QBURLConnection::numberOfRunningConnections(), 0);
    // The condition never holds, so this runs the event loop for the full 400 ms. That is twice
    // the server's delay, enough for a late reply to reach a record that no longer exists.
    ZVWaitFor([] { return false; }, 400);

    ZVLinxoConnection plain(QVariantMap{{"logo_url", "http://127.0.0.1:1/logo.png"}});
    plain.icon();
    EXPECT_EQ(plain.iconConnection(), nullptr);
}

} // namespace
