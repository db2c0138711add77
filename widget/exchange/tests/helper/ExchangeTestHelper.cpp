// A second process for the exchange-file tests, playing either side of the file:
//   append PREFIX COUNT   notes PREFIX-0 ... PREFIX-(COUNT-1), as the quick-entry program does
//   append-forever PREFIX notes PREFIX-0, PREFIX-1, ... until killed
//   take MINIMUM          moves the raw notes' names into the records key and drops the raw
//                         key, as the application's take does, again and again until the
//                         records key holds at least MINIMUM names
//   hold MILLISECONDS     holds the lock, says "locked" once it has it
// The file is ZVExchangeFile's default, so XDG_DATA_HOME chooses it.
#include "ZVExchangeFile.h"
#include "ZVExchangeFileLock.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

// Retries a busy file; any other failure ends the helper with status 2.
bool retryingBusy(const std::function<bool(ZVExchangeError*)>& attempt)
{
    for (;;) {
        ZVExchangeError error;
        if (attempt(&error))
            return true;
        if (error.code != ZVExchangeErrorCode::Busy) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message));
            return false;
        }
    }
}

int append(const QString& prefix, qint64 count)
{
    ZVExchangeFile file;
    for (qint64 i = 0; count < 0 || i < count; ++i) {
        const ZVRawUnclassifiedTransaction entry{QDateTime::currentDateTimeUtc(),
                                                 QStringLiteral("%1-%2").arg(prefix).arg(i), QString::number(i)};
        if (!retryingBusy([&](ZVExchangeError* error) { return file.appendRawEntry(entry, error); }))
            return 2;
    }
    return 0;
}

bool takeOnce(ZVExchangeDictionary& dictionary)
{
    if (!dictionary.contains(ZVExchangeDictionary::rawUnclassifiedTransactionsKey))
        return false;
    QByteArray taken = dictionary.data(ZVExchangeDictionary::unclassifiedTransactionsKey).value_or(QByteArray());
    for (const QVariant& entry : dictionary.rawEntries())
        taken += entry.toMap().value(QStringLiteral("name")).toString().toUtf8() + '\n';
    dictionary.setData(ZVExchangeDictionary::unclassifiedTransactionsKey, taken);
    dictionary.remove(ZVExchangeDictionary::rawUnclassifiedTransactionsKey);
    return true;
}

int take(int minimum)
{
    ZVExchangeFile file;
    QElapsedTimer running;
    running.start();
    qsizetype taken = 0;
    while (taken < minimum) {
        const bool good = retryingBusy([&](ZVExchangeError* error) {
            return file.update([&taken](ZVExchangeDictionary& dictionary, ZVExchangeError*) {
                const bool changed = takeOnce(dictionary);
                taken = dictionary.data(ZVExchangeDictionary::unclassifiedTransactionsKey).value_or(QByteArray()).count('\n');
                return changed;
            }, error);
        });
        if (!good)
            return 2;
        if (running.elapsed() > 120000)
            return 3;
        QThread::usleep(500);
    }
    return 0;
}

int hold(int milliseconds)
{
    ZVExchangeFile file;
    QDir().mkpath(ZVExchangeFile::containerPath());
    ZVExchangeError error;
    auto lock = ZVExchangeFileLock::acquire(file.lockPath(), std::chrono::seconds(5), &error);
    if (!lock)
        return 2;
    std::printf("locked\n");
    std::fflush(stdout);
    QThread::msleep(milliseconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "append") == 0)
        return append(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    if (argc == 3 && std::strcmp(argv[1], "append-forever") == 0)
        return append(QString::fromLocal8Bit(argv[2]), -1);
    if (argc == 3 && std::strcmp(argv[1], "take") == 0)
        return take(QByteArray(argv[2]).toInt());
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0)
        return hold(QByteArray(argv[2]).toInt());
    std::fprintf(stderr, "usage: append PREFIX COUNT | append-forever PREFIX | take COUNT | hold MILLISECONDS\n");
    return 1;
}
