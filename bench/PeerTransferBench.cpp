// Peer transfers over loopback: one frame carrying a 100 MB or 1 GB archive from an
// outgoing data connection to an accepted one, plain and with a compressed envelope.
// Reported: MB/s, process CPU seconds, progress reports per second reaching the main
// thread, and peak RSS (flat: files stream through 16 KiB chunks). Floor: the same
// bytes copied through a plain loopback socket in 16 KiB chunks.

#include "sync/peer/QBDataConnection.h"
#include "sync/peer/QBTCPServer.h"
#include "support/BenchMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <thread>

namespace {

// One temporary directory for the whole process, created on the first call and removed with its
// contents when statics are destroyed. Archives therefore outlive a single benchmark run and can
// be reused by the next.
QTemporaryDir& folder()
{
    static QTemporaryDir shared;
    return shared;
}

// Returns a file of exactly megabytes * 1,000,000 bytes, so 100 gives 100,000,000. A missing file
// has size 0 and a partial one a smaller size, so both are written afresh; a match is reused.
QString archiveOfSize(qint64 megabytes)
{
    const QString path = folder().filePath(QStringLiteral("archive-%1.zip").arg(megabytes));
    if (QFileInfo(path).size() == megabytes * 1000 * 1000)
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray chunk(1000 * 1000, Qt::Uninitialized);
    // 31 is odd, so the low byte of i * 31 + 7 takes all 256 values (7, 38, 69, ...) before
    // repeating. The content is the same in every run and very regular, which matters when reading
    // the compressed figures.
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 31 + 7);
    for (qint64 i = 0; i < megabytes; ++i)
        file.write(chunk);
    return path;
}

// Adds user and system time of all threads in the process, so the difference of two calls covers
// both ends of a transfer. Microseconds need no carry: 3 s plus 1,300,000 µs gives 4.3.
double processCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Serves as delegate for both ends, but only the receiving instance's counters are read.
struct Receiver : QBTCPConnectionDelegate, QBDataConnectionDelegate {
    int messages = 0;
    qint64 progressReports = 0;
    void connectionDidReachProgress(QBTCPConnection*, float) override { ++progressReports; }
    void connectionDidReceiveMessage(QBDataConnection*, const QVariantMap&, const QMap<QString, QString>&) override
    {
        ++messages;
    }
};

// Tests the condition between rounds of event processing, and returns without running any events
// if it already holds. There is no time limit here, so the condition must be one that the
// processed events can make true.
void waitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

void PeerTransfer(benchmark::State& state)
{
    const qint64 megabytes = state.range(0);
    const bool compressed = state.range(1) != 0;
    const QString archive = archiveOfSize(megabytes);
    Receiver receiver, sender;
    QBTCPServer server(0);
    // Set before the server starts, so that accepted connections are of the class the dynamic_cast
    // below looks for.
    server.setConnectionClass(QBTCPConnection::classOf<QBDataConnection>());
    server.setDelegate(&receiver);
    server.start();
    auto connection = std::make_shared<QBDataConnection>();
    connection->setUsesCompression(compressed);
    connection->initWithRemoteHostName(QStringLiteral("127.0.0.1"), quint16(server.port()), &sender);
    // Both ends are awaited: the outgoing side may open before the server lists its accepted
    // connection, and the pairing loop would then run over an empty list.
    waitUntil([&] { return connection->isOpened() && !server.connections().empty(); });
    // The receiving side takes files only from a paired peer: these two paired beforehand.
    for (const std::shared_ptr<QBTCPConnection>& accepted : server.connections())
        if (auto* data = dynamic_cast<QBDataConnection*>(accepted.get()))
            data->setPaired(true);

    double cpu = 0, seconds = 0;
    for (auto _ : state) {
        // The message count runs on across iterations, so arrival is detected against this
        // snapshot, while progress reports restart from zero.
        const int before = receiver.messages;
        receiver.progressReports = 0;
        const double cpuBefore = processCPUSeconds();
        QElapsedTimer timer;
        timer.start();
        connection->sendMessage({{QStringLiteral("action"), QStringLiteral("send")}}, {{QStringLiteral("file"), archive}});
        waitUntil([&] { return receiver.messages > before; });
        seconds += double(timer.nsecsElapsed()) / 1e9;
        cpu += processCPUSeconds() - cpuBefore;
        // Assigned rather than summed, so the value shown belongs to the last iteration.
        state.counters["progress/s"] = double(receiver.progressReports) / (double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * megabytes * 1000 * 1000);
    state.counters["MB/s"] = double(megabytes) * double(state.iterations()) / seconds;
    state.counters["CPU s"] = cpu / double(state.iterations());
    state.counters["peak RSS MB"] = BenchMemory::peakMegabytes();
    // Events keep running until the connection has ended, while the server and both delegates are
    // still alive on this stack.
    connection->terminate();
    waitUntil([&] { return !connection->isValid(); });
}

// The floor: a plain loopback socket copy of the same file in 16 KiB chunks, writer on a thread.
void LoopbackSocketCopyFloor(benchmark::State& state)
{
    const qint64 megabytes = state.range(0);
    const QString archive = archiveOfSize(megabytes);
    const qint64 total = megabytes * 1000 * 1000;
    double seconds = 0;
    for (auto _ : state) {
        QTcpServer listener;
        listener.listen(QHostAddress::LocalHost);
        // Read before the thread starts, so the writer never touches the listener, which belongs
        // to this thread.
        const quint16 port = listener.serverPort();
        QElapsedTimer timer;
        timer.start();
        // The socket is created inside the thread that uses it, as Qt requires, and relies on the
        // blocking waitFor calls because no event loop runs there.
        std::thread writer([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            socket.waitForConnected();
            QFile file(archive);
            file.open(QIODevice::ReadOnly);
            QByteArray chunk(16384, Qt::Uninitialized);
            qint64 count;
            while ((count = file.read(chunk.data(), chunk.size())) > 0) {
                socket.write(chunk.constData(), count);
                // write() only queues, so this bounds the queue: four chunks make exactly 65,536
                // bytes and pass, a fifth waits.
                while (socket.bytesToWrite() > 65536)
                    socket.waitForBytesWritten();
            }
            while (socket.bytesToWrite() > 0)
                socket.waitForBytesWritten();
            socket.disconnectFromHost();
        });
        listener.waitForNewConnection(10000);
        std::unique_ptr<QTcpSocket> reader(listener.nextPendingConnection());
        QFile out(folder().filePath(QStringLiteral("floor-copy")));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        qint64 received = 0;
        QByteArray chunk(16384, Qt::Uninitialized);
        while (received < total) {
            // Buffered bytes are checked first, because waitForReadyRead waits for new data and
            // would stall on what has already arrived.
            if (reader->bytesAvailable() == 0 && !reader->waitForReadyRead(10000))
                break;
            const qint64 count = reader->read(chunk.data(), chunk.size());
            out.write(chunk.constData(), count);
            received += count;
        }
        // Joined before the clock is read and before the locals captured by reference go out of
        // scope.
        writer.join();
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    state.SetBytesProcessed(state.iterations() * total);
    state.counters["MB/s"] = double(megabytes) * double(state.iterations()) / seconds;
}

} // namespace

// Each pair is megabytes and the compression flag. Real time is used because the work is mostly
// waiting on transfers, not computing in the benchmark's thread alone.
BENCHMARK(PeerTransfer)->Args({100, 0})->Args({100, 1})->Args({1000, 0})->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(LoopbackSocketCopyFloor)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
