/*
 * Exercises the local socket channel through which a later start passes its arguments to an
 * instance that is already listening. The line filter is checked on raw bytes first, then two
 * channels with one name play the two processes, and plain sockets probe the permissions and the
 * size limit. Tests that open a socket take a fresh name, so they cannot meet each other's.
 */
#include "document/QBSingleInstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QString uniqueName()
{
    return QStringLiteral("zv-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(QBSingleInstanceChannelTest, KeepsURLsAndExistingFilesAndDropsTheRest)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.zdb"));
    // The file has to exist, because paths to missing files are dropped; the temporary QFile
    // closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    // Three of these nine lines survive. Dropped are the missing file, the relative path, the
    // invalid UTF-8, the control character, the 5000-byte line and the directory.
    const QByteArray message = file.toUtf8() + "\n" + "zelvano://auth?code=1\n" + "/no/such/file.zdb\n" + "relative.zdb\n"
                               + "\xff\xfe\n" + "zelvano://x\x01y\n" + QByteArray(5000, 'a') + "\n"
                               + QUrl::fromLocalFile(file).toEncoded() + "\n" + dir.path().toUtf8() + "\n";
    EXPECT_EQ(QBSingleInstanceChannel::acceptedArguments(message),
              (QStringList{file, QStringLiteral("zelvano://auth?code=1"), QUrl::fromLocalFile(file).toString()}));

    QByteArray many;
    for (int i = 0; i < 150; ++i)
        many += "zelvano://n" + QByteArray::number(i) + "\n";
    // Too many lines shorten the result to the maximum; they do not empty it.
    EXPECT_EQ(QBSingleInstanceChannel::acceptedArguments(many).size(), QBSingleInstanceChannel::maximumLineCount);
}

TEST(QBSingleInstanceChannelTest, ASecondStartHandsItsArgumentsToTheFirst)
{
    const QString name = uniqueName();
    QBSingleInstanceChannel first(name);
    QBSingleInstanceChannel second(name);
    EXPECT_FALSE(second.sendToRunningInstance({QStringLiteral("zelvano://a")}, 200)) << "nobody listens yet";
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &QBSingleInstanceChannel::argumentsReceived);

    // The sender blocks while the receiver's loop has not run: send from a helper loop turn.
    bool sent = false;
    QTimer::singleShot(0, [&] { sent = second.sendToRunningInstance({QStringLiteral("zelvano://a"), QStringLiteral("junk")}); });
    // The condition is evaluated between event rounds, so the timer callback has returned and sent
    // is set by the time the signal is counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
    EXPECT_TRUE(sent);
    EXPECT_EQ(received.first().first().toStringList(), QStringList{QStringLiteral("zelvano://a")});
}

TEST(QBSingleInstanceChannelTest, TheSocketIsTheUsersOnlyAndAnOversizedMessageIsDroppedWhole)
{
    const QString name = uniqueName();
    QBSingleInstanceChannel channel(name);
    ASSERT_TRUE(channel.listen());
    QLocalSocket probe;
    probe.connectToServer(name);
    ASSERT_TRUE(probe.waitForConnected(1000));
    const QString path = probe.fullServerName();
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask keeps the group and other bits: mode 0700 gives 0, while 0755 would give 055.
    EXPECT_EQ(info.st_mode & 077, 0u) << "group and others may not connect";
    probe.abort();

    QSignalSpy received(&channel, &QBSingleInstanceChannel::argumentsReceived);
    QLocalSocket sender;
    sender.connectToServer(name);
    ASSERT_TRUE(sender.waitForConnected(1000));
    QByteArray big;
    // Stops at most one 12-byte line above the limit. Each line would be accepted by itself, so an
    // empty result can be put down to the size.
    while (big.size() <= QBSingleInstanceChannel::maximumMessageSize)
        big += "zelvano://a\n";
    sender.write(big);
    sender.flush();
    QTest::qWait(200);
    sender.disconnectFromServer();
    QTest::qWait(200);
    EXPECT_EQ(received.size(), 0);
}

TEST(QBSingleInstanceChannelTest, AStaleSocketFileDoesNotKeepTheFirstStartFromListening)
{
    // What a crashed instance leaves behind: the socket's file, with nobody listening.
    const QString name = uniqueName();
    QFile leftOver(QDir::tempPath() + u'/' + name);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    QBSingleInstanceChannel next(name);
    EXPECT_TRUE(next.listen());
}

} // namespace
