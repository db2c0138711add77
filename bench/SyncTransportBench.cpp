// What a save with an active synchronization handler adds, on the store bench's generated
// documents of 10k, 100k and 1M rows: the archive (zip), its upload to a Dropbox fake over
// loopback, and its write into a synchronized folder, each in time and MB/s of the archive.
// Floors: the zip helper alone and QFile::copy of the archive.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <map>

#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "support/StoreDocumentGenerator.h"
#include "sync/cloud/QBDropboxManager.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"

namespace {

// Each benchmark takes its row count from range(0), asks documentFor or archiveFor for a prepared
// file, and times one transport step on it. The paths are kept in a static map, so a document is
// generated once per row count and process, and the benchmarks of one size share it. DropboxUpload
// and FolderWrite point a user default at a local target before their loop and remove it
// afterwards. setThroughput runs after each loop, when the iteration count is final.
QString documentFor(qint64 rows)
{
    static std::map<qint64, QString> made;
    auto found = made.find(rows);
    if (found != made.end())
        return found->second;
    const QString path = QDir::temp().filePath(QStringLiteral("SyncTransportBench-%1.zdb").arg(rows));
    if (!StoreDocumentGenerator::generate(path, rows))
        qFatal("Could not generate the benchmark document");
    made.emplace(rows, path);
    return path;
}

// An archive already at this path is used as it is, because the exists check short-circuits the
// zip call. A failed zip ends the process through qFatal, so callers never get an empty path.
QString archiveFor(qint64 rows)
{
    const QString archive = documentFor(rows) + QStringLiteral(".zip");
    if (!QFile::exists(archive) && !QBFileManager::zipFiles({documentFor(rows)}, archive, QString(), QStringLiteral("Bench")))
        qFatal("Could not zip the benchmark document");
    return archive;
}

// Call it after the timing loop and while the archive still exists, as the size is read from disk
// here.
void setThroughput(benchmark::State& state, const QString& archive)
{
    const double megabytes = double(QFileInfo(archive).size()) / (1024.0 * 1024.0);
    state.counters["archive_MB"] = megabytes;
    // kIsRate divides the total by the elapsed time. Three iterations over a 20 MB archive in 1.5
    // s give 60 / 1.5 = 40 MB/s.
    state.counters["MB/s"] = benchmark::Counter(megabytes * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Reads each upload whole and answers with its metadata; on its own thread.
class UploadSink : public QTcpServer {
public:
    UploadSink()
    {
        // With the sink as context object, the slot runs in whichever thread the sink lives in, so
        // it follows the later moveToThread.
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = nextPendingConnection()) {
                // The head is kept until it is complete; the body is only counted.
                struct Progress {
                    QByteArray head;
                    // -1 means the head is still incomplete; from 0 up it is the number of body
                    // bytes to come.
                    qint64 remaining = -1;
                };
                // The lambda shares ownership, so the progress lives across reads and goes away
                // with the socket's connection.
                auto progress = std::make_shared<Progress>();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, progress] {
                    QByteArray bytes = socket->readAll();
                    if (progress->remaining < 0) {
                        progress->head.append(bytes);
                        // The blank line that ends the head may be split between two reads, so the
                        // search covers everything gathered so far.
                        const qsizetype end = progress->head.indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        // HTTP header names ignore case, so the search runs on a lowercase copy.
                        const QByteArray lower = progress->head.left(end).toLower();
                        const qsizetype at = lower.indexOf("content-length:");
                        // 15 is the length of "content-length:". From "content-length: 4200" the
                        // cut leaves " 4200", which trims and parses to 4200.
                        progress->remaining = lower.mid(at + 15, lower.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                        // The read that completes the head may already carry body bytes; only
                        // those past the four-byte separator count below.
                        bytes = progress->head.mid(end + 4);
                    }
                    // With a length of 1000 and 300 body bytes in the first read, 700 remain and
                    // the slot waits for more.
                    progress->remaining -= bytes.size();
                    if (progress->remaining > 0)
                        return;
                    const QByteArray body = R"({".tag":"file","id":"id:1","name":"root.zip","path_display":"/Synchronization/root.zip","rev":"1","client_modified":"2026-01-01T00:00:00Z"})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Bytes still queued are sent before the socket closes, so the answer is not
                    // cut off.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

void ZipFloor(benchmark::State& state)
{
    const QString document = documentFor(state.range(0));
    // A name of its own keeps the archive that archiveFor shares with the other benchmarks
    // untouched.
    const QString archive = document + QStringLiteral(".floor.zip");
    for (auto _ : state) {
        QFile::remove(archive);
        benchmark::DoNotOptimize(QBFileManager::zipFiles({document}, archive, QString(), QStringLiteral("Bench")));
    }
    // The size is read before the removal below; the other way round it would be 0.
    setThroughput(state, archive);
    QFile::remove(archive);
}

void CopyFloor(benchmark::State& state)
{
    const QString archive = archiveFor(state.range(0));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("copy.zip"));
    for (auto _ : state) {
        // QFile::copy refuses to overwrite, so without this every pass after the first would fail
        // at once and time nothing.
        QFile::remove(target);
        benchmark::DoNotOptimize(QFile::copy(archive, target));
    }
    setThroughput(state, archive);
}

void DropboxUpload(benchmark::State& state)
{
    const QString archive = archiveFor(state.range(0));
    QThread serverThread;
    UploadSink sink;
    // No port is given, so the system picks a free one; serverPort() is known only after this
    // call.
    sink.listen(QHostAddress::LocalHost);
    sink.moveToThread(&serverThread);
    serverThread.start();
    QBUserDefaults::standardUserDefaults()->setObject(QStringLiteral("http://127.0.0.1:%1").arg(sink.serverPort()),
                                                      QBDropboxManager::ContentHostDefaultsKey);
    QBDropboxManager client;
    for (auto _ : state) {
        QBError error;
        if (!client.uploadURL(QUrl::fromLocalFile(archive), QStringLiteral("/Synchronization/root.zip"),
                              QDateTime::currentDateTimeUtc(), QString(), &error))
            state.SkipWithError(error.message().toUtf8().constData());
    }
    setThroughput(state, archive);
    // The sink must be closed and handed back from the thread it lives in, and the call waits
    // until that is done. It has to come before quit(), since it needs the server thread's event
    // loop. Afterwards the sink can be destroyed on the main thread.
    QMetaObject::invokeMethod(&sink, [&sink] { sink.close(); sink.moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBDropboxManager::ContentHostDefaultsKey);
}

// Takes all its behaviour from the base; FolderWrite needs only an object to attach to the
// manager.
struct WritableDocument : QBDatabaseManagerDocument {};

void FolderWrite(benchmark::State& state)
{
    const QString archive = archiveFor(state.range(0));
    QTemporaryDir shared;
    // Set before the handler is built and activated, so the temporary folder is in place whenever
    // the handler looks it up.
    QBUserDefaults::standardUserDefaults()->setObject(shared.path(), QBFolderDocumentSynchronizationHandler::FolderPathDefaultsKey);
    QBError error;
    auto manager = QBDatabaseManager::open<BenchManager>(QUrl::fromLocalFile(documentFor(state.range(0))), nullptr, false,
                                                         false, &error);
    WritableDocument document;
    manager->setDocument(&document);
    manager->setRootObject(manager->objectsOfClass<BenchItem>().value(0));
    QBFolderDocumentSynchronizationHandler handler;
    handler.setDatabaseManager(manager.get());
    handler.setActive(true);
    if (!handler.isActive())
        state.SkipWithError("the folder handler did not activate");
    for (auto _ : state) {
        // Renewed inside the timed loop, so each write starts from a date taken after the previous
        // write returned.
        handler.setLastSynchronizationDate(QDateTime::currentDateTimeUtc());
        if (!handler.handleArchiveURL(QUrl::fromLocalFile(archive), &error))
            state.SkipWithError(error.message().toUtf8().constData());
    }
    setThroughput(state, archive);
    handler.setActive(false);
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBFolderDocumentSynchronizationHandler::FolderPathDefaultsKey);
}

} // namespace

// Arg is the number of rows. UseRealTime bases the rates on wall time, which also covers waiting
// for the disk or for the server thread.
BENCHMARK(ZipFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CopyFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(DropboxUpload)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(FolderWrite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The application object comes first, because the sockets and the hand-back of the sink rely on
// it.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
