// Reading a CSV file through the import panel (decode, line skip, header rows)
// beside the CSV reader alone on the same text (the floor). Arguments: rows,
// first line. The peak resident size is reported once per run as "peak_MB".
#include "controls/QBTextField.h"
#include "editors/QBCSVImportController.h"
#include "foundation/QBCSVReader.h"
#include "foundation/QBTextEncoding.h"
#include "support/BenchMemory.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <map>

namespace {

using BenchMemory::peakMegabytes;

// Writes the file the first time a size is asked for and returns the remembered path afterwards,
// so both benchmarks read the same bytes. The returned reference stays valid when further sizes
// are added, because std::map does not move its entries.
const QString& fileWithRows(qint64 rows)
{
    static QTemporaryDir folder;
    static std::map<qint64, QString> paths;
    QString& path = paths[rows];
    if (!path.isEmpty())
        return path;
    path = folder.filePath(QStringLiteral("rows-%1.csv").arg(rows));
    QByteArray bytes("Date;Payee;Amount;Memo\n");
    for (qint64 row = 0; row < rows; ++row) {
        // Row 5 becomes 20240106;Café 5;5,25; followed by a quoted memo with a line break inside.
        // Every fifth row thus spans two physical lines, so lines and rows must not be counted
        // alike. The day stays between 1 and 28, which keeps each date valid.
        bytes += QByteArray::number(20240101 + row % 28) + ";Caf\xC3\xA9 " + QByteArray::number(row % 97) + ";" +
                 QByteArray::number(row % 100000) + ",25;" + (row % 5 == 0 ? "\"note\non two lines\"" : "plain") +
                 "\n";
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void BM_ImportPanelOpenFile(benchmark::State& state)
{
    const QString& path = fileWithRows(state.range(0));
    QBCSVImportController controller(nullptr);
    controller.view();
    controller.hasHeaderButton()->setChecked(true);
    controller.firstLineField()->setStringValue(QString::number(state.range(1)));
    for (auto _ : state) {
        if (!controller.openFile(QUrl::fromLocalFile(path)))
            state.SkipWithError("unreadable");
        benchmark::DoNotOptimize(controller.rows().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_ReaderFloor(benchmark::State& state)
{
    const QString& path = fileWithRows(state.range(0));
    for (auto _ : state) {
        // Reading and decoding sit inside the loop, so they are timed together with the parsing.
        const std::optional<QString> text = QB::CSVTextFromFile(path, 4);
        QStringList header;
        const QVariantList rows = QB::CSVRowsWithSeparator(*text, QStringLiteral(";"), true, true, &header);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_MB"] = peakMegabytes();
}

void arguments(benchmark::internal::Benchmark* bench)
{
    for (qint64 rows : {10'000, 100'000, 1'000'000})
        bench->Args({rows, 1});
    // The second value is the first line for the panel. The floor ignores it and parses the whole
    // text, so its two runs over a million rows do the same work.
    bench->Args({1'000'000, 100'000});
}

} // namespace

BENCHMARK(BM_ReaderFloor)->Apply(arguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPanelOpenFile)->Apply(arguments)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is built, which is when Qt picks its platform plugin;
    // with "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
