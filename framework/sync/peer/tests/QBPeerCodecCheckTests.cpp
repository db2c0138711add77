/*
 * Runs a Python script as the client of an in-process server, so that frames written by one
 * implementation are read by the other, in both directions. The script's exit code carries its
 * verdict on the replies, and the recorder's count shows what the server received.
 */
#include "PeerTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

// The frame format read and written by an independent codec (Python's plistlib and gzip).
TEST(QBPeerCodecCheckTest, PythonCodecExchangesPlainAndCompressedFrames)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir folder;
    LoopbackServer loopback({}, true); // its frames carry files
    loopback.recorder.onMessage = [&](QBDataConnection* connection, const QVariantMap& message) {
        const QString copy = folder.filePath(QStringLiteral("echo.bin"));
        // QFile::copy does not overwrite, so the copy made for the previous message must go first,
        // or the second reply would carry the first file again.
        QFile::remove(copy);
        QFile::copy(loopback.recorder.files.back().value(QStringLiteral("file")), copy);
        connection->sendMessage({{QStringLiteral("echo"), message.value(QStringLiteral("text"))}},
                                {{QStringLiteral("file"), copy}});
    };
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(python, {QStringLiteral(ZV_SOURCE_DIR "/framework/sync/peer/tests/peer_codec_check.py"),
                         QStringLiteral("127.0.0.1"), QString::number(loopback.server.port())});
    ASSERT_TRUE(waitForNetwork([&] { return check.state() == QProcess::NotRunning; }, 30000));
    const QByteArray output = check.readAll();
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(loopback.recorder.messages.size(), 2u);
    ASSERT_TRUE(waitForNetwork([&] { return loopback.recorder.closed == 1; }));
    settleNetwork();
}
