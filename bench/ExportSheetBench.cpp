// The export sheet over 10k, 100k and 1M transactions of two splits (200
// accounts): from addDataHandler to the results page, for the CSV, XML and
// JSON writers with their settings and mapping pages switched off, beside the
// writer alone (ExportWritersBench) and a plain loop formatting the same
// values into a buffer. "stallMs" is the longest single pass of the event
// loop on the way, the results page's own passes included (the main thread's
// longest stall); "copyMs" the scratch copy of the document the sheet works on,
// taken in slices over the event loop's passes ("copyPassMs" the longest of them),
// beside "copyInOneGoMs", the same copy taken in one go (what a single pass held
// before). The mapping page is timed for a configuration of 200 fields.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include "export/ZVURLExportDataHandler.h"
#include "export/screens/ZVExportSessionController.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "foundation/QBDateFormatter.h"
#include "store/QBDatabaseManagerCopy.h"
#include "support/ExportBenchDocument.h"

namespace {

std::unique_ptr<ExportBenchDocument::Opened> made;

ExportBenchDocument::Opened& fixture(qint64 count)
{
    if (!made || made->transactions.size() != count) {
        made.reset();
        made = std::make_unique<ExportBenchDocument::Opened>(QStringLiteral("ExportSheetBench"), count);
    }
    return *made;
}

const QBClass* writerClass(int index)
{
    static const QList<const QBClass*> classes{&ZVCSVExportPlugin::staticClass(), &ZVXMLExportPlugin::staticClass(),
                                               &ZVJSONExportPlugin::staticClass()};
    return classes[index];
}

QString outputPath()
{
    return QDir::temp().filePath(QStringLiteral("ExportSheetBench.out"));
}

void SheetToResults(benchmark::State& state)
{
    ExportBenchDocument::Opened& f = fixture(state.range(0));
    double stall = 0;
    double copy = 0;
    double copyPass = 0;
    double copyInOneGo = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        {
            QElapsedTimer timer;
            timer.start();
            const std::unique_ptr<QBDatabaseManager> whole = QB::copyDatabaseManager(*f.document);
            copyInOneGo = double(timer.nsecsElapsed()) / 1e6;
        }
        ZVExportSessionController sheet;
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer pass;
        pass.start();
        sheet.setDatabaseManager(f.document.get());
        copyPass = double(pass.nsecsElapsed()) / 1e6;
        while (sheet.isCopyingDocument()) {
            pass.restart();
            QCoreApplication::processEvents();
            copyPass = std::max(copyPass, double(pass.nsecsElapsed()) / 1e6);
        }
        copy = double(timer.nsecsElapsed()) / 1e6;
        stall = copyPass;
        auto* plugin = static_cast<ZVExportPlugin*>(QBDatabaseObject::create(*writerClass(int(state.range(1))), sheet.databaseManager()));
        plugin->setShowSettings(false);
        plugin->setShowMapping(false);
        auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(sheet.databaseManager());
        handler->setPlugin(plugin);
        handler->setDataURL(QUrl::fromLocalFile(outputPath()));
        handler->createAccountsFromTransations(f.transactions);
        sheet.addDataHandler(handler);
        while (sheet.page() != ZVExportSessionController::Page::Results) {
            timer.restart();
            QCoreApplication::processEvents();
            stall = std::max(stall, double(timer.nsecsElapsed()) / 1e6);
        }
        // The results page lays out its first log in a pass of its own: counted too.
        timer.restart();
        QCoreApplication::processEvents();
        stall = std::max(stall, double(timer.nsecsElapsed()) / 1e6);
        bytes = QFileInfo(outputPath()).size();
    }
    state.SetLabel(writerClass(int(state.range(1)))->name().toStdString());
    state.counters["stallMs"] = stall;
    state.counters["copyMs"] = copy;
    state.counters["copyPassMs"] = copyPass;
    state.counters["copyInOneGoMs"] = copyInOneGo;
    state.counters["MB/s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The floor: the same dates and amounts formatted into one growing buffer.
void PlainFormattingLoop(benchmark::State& state)
{
    ExportBenchDocument::Opened& f = fixture(state.range(0));
    QBDateFormatter dates;
    dates.setDateFormat(QStringLiteral("yyyyMMdd"));
    qint64 bytes = 0;
    for (auto _ : state) {
        QString buffer;
        for (ZVAbstractTransaction* transaction : std::as_const(f.transactions)) {
            buffer += dates.stringFromDate(transaction->date());
            buffer += u';';
            buffer += transaction->name();
            buffer += u';';
            buffer += transaction->amount().toString();
            buffer += u'\n';
        }
        bytes = buffer.toUtf8().size();
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["MB/s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void MappingPageOf200Fields(benchmark::State& state)
{
    ExportBenchDocument::Opened& f = fixture(10000);
    auto* plugin = QBDatabaseObject::create<ZVCSVExportPlugin>(f.document.get());
    QStringList fields;
    for (int i = 0; i < 200; ++i)
        fields << QStringLiteral("Field %1").arg(i);
    plugin->setTransactionsFields(fields);
    ZVExportSessionController sheet;
    for (auto _ : state) {
        std::unique_ptr<QScrollArea> page(sheet.mappingViewForPlugin(plugin));
        benchmark::DoNotOptimize(page.get());
    }
}

void everyWriterPerSize(benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t count : {10000, 100000, 1000000})
        for (int64_t writer = 0; writer < 3; ++writer)
            benchmark->Args({count, writer});
}

} // namespace

BENCHMARK(SheetToResults)->Apply(everyWriterPerSize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PlainFormattingLoop)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MappingPageOf200Fields)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.reset();
    return 0;
}
