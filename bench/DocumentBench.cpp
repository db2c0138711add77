// Opening, saving and reverting a document of 10k, 100k and 1M stored rows
// through the generic document (working copy, saving thread, the file's atomic
// replacement), beside a plain file copy and the store's own save-and-copy (the
// floors). A save or revert reports the main thread's hold (the call, then the
// longest event delivered while it runs; for a revert until the replaced manager is
// freed) apart from its total time, a save also
// the changes' computation alone; peak memory is the process's high-water mark
// after the benchmark. Run under the program's allocator settings, as the program runs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "document/QBDocument.h"
#include "foundation/QBProcessMemory.h"
#include "support/StoreDocumentGenerator.h"

namespace {

class BenchDocument : public QBDocument {
public:
    BenchDocument() { setAutosaveDelay(-1); }
    // Called by the document when it needs a manager. When opening in the background this happens
    // on the loading thread, so nothing here may touch widgets.
    std::unique_ptr<QBDatabaseManager> openDatabaseManager(const QUrl& url, bool readOnly, QBError* error) override {
        return QBDatabaseManager::open<BenchManager>(url, this, readOnly, true, error);
    }
    // Failures reach the benchmarks through return values and completion callbacks; a message box
    // would wait for a user who is not there.
    void presentError(const QBError&) override {}
};

// Generates the document for a size once per process and hands out the same path afterwards.
// Benchmarks that change data work on a copy, because a change to this file would alter the
// starting point of the later ones.
QString documentFor(qint64 rows) {
    static std::map<qint64, QString> made;
    auto found = made.find(rows);
    if (found != made.end())
        return found->second;
    const QString path = QDir::temp().filePath(QStringLiteral("DocumentBench-%1.zdb").arg(rows));
    // Ends the whole program, as every benchmark of this size depends on the file.
    if (!StoreDocumentGenerator::generate(path, rows))
        qFatal("Could not generate the benchmark document");
    made.emplace(rows, path);
    return path;
}

QString scratch(const QString& name) {
    return QDir::temp().filePath(QStringLiteral("DocumentBench-") + name);
}

// Reads the peak from Linux's /proc and gives 0 where that is absent. The mark belongs to the
// process and does not fall between benchmarks, so a small document measured after a large one
// still shows the large one's peak.
double peakResidentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The six characters of the label are cut off and the kB figure is turned into MB: "VmHWM:
        // 204800 kB" gives 204800 / 1024 = 200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void PlainFileCopy(benchmark::State& state) {
    const QString source = documentFor(state.range(0));
    const QString target = scratch(QStringLiteral("copy.zdb"));
    for (auto _ : state) {
        // QFile::copy refuses to overwrite, so the last copy has to go first. The removal is part
        // of the measured time.
        QFile::remove(target);
        if (!QFile::copy(source, target))
            state.SkipWithError("copy failed");
    }
    QFile::remove(target);
}

void DocumentOpen(benchmark::State& state) {
    const QUrl url = QUrl::fromLocalFile(documentFor(state.range(0)));
    for (auto _ : state) {
        auto document = std::make_unique<BenchDocument>();
        if (!document->readFromURL(url, nullptr)) {
            state.SkipWithError("open failed");
            break;
        }
        // Closing is not part of opening.
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Opens a private copy under its own scratch name, replacing one left by an earlier run, so that
// saving never touches the generated document. Returns null if it cannot be read.
std::unique_ptr<BenchDocument> openedCopy(qint64 rows, const QString& name) {
    const QString path = scratch(name);
    QFile::remove(path);
    QFile::copy(documentFor(rows), path);
    auto document = std::make_unique<BenchDocument>();
    if (!document->readFromURL(QUrl::fromLocalFile(path), nullptr))
        return nullptr;
    return document;
}

// Opened as the program opens a document: its manager made on the loading thread.
std::unique_ptr<BenchDocument> openedCopyInBackground(qint64 rows, const QString& name) {
    const QString path = scratch(name);
    QFile::remove(path);
    QFile::copy(documentFor(rows), path);
    auto document = std::make_unique<BenchDocument>();
    bool done = false;
    QBError failure;
    // The callback writes to locals of this function by reference, so the function must not return
    // before done is set. The loop below sees to that while it delivers the events.
    document->readFromURLInBackground(QUrl::fromLocalFile(path), [&](const QBError& error) {
        failure = error;
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!failure.isNull())
        return nullptr;
    return document;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Delivers events until done, returning the longest single delivery: what the
// user would feel as the main thread being held.
double longestDeliveryUntil(const bool& done) {
    double longest = 0;
    while (!done) {
        const auto start = Clock::now();
        // Without waiting for more events this returns as soon as the queue is empty, so idle time
        // is not taken for a hold. One call may deliver several events, which then count as one
        // delivery. Calls of 2, 15 and 1 ms give 15 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, secondsSince(start));
        if (!done)
            QThread::usleep(100);
    }
    return longest;
}

// Changes at least one item, even for a fraction of 0, and spreads the changes evenly: 10,000
// items at 0.10 make 1,000 changes at a step of 10, at indexes 0, 10 and so on to 9,990. The list
// must not be empty. Callers pass a rising round, so each pass sets a value other than the last
// one's.
void changeItems(QBDatabaseManager& manager, double fraction, int round) {
    const QList<BenchItem*> items = manager.objectsOfClass<BenchItem>();
    const qint64 changed = std::max<qint64>(1, qint64(double(items.size()) * fraction));
    for (qint64 i = 0; i < changed; ++i)
        items[qsizetype(i * (items.size() / changed))]->setCount(round);
}

void DocumentSave(benchmark::State& state, double fraction) {
    std::unique_ptr<BenchDocument> document = openedCopy(state.range(0), QStringLiteral("save.zdb"));
    if (!document) {
        state.SkipWithError("open failed");
        return;
    }
    double holdSeconds = 0;
    double callSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        // Done before the clock starts: making the changes is not part of saving them.
        changeItems(*document->databaseManager(), fraction, ++round);
        bool done = false;
        QBError failure;
        const auto start = Clock::now();
        document->saveToURL(document->fileURL(), QBDocument::SaveOperation::Save, [&](const QBError& error) {
            failure = error;
            done = true;
        });
        const double call = secondsSince(start);
        callSeconds += call;
        // The hold is the worse of the two, not their sum, since the thread is free between them:
        // a call of 12 ms followed by a longest delivery of 8 ms counts as 12 ms.
        holdSeconds += std::max(call, longestDeliveryUntil(done));
        state.SetIterationTime(secondsSince(start));
        if (!failure.isNull()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    // The sum is in seconds, and kAvgIterations divides it by the number of iterations: 0.030 s
    // over three saves is reported as 10 ms.
    state.counters["mainThreadHold_ms"] = benchmark::Counter(holdSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["changesOnMain_ms"] = benchmark::Counter(callSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

// Computes the changes, saves and copies in direct calls on this thread, without the document's
// save or any event delivery. The gap to DocumentSave at the same fraction is what the document
// adds.
void StoreSaveAndCopy(benchmark::State& state, double fraction) {
    std::unique_ptr<BenchDocument> document = openedCopy(state.range(0), QStringLiteral("store.zdb"));
    if (!document) {
        state.SkipWithError("open failed");
        return;
    }
    QBDatabaseManager& manager = *document->databaseManager();
    int round = 0;
    for (auto _ : state) {
        changeItems(manager, fraction, ++round);
        const auto start = std::chrono::steady_clock::now();
        // computeChanges() is evaluated inside the timed span, as the document's save also has to
        // compute its changes.
        if (!manager.saveChangesAndCopyToURL(manager.computeChanges(), document->fileURL(), false)) {
            state.SkipWithError("save failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void DocumentRevert(benchmark::State& state) {
    std::unique_ptr<BenchDocument> document = openedCopyInBackground(state.range(0), QStringLiteral("revert.zdb"));
    if (!document) {
        state.SkipWithError("open failed");
        return;
    }
    double holdSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One changed item gives each revert something to undo; the time is taken by the clock
        // started below, so the change is not in it.
        changeItems(*document->databaseManager(), 0.0, ++round);
        state.ResumeTiming();
        bool done = false;
        QBError failure;
        // Must be read before the revert, because afterwards the document answers with its new
        // manager and the old path could no longer be asked for.
        const QString replacedCopy = document->databaseManager()->URL().toLocalFile();
        const auto start = Clock::now();
        document->revertDocumentToSavedInBackground([&](const QBError& error) {
            failure = error;
            done = true;
        });
        const double call = secondsSince(start);
        double longest = std::max(call, longestDeliveryUntil(done));
        // Set before the wait below, so freeing the old manager counts towards the hold but not
        // towards the revert's total time.
        state.SetIterationTime(secondsSince(start));
        if (!failure.isNull()) {
            state.SkipWithError("revert failed");
            break;
        }
        // The replaced manager is freed after the revert: its working copy goes last.
        while (QFile::exists(replacedCopy)) {
            const auto delivery = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, secondsSince(delivery));
            QThread::usleep(100);
        }
        holdSeconds += longest;
    }
    state.counters["mainThreadHold_ms"] = benchmark::Counter(holdSeconds * 1000.0, benchmark::Counter::kAvgIterations);
}

// The registration below takes functions of the state alone, so each fraction gets a named
// wrapper. 0.0 means one item, by the minimum in changeItems.
void DocumentSaveOne(benchmark::State& state) { DocumentSave(state, 0.0); }
void DocumentSaveTenPercent(benchmark::State& state) { DocumentSave(state, 0.10); }
void StoreSaveOne(benchmark::State& state) { StoreSaveAndCopy(state, 0.0); }
void StoreSaveTenPercent(benchmark::State& state) { StoreSaveAndCopy(state, 0.10); }

} // namespace

// Begins with a bare Arg because it is written after an arrow, and further settings can be chained
// behind it. The argument arrives as range(0), the number of rows.
#define DOCUMENT_SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(PlainFileCopy)->DOCUMENT_SIZES;
BENCHMARK(DocumentOpen)->DOCUMENT_SIZES->Iterations(3);
// UseManualTime belongs to the benchmarks that call SetIterationTime; without it the library would
// report its own clock, which also covers changing the items. The fixed three iterations keep the
// large documents from being repeated many times.
BENCHMARK(DocumentSaveOne)->DOCUMENT_SIZES->Iterations(3)->UseManualTime();
BENCHMARK(StoreSaveOne)->DOCUMENT_SIZES->Iterations(3)->UseManualTime();
BENCHMARK(DocumentRevert)->DOCUMENT_SIZES->Iterations(3)->UseManualTime();
BENCHMARK(DocumentSaveTenPercent)->DOCUMENT_SIZES->Iterations(3)->UseManualTime();
BENCHMARK(StoreSaveTenPercent)->DOCUMENT_SIZES->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    // Comes first so that the allocator settings are in place before Qt and the documents allocate
    // in earnest.
    QBProcessMemory::applyProgramDefaults();
    // Revert shows its progress in a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Written out in place of BENCHMARK_MAIN because the document needs a running application for
    // its events and windows. Qt takes its own options out of argv first, and the benchmark
    // library then reads the rest.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
