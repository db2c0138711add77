/*
 * Exercises single connections and the accepting server over real loopback sockets, in plain TCP
 * and in mutual TLS. A connection works on a thread of its own and reports its opening, messages
 * and closing to a PeerRecorder, so the tests poll the recorder with waitForNetwork instead of
 * reading results at once. Where something must not happen, the loop runs for a fixed time before
 * the check. Recorders are passed by plain pointer and have to outlive the connections that use
 * them.
 */
#include "PeerTestSupport.h"

#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <netinet/in.h>

#include <thread>

namespace {

// Exposes the blocking helpers, run on the connection's own thread.
class ProbeConnection : public QBTCPConnection {
public:
    // -1 until a probe has finished, then 1 for success or 0 for failure. It is atomic because the
    // connection's thread writes it while the test reads it. A test sets it back to -1 before the
    // next probe, or the old result would satisfy the next wait.
    std::atomic<int> outcome{-1};
    void probeReadIntoFile(const QString& path, quint64 length)
    {
        // Path and length are captured by value, as the caller may have returned before the work
        // runs. The object itself is captured as a bare pointer, so the test must keep its
        // connection alive until the outcome is set.
        performOnThread([=, this] { outcome = readIntoFile(path, length) ? 1 : 0; });
    }
    void probeWriteFile(const QString& path, quint64 length)
    {
        performOnThread([=, this] { outcome = writeFile(path, length) ? 1 : 0; });
    }
};

class QBTCPConnectionTest : public ::testing::Test {
protected:
    void TearDown() override { settleNetwork(); }
    std::shared_ptr<ProbeConnection> openProbe(LoopbackServer& loopback, PeerRecorder& recorder)
    {
        auto connection = std::make_shared<ProbeConnection>();
        connection->initWithRemoteHostName(QStringLiteral("127.0.0.1"), quint16(loopback.server.port()), &recorder);
        // The recorder must be fresh, since the wait looks for exactly one opening. The check is
        // EXPECT because gtest's fatal assertions cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitForNetwork([&] { return recorder.opened == 1; }));
        return connection;
    }
    QTemporaryDir folder_;
};

} // namespace

TEST_F(QBTCPConnectionTest, ConnectionToNobodyClosesOnceWithoutOpening)
{
    // Listening and closing again yields a port number that was free a moment ago, so nobody
    // answers the call to it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    PeerRecorder recorder;
    auto connection = std::make_shared<QBTCPConnection>();
    connection->initWithRemoteHostName(QStringLiteral("127.0.0.1"), port, &recorder);
    ASSERT_TRUE(waitForNetwork([&] { return recorder.closed == 1; }));
    EXPECT_EQ(recorder.opened, 0);
    EXPECT_TRUE(connection->hasFailed());
}

TEST_F(QBTCPConnectionTest, InvalidateFromTwoThreadsClosesOnce)
{
    LoopbackServer loopback;
    PeerRecorder recorder;
    auto connection = openProbe(loopback, recorder);
    std::thread other([&] { connection->invalidate(); });
    connection->invalidate();
    other.join();
    // Once more after both threads are done, so that a call on an already closed connection is
    // covered as well as the race.
    connection->invalidate();
    ASSERT_TRUE(waitForNetwork([&] { return recorder.closed == 1 && loopback.recorder.closed == 1; }));
    // The wait above ends at the first closing; a second report would only come in afterwards.
    runNetworkLoop(100);
    EXPECT_EQ(recorder.closed, 1);
    EXPECT_EQ(recorder.opened, 1);
    EXPECT_EQ(loopback.recorder.opened, 1);
}

TEST_F(QBTCPConnectionTest, AccessorsGiveNotFoundValuesWithoutASocket)
{
    QBTCPConnection connection;
    EXPECT_EQ(connection.localAddress(), QString());
    EXPECT_EQ(connection.remoteAddress(), QString());
    EXPECT_EQ(connection.localPort(), QBTCPConnection::NotFound);
    EXPECT_EQ(connection.remotePort(), QBTCPConnection::NotFound);
    EXPECT_EQ(connection.server(), nullptr);
}

TEST_F(QBTCPConnectionTest, OpenConnectionKnowsBothEnds)
{
    LoopbackServer loopback;
    PeerRecorder recorder;
    auto connection = openProbe(loopback, recorder);
    EXPECT_EQ(connection->remoteAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(connection->remotePort(), qint64(loopback.server.port()));
    auto accepted = loopback.accepted();
    ASSERT_TRUE(accepted);
    // The two ends see the same pair of ports crosswise: the client's local port is the accepted
    // side's remote port.
    EXPECT_TRUE(waitForNetwork([&] { return accepted->remotePort() == connection->localPort(); }));
    EXPECT_EQ(accepted->server(), &loopback.server);
}

TEST_F(QBTCPConnectionTest, FileHelpersCoverEmptyUnwritableAndShrunkFiles)
{
    LoopbackServer loopback;
    PeerRecorder recorder;
    auto connection = openProbe(loopback, recorder);
    const QString empty = folder_.filePath(QStringLiteral("empty"));
    // With a length of 0 there is nothing to wait for from the peer, yet the file must still be
    // created.
    connection->probeReadIntoFile(empty, 0);
    ASSERT_TRUE(waitForNetwork([&] { return connection->outcome == 1; }));
    EXPECT_TRUE(QFile::exists(empty));
    connection->outcome = -1;
    connection->probeWriteFile(empty, 0);
    ASSERT_TRUE(waitForNetwork([&] { return connection->outcome == 1; }));

    // Announced 10 bytes, holds 3: the send fails rather than sending a short file.
    const QString shrunk = folder_.filePath(QStringLiteral("shrunk"));
    QFile file(shrunk);
    file.open(QIODevice::WriteOnly);
    file.write("abc");
    file.close();
    connection->outcome = -1;
    connection->probeWriteFile(shrunk, 10);
    // The receiver counts on the announced 10 bytes and would take whatever follows as the rest of
    // the file, so a failed send also has to close the connection.
    ASSERT_TRUE(waitForNetwork([&] { return connection->outcome == 0 && recorder.closed == 1; }));
}

TEST_F(QBTCPConnectionTest, ReadIntoAnUnwritablePathEndsTheConnection)
{
    LoopbackServer loopback;
    PeerRecorder recorder;
    auto connection = openProbe(loopback, recorder);
    connection->probeReadIntoFile(QStringLiteral("/nonexistent/folder/file"), 4);
    // Bytes that cannot be stored would otherwise stay in the stream and be read as the next
    // frame, so this failure closes the connection too.
    ASSERT_TRUE(waitForNetwork([&] { return connection->outcome == 0 && recorder.closed == 1; }));
}

TEST_F(QBTCPConnectionTest, StopEndsAcceptedConnectionsExceptDetachedOnes)
{
    LoopbackServer loopback;
    PeerRecorder first, second;
    auto kept = openProbe(loopback, first);
    auto ended = openProbe(loopback, second);
    ASSERT_TRUE(waitForNetwork([&] { return loopback.server.connections().size() == 2; }));
    // Either of the two will do, as the test does not depend on which client it belongs to.
    auto detached = loopback.server.connections()[0];
    auto other = loopback.server.connections()[1];
    detached->detachFromServer();
    EXPECT_EQ(detached->server(), nullptr);
    loopback.server.stop();
    // Checked straight after stop, before the loop runs again: the end of the accepted connections
    // does not wait for an event.
    EXPECT_FALSE(other->isValid());
    EXPECT_TRUE(detached->isValid());
    // Gives a delayed shutdown the time to reach the detached connection, which must survive it.
    runNetworkLoop(100);
    EXPECT_TRUE(detached->isValid());
    EXPECT_TRUE(loopback.server.connections().empty());
}

TEST_F(QBTCPConnectionTest, ServerBindsIPv4AndIPv6OnOnePortAndAcceptsAtMostFour)
{
    LoopbackServer loopback;
    ASSERT_TRUE(loopback.server.isRunning());
    ASSERT_NE(loopback.server.port(), 0u);
    EXPECT_TRUE(loopback.server.start()); // a second start changes nothing
    // Held by pointer so that the recorders keep their addresses when the vector grows, as the
    // connections point to them.
    std::vector<std::unique_ptr<PeerRecorder>> recorders;
    std::vector<std::shared_ptr<QBTCPConnection>> connections;
    for (const char* host : {"127.0.0.1", "::1", "127.0.0.1", "::1", "127.0.0.1"}) {
        recorders.push_back(std::make_unique<PeerRecorder>());
        auto connection = std::make_shared<QBTCPConnection>();
        connection->initWithRemoteHostName(QString::fromLatin1(host), quint16(loopback.server.port()),
                                           recorders.back().get());
        connections.push_back(connection);
        // Either result will do here: the system may complete the fifth TCP connection before the
        // server gets to close it.
        waitForNetwork([&] { return recorders.back()->opened == 1 || recorders.back()->closed == 1; });
        // The expected sizes are 1, 2, 3, 4 and again 4. Waiting after each call keeps the order
        // of arrival, so that the fifth is the one turned away.
        waitForNetwork([&] { return loopback.server.connections().size() == std::min<size_t>(connections.size(), 4); },
                       1000);
    }
    EXPECT_EQ(loopback.server.connections().size(), 4u);
    EXPECT_TRUE(waitForNetwork([&] { return recorders.back()->closed == 1; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(connections[size_t(i)]->isValid()) << i;
}

TEST(QBTCPServerNameTest, ServiceNamesJoinNameAndHostAndAreCutAt50)
{
    struct Case {
        QString name, host, expected;
    };
    const QString fifty(50, QLatin1Char('x'));
    // Fifty letters and " (desk)" make 57 characters, which are cut to 50 and followed by an
    // ellipsis. Forty-four letters and " (h)" make 48 and stay whole. Without a name, the host
    // stands alone and without brackets.
    const Case cases[] = {
        {QStringLiteral("Budget"), QStringLiteral("desk"), QStringLiteral("Budget (desk)")},
        {QString(), QStringLiteral("desk"), QStringLiteral("desk")},
        {fifty, QStringLiteral("desk"), fifty + QChar(0x2026)},
        {QString(44, QLatin1Char('y')), QStringLiteral("h"), QString(44, QLatin1Char('y')) + QStringLiteral(" (h)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QBTCPServer::serviceName(c.name, c.host), c.expected) << c.name.toStdString();
}

TEST_F(QBTCPConnectionTest, MutualTLSGivesEachSideThePeersFingerprint)
{
    auto serverIdentity = QBPeerIdentity::create(QStringLiteral("server"));
    auto clientIdentity = QBPeerIdentity::create(QStringLiteral("client"));
    ASSERT_TRUE(serverIdentity && clientIdentity);
    EXPECT_NE(serverIdentity->fingerprint(), clientIdentity->fingerprint());
    EXPECT_EQ(serverIdentity->fingerprint().size(), 64);
    QBTCPConnectionOptions serverOptions;
    serverOptions.identity = serverIdentity;
    LoopbackServer loopback(serverOptions);

    PeerRecorder recorder;
    QBTCPConnectionOptions clientOptions;
    clientOptions.identity = clientIdentity;
    auto connection = std::make_shared<QBDataConnection>();
    connection->initWithRemoteHostName(QStringLiteral("127.0.0.1"), quint16(loopback.server.port()), &recorder,
                                       clientOptions);
    ASSERT_TRUE(waitForNetwork([&] { return recorder.opened == 1; }));
    EXPECT_EQ(connection->peerFingerprint(), serverIdentity->fingerprint());
    auto accepted = loopback.accepted();
    // The client may finish its part of the handshake first, so the accepted side is asked for the
    // fingerprint only once it has opened too.
    ASSERT_TRUE(waitForNetwork([&] { return accepted->isOpened(); }));
    EXPECT_EQ(accepted->peerFingerprint(), clientIdentity->fingerprint());
    connection->sendMessage({{QStringLiteral("over"), QStringLiteral("tls")}});
    ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.messages.size() == 1; }));

    // Without a certificate of its own, or in plain TCP, a client never gets through.
    for (bool plain : {false, true}) {
        PeerRecorder refused;
        auto anonymous = std::make_shared<QBDataConnection>();
        QBTCPConnectionOptions options;
        if (!plain)
            options.identity = std::make_shared<QBPeerIdentity>(); // no certificate
        anonymous->initWithRemoteHostName(QStringLiteral("127.0.0.1"), quint16(loopback.server.port()), &refused,
                                          options);
        // Sent without waiting for the connection to open, so the text would turn up in the
        // server's count if either client got through.
        anonymous->sendMessage({{QStringLiteral("sneak"), QStringLiteral("in")}});
        // Only the client without a certificate has to see its connection closed here. A plain TCP
        // client knows nothing of the handshake the server is waiting for, so the test ends that
        // one itself.
        ASSERT_TRUE(waitForNetwork([&] { return refused.closed == 1 || plain; }));
        runNetworkLoop(300);
        anonymous->invalidate();
    }
    runNetworkLoop(300);
    // Still only the message sent over mutual TLS.
    EXPECT_EQ(loopback.recorder.messages.size(), 1u);
}

TEST_F(QBTCPConnectionTest, RemoteAddressInItsRawFormReachesTheServer)
{
    LoopbackServer loopback;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The structure holds port and address in network byte order, hence the conversions. Its bytes
    // are then passed on as they lie in memory, with the size of the IPv4 form.
    address.sin_port = htons(quint16(loopback.server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    PeerRecorder recorder;
    auto connection = std::make_shared<QBTCPConnection>();
    connection->initWithRemoteAddress(QByteArray(reinterpret_cast<const char*>(&address), sizeof address), &recorder);
    ASSERT_TRUE(waitForNetwork([&] { return recorder.opened == 1; }));
    EXPECT_EQ(connection->remoteAddress(), QStringLiteral("127.0.0.1"));
}

// Sockets that never start TLS hold the server's places only briefly, and one address
// holds at most one of them: a peer that comes next gets through.
TEST_F(QBTCPConnectionTest, SilentSocketsLeaveAfterAShortHandshakeOnePerAddress)
{
    QBTCPConnectionOptions serverOptions;
    serverOptions.identity = QBPeerIdentity::create(QStringLiteral("server"));
    serverOptions.acceptedHandshakeTimeoutMs = 1500;
    LoopbackServer loopback(serverOptions);
    const quint16 port = quint16(loopback.server.port());

    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        silent.push_back(rawSocketTo(port, QHostAddress(QString::fromLatin1(from))));
    ASSERT_TRUE(waitForNetwork([&] { return loopback.server.connections().size() == 3; }, 1000));
    // A second socket from an address whose first one still waits is closed at once.
    auto second = rawSocketTo(port, QHostAddress(QStringLiteral("127.0.0.2")));
    // The limit of 500 ms lies well below the handshake time-out of 1500 ms, so a socket closed
    // within it was closed for its address and not for its silence.
    ASSERT_TRUE(waitForNetwork([&] {
        second->waitForReadyRead(10);
        return second->state() != QAbstractSocket::ConnectedState;
    }, 500));
    // The refused socket took no place, and the first one from that address kept its own.
    EXPECT_EQ(loopback.server.connections().size(), 3u);
    // The three still open and silent, they leave at their handshake's time-out.
    ASSERT_TRUE(waitForNetwork([&] { return loopback.server.connections().empty(); }, 5000));

    PeerRecorder recorder;
    QBTCPConnectionOptions clientOptions;
    clientOptions.identity = QBPeerIdentity::create(QStringLiteral("client"));
    auto connection = std::make_shared<QBDataConnection>();
    connection->initWithRemoteHostName(QStringLiteral("127.0.0.1"), port, &recorder, clientOptions);
    // With the silent sockets gone, a real client completes its handshake on the same server.
    EXPECT_TRUE(waitForNetwork([&] { return recorder.opened == 1; }));
}
