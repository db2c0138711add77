/*
 * Tests the framed message protocol of QBDataConnection from both sides. Some tests join two real
 * connections through LoopbackServer; others put a raw socket at one end, to look at the exact
 * bytes sent or to feed in frames that a real connection would not produce. The broken frames run
 * as a parameterized suite that expects a closed connection, no message and an empty working
 * folder. Files are accepted from paired connections, so the tests that need them ask for a paired
 * server.
 */
#include "PeerTestSupport.h"

#include "foundation/QBDataExtensions.h"
#include "platform/QBKeyedArchiver.h"

#include <QFile>
#include <QTcpServer>

namespace {

class QBDataConnectionTest : public ::testing::Test {
protected:
    // Runs after the locals of the test are destroyed but while the fixture's folders still exist,
    // so late work of closing connections still finds its TMPDIR.
    void TearDown() override { settleNetwork(); }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(files_.path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // An outgoing data connection to the loopback server, once open.
    std::shared_ptr<QBDataConnection> connectTo(LoopbackServer& loopback, PeerRecorder& recorder)
    {
        auto connection = std::make_shared<QBDataConnection>();
        connection->initWithRemoteHostName(QStringLiteral("127.0.0.1"), quint16(loopback.server.port()), &recorder);
        // The recorder must be a fresh one, as the wait is for exactly one opening.
        EXPECT_TRUE(waitForNetwork([&] { return recorder.opened == 1; }));
        return connection;
    }

    // Declared before files_, because QTemporaryDir picks its place from TMPDIR: files_ is then
    // created inside this folder. That also keeps the "../a.zip" of the first test within a folder
    // that is removed at the end.
    ScopedTemporaryFolder temporary_;
    QTemporaryDir files_;
};

// Reads everything a raw peer receives until the connection closes or n bytes came.
QByteArray readRaw(QTcpSocket& socket, qsizetype atLeast)
{
    // May return more than was asked, since each read takes whatever is there, and less when the
    // wait times out. Callers therefore check the size before they use the bytes.
    QByteArray bytes;
    if (atLeast <= 0)
        return bytes;
    waitForNetwork([&] {
        // The short blocking read fetches data for this socket, and waitForNetwork repeats it
        // until enough has come.
        socket.waitForReadyRead(20);
        bytes += socket.readAll();
        return bytes.size() >= atLeast;
    });
    return bytes;
}

} // namespace

TEST_F(QBDataConnectionTest, MessageWithFilesTravelsInNameOrderAndLandsInsideTheWorkingFolder)
{
    LoopbackServer loopback({}, true);
    PeerRecorder client;
    auto connection = connectTo(loopback, client);
    // The map sorts by key, so the order on the wire is alpha, empty, zeta whatever the order
    // here. One source path goes through "..", and one file has no bytes at all and must still be
    // delivered.
    const QMap<QString, QString> files{{QStringLiteral("zeta"), writeFile(QStringLiteral("z.bin"), "last")},
                                       {QStringLiteral("alpha"), writeFile(QStringLiteral("../a.zip"), "first")},
                                       {QStringLiteral("empty"), writeFile(QStringLiteral("e"), "")}};
    bool sent = false;
    connection->sendMessage({{QStringLiteral("action"), QStringLiteral("send")}}, files, [&](bool ok) { sent = ok; });

    // Delivery at the server and the sender's handler are separate events that may come in either
    // order, so the wait covers both.
    ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.messages.size() == 1 && sent; }));
    EXPECT_EQ(loopback.recorder.messages[0].value(QStringLiteral("action")).toString(), QStringLiteral("send"));
    const QMap<QString, QByteArray> expected{{QStringLiteral("alpha"), "first"},
                                             {QStringLiteral("empty"), ""},
                                             {QStringLiteral("zeta"), "last"}};
    EXPECT_EQ(loopback.recorder.contents[0], expected);
    for (const QString& path : loopback.recorder.files[0]) {
        // The received paths have to lie in the receiver's own working folder, with nothing of the
        // sender's ".." left in them.
        EXPECT_TRUE(path.startsWith(temporary_.path() + QStringLiteral("/QBDataConnection"))) << path.toStdString();
        EXPECT_FALSE(path.contains(QStringLiteral(".."))) << path.toStdString();
    }
    // Delivered files exist only during the call.
    EXPECT_TRUE(waitForNetwork([&] { return temporary_.entries(QStringLiteral("QBDataConnection")).isEmpty(); }));
    // The client set no authorization ID, so the accepted side reads an empty one.
    EXPECT_EQ(loopback.accepted()->authorizationID(), QString());
    EXPECT_FALSE(client.progress.empty());
    EXPECT_FLOAT_EQ(client.progress.back(), 1.0f);
}

TEST_F(QBDataConnectionTest, FrameIsLaidOutByteForByte)
{
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    PeerRecorder client;
    auto connection = std::make_shared<QBDataConnection>();
    connection->initWithRemoteHostName(QStringLiteral("127.0.0.1"), raw.serverPort(), &client);
    ASSERT_TRUE(raw.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> peer(raw.nextPendingConnection());

    const QMap<QString, QString> files{{QStringLiteral("b"), writeFile(QStringLiteral("b"), "BB")},
                                       {QStringLiteral("a"), writeFile(QStringLiteral("a"), "A")}};
    // Terminate is asked for straight after the send, without waiting, so this also shows that a
    // queued frame still goes out in full before the conversation ends.
    connection->sendMessage({{QStringLiteral("k"), QStringLiteral("v")}}, files);
    connection->terminate();
    QByteArray bytes = readRaw(*peer, 20);
    ASSERT_GE(bytes.size(), 20);
    // The 24 stands for the 20 header bytes and the 4 bytes of the terminate frame. With a total
    // of 500 and 20 bytes read so far, 504 more are needed. If the first read already took
    // everything, the count is zero and readRaw returns at once.
    bytes += readRaw(*peer, qsizetype(qFromBigEndian<quint64>(bytes.constData() + 12)) + 24 - bytes.size());

    EXPECT_EQ(bytes.left(4), QByteArray("\x83\x00\x00\x01", 4));
    const quint64 archiveLength = qFromBigEndian<quint64>(bytes.constData() + 4);
    const quint64 totalLength = qFromBigEndian<quint64>(bytes.constData() + 12);
    // The two files hold one and two bytes, "A" and "BB", so the total exceeds the archive length
    // by 3.
    EXPECT_EQ(totalLength, archiveLength + 3);
    ASSERT_EQ(quint64(bytes.size()), 20 + totalLength + 4);
    const auto envelope = QBDataConnection::decodeEnvelope(bytes.mid(20, qsizetype(archiveLength)), false);
    ASSERT_TRUE(envelope);
    const QVariantList entries = envelope->value(QStringLiteral("files")).toList();
    ASSERT_EQ(entries.size(), 2);
    // The map was written with b first; the entries must follow the names, in the same order as
    // the file bytes behind the archive.
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("a"));
    EXPECT_EQ(entries[1].toMap().value(QStringLiteral("size")).toULongLong(), 2u);
    EXPECT_EQ(envelope->value(QStringLiteral("message")).toMap().value(QStringLiteral("k")).toString(),
              QStringLiteral("v"));
    // Files in name order, then the terminate frame that was asked after the send.
    EXPECT_EQ(bytes.mid(qsizetype(20 + archiveLength)), QByteArray("ABB\x83\x00\x00\x00", 7));
}

TEST_F(QBDataConnectionTest, FrameWithoutFilesHasTotalEqualToArchiveAndAnEmptyFilesMap)
{
    LoopbackServer loopback;
    auto peer = rawSocketTo(quint16(loopback.server.port()));
    const QByteArray frame = frameBytes(envelopeWith({{QStringLiteral("action"), QStringLiteral("login")}}));
    // Bytes 4 to 11 are the archive length and 12 to 19 the total. Without files the two are the
    // same number.
    EXPECT_EQ(frame.mid(4, 8), frame.mid(12, 8));
    writeRaw(*peer, frame);
    ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.messages.size() == 1; }));
    EXPECT_TRUE(loopback.recorder.files[0].isEmpty());
    // The application and the ID are the ones envelopeWith writes, so they were taken from the
    // envelope. The server is unpaired here, and a message without files passes all the same.
    EXPECT_EQ(loopback.accepted()->application(), QStringLiteral("Zelvano"));
    EXPECT_EQ(loopback.accepted()->authorizationID(), QStringLiteral("peer"));
}

TEST_F(QBDataConnectionTest, HeaderArrivingByteByByteStillMakesOneFrame)
{
    LoopbackServer loopback;
    auto peer = rawSocketTo(quint16(loopback.server.port()));
    const QByteArray frame = frameBytes(envelopeWith({{QStringLiteral("n"), 1}}));
    // The first 20 bytes are the whole header. The pause after each lets the receiver read it
    // alone; written back to back, they could arrive as one piece and the test would prove
    // nothing.
    for (qsizetype i = 0; i < 20; ++i) {
        writeRaw(*peer, frame.mid(i, 1));
        runNetworkLoop(5);
    }
    writeRaw(*peer, frame.mid(20));
    ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.messages.size() == 1; }));
    EXPECT_EQ(loopback.recorder.closed, 0);
}

TEST_F(QBDataConnectionTest, UnknownMarkerIsSkippedAndTheConnectionStaysOpen)
{
    LoopbackServer loopback;
    auto peer = rawSocketTo(quint16(loopback.server.port()));
    // Kind 3 is followed directly by a good frame. The receiver has to skip exactly these four
    // bytes: if it waited for lengths as well, it would take them from the next frame and lose the
    // message.
    writeRaw(*peer, QByteArray("\x83\x00\x00\x03", 4) + frameBytes(envelopeWith({{QStringLiteral("n"), 2}})));
    ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.messages.size() == 1; }));
    EXPECT_EQ(loopback.recorder.messages[0].value(QStringLiteral("n")).toInt(), 2);
    EXPECT_TRUE(loopback.accepted()->isValid());
}

TEST_F(QBDataConnectionTest, TerminateFrameEndsTheConversationOnBothSides)
{
    LoopbackServer loopback;
    PeerRecorder client;
    auto connection = connectTo(loopback, client);
    // Fetched before the end, because accepted() looks in the server's current list; the pointer
    // keeps the object alive for the check below.
    auto accepted = loopback.accepted();
    connection->terminate();
    EXPECT_TRUE(connection->wasTerminated());
    ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.closed == 1 && client.closed == 1; }));
    EXPECT_TRUE(accepted->wasTerminated());
    EXPECT_TRUE(loopback.recorder.messages.empty());
    // Leaves time for a second close report, which would show up in the two counts below.
    runNetworkLoop(100);
    EXPECT_EQ(loopback.recorder.closed, 1);
    EXPECT_EQ(client.closed, 1);
}

TEST_F(QBDataConnectionTest, CompressedFrameIsAnsweredCompressed)
{
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    PeerRecorder client;
    client.onMessage = [](QBDataConnection* connection, const QVariantMap&) {
        // The reply does not ask for compression. The connection has to choose it because the
        // frame it just received was compressed.
        connection->sendMessage({{QStringLiteral("action"), QStringLiteral("reply")}});
    };
    auto connection = std::make_shared<QBDataConnection>();
    connection->initWithRemoteHostName(QStringLiteral("127.0.0.1"), raw.serverPort(), &client);
    ASSERT_TRUE(raw.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> peer(raw.nextPendingConnection());
    writeRaw(*peer, frameBytes(envelopeWith({{QStringLiteral("action"), QStringLiteral("login")}}), {}, true));

    const QByteArray bytes = readRaw(*peer, 21);
    ASSERT_GE(bytes.size(), 22);
    // Kind 2 marks a compressed block; a plain reply would carry 1 here.
    EXPECT_EQ(bytes.left(4), QByteArray("\x83\x00\x00\x02", 4));
    EXPECT_EQ(bytes.mid(20, 2), QByteArray("\x1f\x8b", 2)); // a gzip stream
    const auto envelope = QBDataConnection::decodeEnvelope(bytes.mid(20), true);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->value(QStringLiteral("message")).toMap().value(QStringLiteral("action")).toString(),
              QStringLiteral("reply"));
    EXPECT_TRUE(connection->usesCompression());
}

TEST_F(QBDataConnectionTest, SendWithoutPayloadOrOnAnInvalidConnectionNeverCallsItsHandler)
{
    LoopbackServer loopback;
    PeerRecorder client;
    auto connection = connectTo(loopback, client);
    int calls = 0;
    // An empty message counts as no payload. The connection is still valid at this point, so the
    // two reasons for not sending are tried separately.
    connection->sendMessage({}, {}, [&](bool) { ++calls; });
    connection->invalidate();
    connection->sendMessage({{QStringLiteral("a"), QStringLiteral("b")}}, {}, [&](bool) { ++calls; });
    // Nothing signals that a call did not happen, so the test waits a fixed time for one to turn
    // up.
    runNetworkLoop(200);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(loopback.recorder.messages.empty());
}

TEST_F(QBDataConnectionTest, MissingAttachmentFailsTheSend)
{
    LoopbackServer loopback;
    PeerRecorder client;
    auto connection = connectTo(loopback, client);
    // Optional, so that a handler that was not called can be told from one that was called with
    // false.
    std::optional<bool> outcome;
    connection->sendMessage({{QStringLiteral("a"), QStringLiteral("b")}},
                            {{QStringLiteral("file"), QStringLiteral("/nonexistent/file")}},
                            [&](bool ok) { outcome = ok; });
    // The failed send also closes the connection, so the test waits for the handler and for the
    // close report.
    ASSERT_TRUE(waitForNetwork([&] { return outcome.has_value() && client.closed == 1; }));
    EXPECT_FALSE(*outcome);
}

// Outside input: every broken frame ends the connection, delivers nothing and
// leaves no file behind.
struct BrokenFrame {
    // Becomes the last part of the test's name, where googletest takes letters, digits and
    // underscores.
    const char* name;
    // A function rather than finished bytes, so that a frame is built when its test runs and not
    // while the suite is being registered.
    std::function<QByteArray()> bytes;
};

class QBDataConnectionBrokenFrameTest : public QBDataConnectionTest,
                                        public ::testing::WithParamInterface<BrokenFrame> {};

TEST_P(QBDataConnectionBrokenFrameTest, EndsTheConnectionAndLeavesNothing)
{
    LoopbackServer loopback({}, true); // paired: the bounds on files are reached
    {
        auto peer = rawSocketTo(quint16(loopback.server.port()));
        writeRaw(*peer, GetParam().bytes());
        ASSERT_TRUE(waitForNetwork([&] { return loopback.server.connections().size() == 1; }));
        // Gives the receiver time to read what was written before the stream ends.
        runNetworkLoop(100);
        peer->disconnectFromHost(); // a frame cut short ends with the stream
    }
    ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.closed == 1; }));
    EXPECT_TRUE(loopback.recorder.messages.empty());
    EXPECT_TRUE(waitForNetwork([&] { return temporary_.entries(QStringLiteral("QBDataConnection")).isEmpty(); }));
}

namespace {

// Takes both lengths as they are given, so that they can contradict each other or the bytes that
// follow.
QByteArray header(char kind, quint64 archiveLength, quint64 totalLength)
{
    return QByteArray("\x83\x00\x00", 3) + kind + bigEndian64(archiveLength) + bigEndian64(totalLength);
}

QByteArray frameWithFiles(const QVariantList& entries, const QByteArray& filesBytes)
{
    return frameBytes(envelopeWith({{QStringLiteral("a"), QStringLiteral("b")}}, entries), filesBytes);
}

QByteArray blockFrame(const QByteArray& block, char kind = 1)
{
    // Both lengths fit the block, so the receiver gets as far as reading it, and the fault lies in
    // its contents.
    return header(kind, quint64(block.size()), quint64(block.size())) + block;
}

} // namespace

// The cuts fall in different parts of a frame: 2 of the 4 marker bytes, or 11 of the 20 header
// bytes, which ends one byte short of the first length. A total of 10 beside an archive of 100 is
// impossible, because the total includes the archive. The duplicate names come with matching sizes
// and bytes, so the repeated name is what gets them refused.
INSTANTIATE_TEST_SUITE_P(
    Frames, QBDataConnectionBrokenFrameTest,
    ::testing::Values(
        BrokenFrame{"CutInTheMarker", [] { return QByteArray("\x83\x00", 2); }},
        BrokenFrame{"CutInTheLengths", [] { return header(1, 10, 10).left(11); }},
        BrokenFrame{"CutInTheArchive", [] { return frameBytes(envelopeWith({{"a", "b"}})).chopped(3); }},
        BrokenFrame{"HugeArchiveLength", [] { return header(1, quint64(1) << 40, quint64(1) << 40); }},
        BrokenFrame{"TotalBelowArchive", [] { return header(1, 100, 10) + QByteArray(100, 'x'); }},
        BrokenFrame{"TotalBeyondFiles",
                    [] {
                        QByteArray frame = frameWithFiles({fileEntry("f", "f", 2)}, "xy");
                        // Raises the total by 5 and appends 5 bytes to match. An archive of 200
                        // bytes then announces 207 where its entry accounts for 202, so header and
                        // stream agree and the list of files does not.
                        frame.replace(12, 8, bigEndian64(qFromBigEndian<quint64>(frame.constData() + 12) + 5));
                        return frame + QByteArray(5, 'z');
                    }},
        BrokenFrame{"BadGzip", [] { return blockFrame("\x1f\x8b not gzip at all", 2); }},
        BrokenFrame{"NotAnArchive", [] { return blockFrame("bplist00 garbage"); }},
        BrokenFrame{"EnvelopeNotADictionary",
                    [] { return blockFrame(QBKeyedArchiver::archivedData(QVariantList{1, 2})); }},
        BrokenFrame{"EnvelopeWithData",
                    [] { return blockFrame(QBKeyedArchiver::archivedData(QVariantMap{{"message", QByteArray("x")}})); }},
        BrokenFrame{"DuplicateFileNames",
                    [] { return frameWithFiles({fileEntry("f", "a", 1), fileEntry("f", "b", 1)}, "xy"); }},
        BrokenFrame{"TooManyFiles",
                    [] {
                        QVariantList entries;
                        // Each of the 17 entries has its one byte below, so the sizes add up and
                        // the number of files is the reason for refusal.
                        for (int i = 0; i < 17; ++i)
                            entries.append(fileEntry(QString::number(i), "f", 1));
                        return frameWithFiles(entries, QByteArray(17, 'x'));
                    }},
        BrokenFrame{"PeerClosesInTheMiddleOfAFile",
                    [] { return frameWithFiles({fileEntry("f", "../../escape", 1000)}, QByteArray(400, 'x')); }}),
    [](const ::testing::TestParamInfo<BrokenFrame>& info) { return std::string(info.param.name); });

// A peer that has not paired sends no files: such a frame ends the connection while
// the peer is still there, before a folder or a byte of it reaches the disk.
TEST_F(QBDataConnectionTest, UnpairedPeerIsRefusedFilesBeforeAnyByteIsWritten)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The entry announces 300 MB, but frameBytes counts the file bytes it is given, which are
    // none. The total is therefore still that of the archive alone.
    const QByteArray announced = frameWithFiles({fileEntry("f", "big.zip", quint64(300) << 20)}, {});
    QByteArray huge = announced;
    // Offset 4 holds the archive length. Adding the 300 MB to it gives the total that fits the
    // entry, so the frame is consistent and is refused for carrying a file, not for its numbers.
    huge.replace(12, 8, bigEndian64(qFromBigEndian<quint64>(announced.constData() + 4) + (quint64(300) << 20)));
    const Case cases[] = {
        {"300 MB announced, 64 KB sent", huge + QByteArray(65536, 'x')},
        {"empty files only", frameWithFiles({fileEntry("a", "a", 0), fileEntry("b", "b", 0)}, {})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new server for each case, unpaired by default, so the close count starts from zero.
        LoopbackServer loopback;
        auto peer = rawSocketTo(quint16(loopback.server.port()));
        writeRaw(*peer, test.bytes);
        // The raw socket stays connected during this wait, so the close has to come from the
        // server.
        ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.closed == 1; }, 5000));
        EXPECT_TRUE(loopback.recorder.messages.empty());
        EXPECT_TRUE(temporary_.entries(QStringLiteral("QBDataConnection")).isEmpty());
    }
}
