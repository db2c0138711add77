/*
 * Gives the peer tests both ends of a connection. LoopbackServer runs a real server whose accepted
 * connections report to its PeerRecorder, while rawSocketTo and writeRaw play a bare peer that can
 * send arbitrary bytes. Those bytes are built by envelopeWith and fileEntry, and frameBytes packs
 * them into a wire frame. ScopedTemporaryFolder redirects TMPDIR so that a test can list what the
 * receiving code leaves on disk.
 */
#pragma once

#include "sync/peer/QBDataConnection.h"
#include "sync/peer/QBTCPServer.h"
#include "sync/tests/QBNetworkTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Records what connections report on the main thread.
struct PeerRecorder : QBTCPConnectionDelegate, QBDataConnectionDelegate {
    int opened = 0;
    int closed = 0;
    std::vector<QVariantMap> messages;
    std::vector<QMap<QString, QString>> files;       // paths during delivery
    std::vector<QMap<QString, QByteArray>> contents; // their bytes
    std::vector<float> progress;
    std::function<void(QBDataConnection*, const QVariantMap&)> onMessage;

    void connectionDidOpen(QBTCPConnection*) override { ++opened; }
    void connectionDidClose(QBTCPConnection*) override { ++closed; }
    void connectionDidReachProgress(QBTCPConnection*, float value) override { progress.push_back(value); }
    void connectionDidReceiveMessage(QBDataConnection* connection, const QVariantMap& message,
                                     const QMap<QString, QString>& received) override
    {
        messages.push_back(message);
        files.push_back(received);
        // The files are read during the call because they are gone once it is over; tests compare
        // these bytes later.
        QMap<QString, QByteArray> bytes;
        for (auto it = received.cbegin(); it != received.cend(); ++it) {
            QFile file(it.value());
            file.open(QIODevice::ReadOnly);
            bytes.insert(it.key(), file.readAll());
        }
        contents.push_back(bytes);
        // Runs last, so a handler that replies or looks into the recorder finds this message
        // already stored.
        if (onMessage)
            onMessage(connection, message);
    }
};

// Temporary files of the code under test go to a folder of the test's own.
class ScopedTemporaryFolder {
public:
    // folder_ is made before the variable changes, so it sits in the usual temporary place.
    // Whatever should land inside it must be created after this object.
    ScopedTemporaryFolder() : previous_(qgetenv("TMPDIR")) { qputenv("TMPDIR", folder_.path().toUtf8()); }
    ~ScopedTemporaryFolder() { qputenv("TMPDIR", previous_); }
    QString path() const { return folder_.path(); }
    QStringList entries(const QString& prefix) const
    {
        return QDir(folder_.path()).entryList({prefix + QStringLiteral("*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

inline QByteArray bigEndian64(quint64 value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A message frame as the format lays it out.
inline QByteArray frameBytes(const QVariantMap& envelope, const QByteArray& filesBytes = {}, bool compress = false)
{
    const QByteArray block = QBDataConnection::encodeEnvelope(envelope, compress);
    // Marker and kind take four bytes, the block length starts at offset 4, the total at offset 12
    // and the block at offset 20. The total counts block and files: a block of 100 bytes with 3
    // file bytes gives 100 and 103. The marker is given its length because it contains zero bytes.
    return QByteArray("\x83\x00\x00", 3) + char(compress ? 2 : 1) + bigEndian64(quint64(block.size()))
        + bigEndian64(quint64(block.size() + filesBytes.size())) + block + filesBytes;
}

inline QVariantMap envelopeWith(const QVariantMap& message, const QVariantList& files = {})
{
    return {{QStringLiteral("authorizationID"), QStringLiteral("peer")},
            {QStringLiteral("application"), QStringLiteral("Zelvano")},
            {QStringLiteral("version"), QStringLiteral("1.0")},
            {QStringLiteral("message"), message},
            {QStringLiteral("files"), files}};
}

inline QVariantMap fileEntry(const QString& name, const QString& file, quint64 size)
{
    // The size is merely announced here, so a test can make it disagree with the bytes it sends.
    return {{QStringLiteral("name"), name}, {QStringLiteral("file"), file}, {QStringLiteral("size"), size}};
}

// A plain server on loopback whose accepted data connections report to recorder;
// paired ones take files from the start.
struct LoopbackServer {
    // Declared before the server, so it is destroyed after it and remains a live delegate until
    // then.
    PeerRecorder recorder;
    QBTCPServer server{0};
    explicit LoopbackServer(QBTCPConnectionOptions options = {}, bool paired = false)
    {
        if (paired)
            server.setConnectionClass([] {
                auto connection = std::make_shared<QBDataConnection>();
                connection->setPaired(true);
                return std::shared_ptr<QBTCPConnection>(connection);
            });
        else
            server.setConnectionClass(QBTCPConnection::classOf<QBDataConnection>());
        server.setConnectionOptions(options);
        server.setDelegate(&recorder);
        EXPECT_TRUE(server.start());
    }
    std::shared_ptr<QBDataConnection> accepted(int index = 0)
    {
        // Accepting happens some time after the peer has connected, hence the wait. If it times
        // out, the result is nullptr.
        waitForNetwork([&] { return int(server.connections().size()) > index; });
        const auto listed = server.connections();
        // Both branches of the constructor install QBDataConnection, which is what makes the
        // static cast valid.
        return int(listed.size()) > index ? std::static_pointer_cast<QBDataConnection>(listed[size_t(index)]) : nullptr;
    }
};

// A raw socket on the main thread that writes bytes as given, from the loopback
// address given (any of 127.0.0.0/8 stands for another machine).
inline std::unique_ptr<QTcpSocket> rawSocketTo(quint16 port, const QHostAddress& from = {})
{
    auto socket = std::make_unique<QTcpSocket>();
    // The source address has to be bound before connecting. A default-constructed address is null
    // and leaves the choice to the system.
    if (!from.isNull())
        EXPECT_TRUE(socket->bind(from));
    socket->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket->waitForConnected(5000));
    return socket;
}

inline void writeRaw(QTcpSocket& socket, const QByteArray& bytes)
{
    socket.write(bytes);
    while (socket.bytesToWrite() > 0)
        socket.waitForBytesWritten(1000);
}
