// Reading and writing a 50 MB CSV statement file: decode, split into rows,
// and the reverse. The peer is Python 3's csv module on the same file, run in
// the same process run (BM_Python*, skipped without python3); the file's path is
// printed, and ZV_KEEP_BENCH_FILES=1 keeps it for reading it again by hand.
#include "foundation/QBCSVReader.h"
#include "foundation/QBCSVRowConverter.h"
#include "foundation/QBCSVStreamReader.h"
#include "foundation/QBCSVWriter.h"
#include "platform/QBDecimal.h"
#include "foundation/QBTextEncoding.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

namespace {

// Compared with the text's size() in UTF-16 units while the file is built, not with its bytes. The
// row that crosses the limit is still finished, so the file comes out slightly larger than this.
constexpr qsizetype targetSize = 50 * 1000 * 1000;
// Handed as the encoding to CSVTextFromFile, readFile and QBDataFromString alike, so reading and
// writing have to agree on this one value.
constexpr qint64 utf8 = 4;

// Builds the statement once and keeps it in three forms: the file for the readers and Python, its
// bytes for the throughput figures, and the unformatted rows for BM_WriteCsv. The temporary folder
// owns the files and, unless told to keep them, deletes them when the fixture is destroyed at
// exit.
struct Fixture {
    QTemporaryDir folder;
    QString path;
    QByteArray bytes;
    QList<QVariantList> rows;

    Fixture()
    {
        // The test is for an empty variable, not for the value 1: any non-empty value keeps the
        // folder, even 0.
        folder.setAutoRemove(qEnvironmentVariableIsEmpty("ZV_KEEP_BENCH_FILES"));
        path = folder.filePath(QStringLiteral("statement.csv"));
        // The comma, the quotation marks and the accented letter are there so that quoted fields
        // and multi-byte characters occur in the data. The accented letter is one unit in the
        // QString but two bytes in UTF-8, which makes the file longer than the text.
        const QStringList payees {"Supermarket", "Rent", "Caf\u00e9 de la Gare", "Fuel, Station 12",
                                  "Pharmacy \"Central\"", "Salary", "Electricity", "Bookshop"};
        const QStringList categories {"Groceries", "Housing", "Dining", "Transport", "Health", "Income"};
        // A fixed seed gives the same rows on each run of a build, so that timings of separate
        // runs can be compared.
        QRandomGenerator random(42);
        QString text = QStringLiteral("Date,Payee,Amount,Category,Memo\n");
        while (text.size() < targetSize) {
            // bounded() leaves out its upper end: the first part runs from 1 to 499999 and is
            // never zero, and the last argument is true for three of the four possible draws.
            const QBDecimal amount = QBDecimal::fromParts(random.bounded(1, 500000), -2, random.bounded(4) != 0);
            // Months run from 1 to 12 and days from 1 to 28, so each date exists in whatever month
            // is drawn; a 3 is padded to 03. About one memo in five holds a line break, so a row
            // of the file is not the same as a line of it.
            QVariantList row {QStringLiteral("2024-%1-%2")
                                  .arg(random.bounded(1, 13), 2, 10, QLatin1Char('0'))
                                  .arg(random.bounded(1, 29), 2, 10, QLatin1Char('0')),
                              payees[random.bounded(payees.size())], QVariant::fromValue(amount),
                              categories[random.bounded(categories.size())],
                              random.bounded(5) == 0 ? QStringLiteral("note\non two lines") : QString()};
            text += QB::CSVLineWithSeparator(row, QStringLiteral(","));
            // Moved only after the line was made from it, as a moved-from row no longer has
            // dependable contents.
            rows.append(std::move(row));
        }
        bytes = text.toUtf8();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        // Flushes what QFile still buffers, since the readers and the Python process open the file
        // by its path while the fixture lives on.
        file.close();
        // Goes to stderr to stay out of the results, which the benchmark library prints on stdout
        // by default.
        std::fprintf(stderr, "CSV file: %s (%lld bytes, %lld rows)\n", qPrintable(path),
                     static_cast<long long>(bytes.size()), static_cast<long long>(rows.size()));
    }
};

// The file is made at the first call, not at program start. The benchmarks call this ahead of
// their timing loops, so building the 50 MB is never timed, and all of them share one instance.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// An unreadable file gives an empty optional and marks the benchmark as failed. SkipWithError does
// not itself leave the calling function.
std::optional<QString> readText(benchmark::State& state, const QString& path)
{
    std::optional<QString> text = QB::CSVTextFromFile(path, utf8);
    if (!text)
        state.SkipWithError("cannot read the file");
    return text;
}

void BM_DecodeCsv(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto text = readText(state, f.path);
        benchmark::DoNotOptimize(text->size());
    }
    // Counts the file's UTF-8 bytes, not the decoded text, so that all the benchmarks here share
    // one scale: 10 iterations over 50,000,000 bytes count as 500,000,000.
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_DecodeCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rows as views straight from the file: what an importer that maps fields itself pays.
void BM_StreamCsv(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        qint64 fields = 0;
        // Adds the number of fields and the length of the last one, so that both the span and a
        // view are really read: the header row gives 5 + 4 = 9. The callback keeps only the sum,
        // so no view is used after it returns. back() needs a row with at least one field.
        const bool read = QBCSVStreamReader::readFile(f.path, utf8, u",", [&fields](std::span<const QStringView> row) {
            fields += qint64(row.size()) + row.back().size();
            return true;
        });
        if (!read)
            state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_StreamCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same over a text decoded whole first (as CSVRowsWithSeparator reads).
void BM_StreamCsvText(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto text = readText(state, f.path);
        if (!text)
            return;
        qint64 fields = 0;
        // Declared after the text it reads, and so destroyed before it. Decoding is inside the
        // timed loop too; the difference from BM_DecodeCsv is roughly the cost of splitting.
        QBCSVStreamReader reader(*text, QStringLiteral(","));
        while (reader.readRow())
            fields += qint64(reader.fields().size()) + reader.fields().back().size();
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_StreamCsvText)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rows as header maps, each dropped before the next (as csv.DictReader hands them out),
// so the converter fills the one map again in place.
void BM_StreamCsvMaps(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        qint64 fields = 0;
        // The converter and the map live outside the callback because they are used from row to
        // row, but are made anew for each iteration, so that every pass starts with the header
        // again.
        QBCSVRowConverter converter(true, false);
        QVariantMap row;
        const bool read =
            QBCSVStreamReader::readFile(f.path, utf8, u",", [&](std::span<const QStringView> fieldViews) {
                if (converter.map(fieldViews, &row))
                    fields += row.size();
                return true;
            });
        if (!read)
            state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_StreamCsvMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCsv(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto text = readText(state, f.path);
        if (!text)
            return;
        QStringList header;
        // The finished list and the decoded text are both alive until the iteration ends, so the
        // time includes building all the rows and freeing them.
        const QVariantList rows = QB::CSVRowsWithSeparator(*text, QStringLiteral(","), state.range(0) != 0, false, &header);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadCsv)->Arg(0)->ArgName("header")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows kept flat, as the CSV panel keeps them (beside BM_PythonCsv keep 1).
void BM_ReadCsvTable(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto text = readText(state, f.path);
        if (!text)
            return;
        const QBCSVTable table = QB::CSVTableWithSeparator(*text, QStringLiteral(","), state.range(0) != 0, false);
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadCsvTable)->Arg(0)->ArgName("header")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same straight from the file, as the panel reads a file with no line to skip.
void BM_StreamCsvTable(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QBCSVRowConverter converter(true, false);
        QBCSVTable table;
        // Set before the first row is appended, so that the whole table is filled under one
        // setting.
        table.setMapsRows(true);
        const bool read = QBCSVStreamReader::readFile(f.path, utf8, u",", [&](std::span<const QStringView> fields) {
            converter.appendRow(fields, &table);
            return true;
        });
        if (!read)
            state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_StreamCsvTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Python 3 reads the same file, timing only its own loop over the rows
// (interpreter start-up excluded): csv.reader for header 0, csv.DictReader for 1;
// keep 0 drops each row (beside BM_StreamCsv*), keep 1 lists them all (beside BM_ReadCsv).
void BM_PythonCsv(benchmark::State& state)
{
    Fixture& f = fixture();
    // The clock starts before open(), so opening and decoding count as they do in the C++ readers.
    // With -c, argv[0] is "-c" itself, hence the path is argv[1], header argv[2] and keep argv[3].
    // The empty newline leaves line breaks inside quoted fields to the csv module.
    const QString script = QStringLiteral(
        "import csv, sys, time\n"
        "t = time.perf_counter()\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    rows = csv.DictReader(f) if sys.argv[2] == '1' else csv.reader(f)\n"
        "    n = len(list(rows)) if sys.argv[3] == '1' else sum(1 for _ in rows)\n"
        "print(time.perf_counter() - t)\n");
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, f.path, QString::number(state.range(0)),
                                              QString::number(state.range(1))});
        // -1 switches off the default 30-second limit. A missing python3 also ends here, as
        // waiting for a process that never started returns false; an exception in the script gives
        // a non-zero exit code.
        if (!python.waitForFinished(-1) || python.exitCode() != 0) {
            state.SkipWithError("python3 did not run");
            return;
        }
        bool ok = false;
        const double seconds = python.readAllStandardOutput().trimmed().toDouble(&ok);
        if (!ok) {
            state.SkipWithError("python3 gave no time");
            return;
        }
        // Reports the script's own seconds as the iteration's time, which is why the registration
        // needs UseManualTime.
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
// The product makes four runs, header 0 or 1 with keep 0 or 1, reaching the function as range(0)
// and range(1). At three iterations each, python3 is started 12 times.
BENCHMARK(BM_PythonCsv)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"header", "keep"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_WriteCsv(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString out = f.folder.filePath(QStringLiteral("written.csv"));
    for (auto _ : state) {
        QString text;
        // Enough for the whole text without growing: UTF-8 never takes fewer bytes than UTF-16
        // takes units.
        text.reserve(f.bytes.size());
        for (const QVariantList& row : f.rows)
            text += QB::CSVLineWithSeparator(row, QStringLiteral(","));
        const auto bytes = QBDataFromString(text, utf8);
        QFile file(out);
        // WriteOnly empties the file of the previous iteration. Comparing the count catches a
        // short write as well as a failed one, and the QFile closes at the end of the body, within
        // the timed part.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()) {
            state.SkipWithError("cannot write the file");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
