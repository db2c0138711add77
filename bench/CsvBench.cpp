// Reading and writing a 50 MB CSV statement file: decode, split into rows,
// and the reverse. Compare with `wc -l` on the same file as the floor.
#include "foundation/QBCSVReader.h"
#include "foundation/QBCSVWriter.h"
#include "platform/QBDecimal.h"
#include "foundation/QBTextEncoding.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qsizetype targetSize = 50 * 1000 * 1000;
constexpr qint64 utf8 = 4;

struct Fixture {
    QTemporaryDir folder;
    QString path;
    QByteArray bytes;
    QList<QVariantList> rows;

    Fixture()
    {
        folder.setAutoRemove(qEnvironmentVariableIsEmpty("ZV_KEEP_BENCH_FILES"));
        path = folder.filePath(QStringLiteral("statement.csv"));
        const QStringList payees {"Supermarket", "Rent", "Caf\u00e9 de la Gare", "Fuel, Station 12",
                                  "Pharmacy \"Central\"", "Salary", "Electricity", "Bookshop"};
        const QStringList categories {"Groceries", "Housing", "Dining", "Transport", "Health", "Income"};
        QRandomGenerator random(42);
        QString text = QStringLiteral("Date,Payee,Amount,Category,Memo\n");
        while (text.size() < targetSize) {
            const QBDecimal amount = QBDecimal::fromParts(random.bounded(1, 500000), -2, random.bounded(4) != 0);
            QVariantList row {QStringLiteral("2024-%1-%2")
                                  .arg(random.bounded(1, 13), 2, 10, QLatin1Char('0'))
                                  .arg(random.bounded(1, 29), 2, 10, QLatin1Char('0')),
                              payees[random.bounded(payees.size())], QVariant::fromValue(amount),
                              categories[random.bounded(categories.size())],
                              random.bounded(5) == 0 ? QStringLiteral("note\non two lines") : QString()};
            text += QB::CSVLineWithSeparator(row, QStringLiteral(","));
            rows.append(std::move(row));
        }
        bytes = text.toUtf8();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        file.close();
        std::fprintf(stderr, "CSV file: %s (%lld bytes, %lld rows)\n", qPrintable(path),
                     static_cast<long long>(bytes.size()), static_cast<long long>(rows.size()));
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_ReadCsv(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the file");
            return;
        }
        const auto text = QBStringFromData(file.readAll(), utf8);
        QStringList header;
        const QVariantList rows = QB::CSVRowsWithSeparator(*text, QStringLiteral(","), state.range(0) != 0, false, &header);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadCsv)->Arg(0)->ArgName("header")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteCsv(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString out = f.folder.filePath(QStringLiteral("written.csv"));
    for (auto _ : state) {
        QString text;
        text.reserve(f.bytes.size());
        for (const QVariantList& row : f.rows)
            text += QB::CSVLineWithSeparator(row, QStringLiteral(","));
        const auto bytes = QBDataFromString(text, utf8);
        QFile file(out);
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
