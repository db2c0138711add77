/*
 * Runs the exchange file against real helper processes, since locking between programs and death
 * in the middle of a write cannot be shown inside one process. The fixture starts the helper with
 * a mode and its arguments, watches its open files through /proc, and checks its exit. The tests
 * then read the file back and compare note names of the form prefix-number, which tell who added a
 * note and in which order.
 */
#include "ZVExchangeFile.h"
#include "ZVExchangeFileLock.h"
#include "ZVExchangeTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The names the helper's take moved into the records key, in the order taken.
QStringList takenNames(const ZVExchangeDictionary& dictionary)
{
    // A missing key becomes empty bytes. Splitting those yields one empty string, which the
    // removal below drops, so nothing taken gives an empty list.
    const QByteArray taken = dictionary.data(ZVExchangeDictionary::unclassifiedTransactionsKey).value_or(QByteArray());
    QStringList names = QString::fromUtf8(taken).split(QLatin1Char('\n'));
    names.removeAll(QString());
    return names;
}

// An entry without a name still adds an empty string, so the list is as long as the raw entries.
QStringList rawNames(const ZVExchangeDictionary& dictionary)
{
    QStringList names;
    for (const QVariant& entry : dictionary.rawEntries())
        names.append(entry.toMap().value(QStringLiteral("name")).toString());
    return names;
}

class ZVExchangeProcessTest : public ZVExchangeFolderTest {
protected:
    // Whether the process has a file open in the exchange folder other than the lock:
    // QSaveFile's temporary file (unnamed where the kernel allows) while it writes.
    static bool isWriting(qint64 pid)
    {
        // The trailing slash keeps out a sibling folder whose name merely starts the same way.
        const QString folder = ZVExchangeFile::containerPath() + QLatin1Char('/');
        const QString lock = ZVExchangeFile().lockPath();
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            char target[4096];
            // readlink does not terminate its result, so the length counts. A descriptor closed
            // since the listing gives -1 and then an empty path, which does not match.
            const ssize_t length = ::readlink(QFile::encodeName(descriptors.filePath(name)).constData(), target, sizeof target);
            const QString path = length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
            if (path.startsWith(folder) && path != lock && path != ZVExchangeFile::defaultPath())
                return true;
        }
        return false;
    }

    std::unique_ptr<QProcess> startHelper(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        // Only the error channel is forwarded to the test's output; standard output stays readable
        // for the test that waits for a line.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(ZV_EXCHANGE_TEST_HELPER), arguments);
        // EXPECT is used because ASSERT returns without a value, which this function cannot do.
        EXPECT_TRUE(process->waitForStarted()) << process->errorString().toStdString();
        return process;
    }

    // A failed ASSERT here leaves only this function; the calling test goes on.
    static void expectFinishedCleanly(QProcess& process)
    {
        ASSERT_TRUE(process.waitForFinished(240000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.arguments().join(u' ').toStdString();
    }
};

} // namespace

TEST_F(ZVExchangeProcessTest, AppendersAndTheTakeInParallelLoseAndDuplicateNothing)
{
    constexpr int appenders = 3;
    constexpr int notesEach = 120;
    std::vector<std::unique_ptr<QProcess>> processes;
    // All helpers are started before any is waited for, so that they compete for the lock.
    for (int i = 0; i < appenders; ++i)
        processes.push_back(startHelper({QStringLiteral("append"), QStringLiteral("p%1").arg(i), QString::number(notesEach)}));
    // The take stops half-way, so some notes are taken and the later ones still wait.
    processes.push_back(startHelper({QStringLiteral("take"), QString::number(appenders * notesEach / 2)}));
    for (auto& process : processes)
        expectFinishedCleanly(*process);

    const std::optional<ZVExchangeDictionary> dictionary = ZVExchangeFile().read();
    ASSERT_TRUE(dictionary);
    const QStringList taken = takenNames(*dictionary);
    const QStringList pending = rawNames(*dictionary);
    // The take is asked for 3 * 120 / 2 = 180 notes, but one hold of the lock may find more
    // waiting, so this is a lower bound.
    EXPECT_GE(taken.size(), appenders * notesEach / 2);
    // Notes are added at the end and taken ones came earlier, so taken followed by pending
    // restores the order of adding.
    const QStringList all = taken + pending;
    ASSERT_EQ(all.size(), appenders * notesEach);
    // Each appender's notes appear once each and in the order it added them.
    QMap<QString, int> next;
    for (const QString& name : all) {
        const QString prefix = name.section(QLatin1Char('-'), 0, 0);
        // An unseen prefix starts at 0. After p1-6 the map holds 7 for p1: if p1-7 is lost, p1-8
        // meets 7, and if p1-6 comes twice, 6 meets 7.
        EXPECT_EQ(name.section(QLatin1Char('-'), 1).toInt(), next.value(prefix)) << name.toStdString();
        next[prefix] = name.section(QLatin1Char('-'), 1).toInt() + 1;
    }
    // Notes lost from the end leave no gap in the numbers, so the last one reached is checked as
    // well.
    for (int i = 0; i < appenders; ++i)
        EXPECT_EQ(next.value(QStringLiteral("p%1").arg(i)), notesEach);
}

TEST_F(ZVExchangeProcessTest, AChildKilledDuringItsWriteLeavesTheOldFileWhole)
{
    // A large archive makes each rewrite long enough to be caught in the middle.
    ZVExchangeFile file;
    // 6 MiB become 8 MiB as base64, which stays below the 16 MiB that a reader accepts.
    QByteArray archive(6 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < archive.size(); ++i)
        archive[i] = char(QRandomGenerator::global()->bounded(256));
    ASSERT_TRUE(file.update([&](ZVExchangeDictionary& dictionary, ZVExchangeError*) {
        dictionary.setData(ZVExchangeDictionary::unclassifiedTransactionsKey, archive);
        return true;
    }));

    QStringList expected;
    qsizetype caughtInTheWrite = 0;
    for (int round = 0; round < 6; ++round) {
        const QString prefix = QStringLiteral("k%1").arg(round);
        auto child = startHelper({QStringLiteral("append-forever"), prefix});
        // Kill the child a moment after its write began, so the kill falls at different
        // points of the write.
        QElapsedTimer waited;
        waited.start();
        while (!isWriting(child->processId())) {
            ASSERT_LT(waited.elapsed(), 20000);
            QThread::usleep(100);
        }
        QThread::usleep(QRandomGenerator::global()->bounded(2000));
        // Looked at again just before the kill, because the write may have ended during the sleep.
        if (isWriting(child->processId()))
            ++caughtInTheWrite;
        child->kill();
        ASSERT_TRUE(child->waitForFinished());

        ZVExchangeError error;
        const std::optional<ZVExchangeDictionary> dictionary = file.read(&error);
        ASSERT_TRUE(dictionary) << error.message.toStdString();
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
        EXPECT_TRUE(dictionary->data(ZVExchangeDictionary::unclassifiedTransactionsKey) == archive);
        const QStringList names = rawNames(*dictionary);
        ASSERT_GE(names.size(), expected.size());
        EXPECT_EQ(names.mid(0, expected.size()), expected);
        // The child may have finished some appends before it died, or none. With 5 names expected
        // in round 2, the sixth must be k2-0 and the next k2-1.
        for (qsizetype i = expected.size(); i < names.size(); ++i)
            EXPECT_EQ(names[i], QStringLiteral("%1-%2").arg(prefix).arg(i - expected.size()));
        // Notes that survived this round must also survive the later kills.
        expected = names;
    }
    // If no kill fell inside a write, the rounds would have proved nothing.
    EXPECT_GT(caughtInTheWrite, 0);
    // The kernel released the dead children's locks.
    EXPECT_TRUE(ZVExchangeFileLock::acquire(file.lockPath(), std::chrono::milliseconds(0)));
}

TEST_F(ZVExchangeProcessTest, ALockHeldByAnotherProcessPastTheBoundAnswersBusy)
{
    auto holder = startHelper({QStringLiteral("hold"), QStringLiteral("3000")});
    // The holder's line shows that it has the lock; without waiting for it the append could get
    // there first.
    ASSERT_TRUE(holder->waitForReadyRead(20000));
    ASSERT_EQ(holder->readLine().trimmed(), QByteArray("locked"));
    ZVExchangeFile file;
    // 200 ms is far below the 3000 ms hold, so the first append has to give up.
    file.setLockTimeout(std::chrono::milliseconds(200));
    ZVExchangeError error;
    EXPECT_FALSE(file.appendRawEntry({QDateTime::currentDateTimeUtc(), QStringLiteral("n"), QStringLiteral("1")}, &error));
    EXPECT_EQ(error.code, ZVExchangeErrorCode::Busy);
    EXPECT_FALSE(QFileInfo::exists(file.path()));
    file.setLockTimeout(ZVExchangeFile::defaultLockTimeout); // outlasts the holder
    EXPECT_TRUE(file.appendRawEntry({QDateTime::currentDateTimeUtc(), QStringLiteral("n"), QStringLiteral("1")}, &error))
        << error.message.toStdString();
    expectFinishedCleanly(*holder);
}
