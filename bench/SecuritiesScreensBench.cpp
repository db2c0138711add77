// The securities screen on an in-memory model kept in a temporary document:
// - the graph's reload and one paint with 1, 4 and 12 securities of 5,000 and
//   50,000 quotes, beside the floor (one std::sort of the same quotes by date);
// - the quotes list of 50,000 rows (one observer pass);
// - a CSV import of 100,000 rows into one security (the day test is a hash lookup).
// The positions pane's reload is the positions computation (SecuritiesBench) plus a
// merge; its floor is there.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>

#include <algorithm>

#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "foundation/QBProcessMemory.h"
#include "platform/QBUndoManager.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "securities/screens/ZVQuotesDataSource.h"
#include "securities/screens/ZVQuotesImport.h"
#include "securities/screens/ZVSecuritiesGraphView.h"

namespace {

// A fixed day keeps the data the same whenever the benchmark runs. The newest quote falls on it,
// and main sets the clock to its noon.
const QDateTime Today(QDate(2026, 6, 15), QTime(0, 0), Qt::UTC);

// The folder is declared first and so destroyed last, after the manager has let go of the file
// inside it.
struct Model {
    QTemporaryDir folder;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
    ZVCurrency* currency = nullptr;

    Model()
    {
        QBError error;
        manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder.filePath("bench.zdb")),
                                                             nullptr, false, false, &error);
        library = manager->library();
        manager->undoManager()->disableUndoRegistration();
        currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        library->addCurrencies({currency});
    }

    // Accepts zero quotes, which gives the import benchmark an empty security to fill.
    ZVSecurity* addSecurity(int quotes)
    {
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        ZVLibrarySecurities::of(library).addSecurities({security});
        security->setCurrency(currency);
        QList<ZVQuote*> made;
        made.reserve(quotes);
        // Arrival order is not date order: newest first.
        for (int q = 0; q < quotes; ++q) {
            auto* quote = QBDatabaseObject::create<ZVQuote>(manager.get());
            quote->setDate(Today.addDays(-q));
            // As 7 and 50 share no factor, fifty consecutive quotes take every price from 100 to
            // 149 once, in jumps: 100, 107, 114 and so on, with 149 followed by 106.
            quote->setValue(QBDecimal::fromString(QString::number(100 + (q * 7) % 50)));
            made << quote;
        }
        security->addQuotes(made);
        return security;
    }
};

// Adds new securities to the model on each call and returns just those. The pointers are for use
// while the model lives.
QList<ZVSecurity*> securitiesOf(Model& model, int count, int quotes)
{
    QList<ZVSecurity*> list;
    for (int i = 0; i < count; ++i)
        list << model.addSecurity(quotes);
    return list;
}

void GraphReloadAndPaint(benchmark::State& state)
{
    Model model;
    const QList<ZVSecurity*> securities = securitiesOf(model, int(state.range(0)), int(state.range(1)));
    ZVSecuritiesGraphView graph;
    graph.resize(1200, 600);
    graph.setSecurities(securities);
    // Made after the resize so that it has the graph's size, and reused by every round, which
    // keeps its allocation out of the timing.
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        graph.reloadData();
        // Lives for one round only. Qt allows one active painter on an image at a time, so this
        // one has to end before the next round opens another.
        QPainter painter(&image);
        graph.drawPass(&painter);
    }
}

// Same setup as GraphReloadAndPaint without the painter, so the difference between the two results
// is the cost of painting.
void GraphReloadOnly(benchmark::State& state)
{
    Model model;
    const QList<ZVSecurity*> securities = securitiesOf(model, int(state.range(0)), int(state.range(1)));
    ZVSecuritiesGraphView graph;
    graph.resize(1200, 600);
    graph.setSecurities(securities);
    for (auto _ : state)
        graph.reloadData();
}

void FloorSortQuotes(benchmark::State& state)
{
    Model model;
    const QList<ZVSecurity*> securities = securitiesOf(model, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        for (ZVSecurity* security : securities) {
            // A local copy: QList detaches when it is written to, so the sort leaves the source
            // list alone and each round sorts the same input order.
            QList<ZVQuote*> quotes = security->quotes();
            std::sort(quotes.begin(), quotes.end(), [](ZVQuote* a, ZVQuote* b) { return a->date() < b->date(); });
            benchmark::DoNotOptimize(quotes.data());
        }
    }
}

void QuotesListOf50000Rows(benchmark::State& state)
{
    Model model;
    ZVSecurity* security = model.addSecurity(50000);
    ZVQuotesDataSource list;
    list.setDatabaseManager(model.manager.get());
    for (auto _ : state) {
        // Emptied first, so that each round goes from nothing to the full list instead of setting
        // the same security over itself.
        list.observer()->setObservedObjects({});
        list.observer()->setObservedObjects({security});
        // Called within the timed loop and before the count is read, since this pass is what is
        // being measured.
        list.observer()->makeUpdates();
        benchmark::DoNotOptimize(list.observer()->objects().size());
    }
}

void CSVImportOf100000Rows(benchmark::State& state)
{
    QVariantList rows;
    rows.reserve(100000);
    // Each row has its own day, from 15 June 2026 back to 1752, so no two rows of the file compete
    // for one date.
    for (int i = 0; i < 100000; ++i)
        rows << QVariantMap{{QStringLiteral("Day"), Today.addDays(-i).date().toString(Qt::ISODate)},
                            {QStringLiteral("Price"), QString::number(10 + i % 90)}};
    // Maps the field to the column heading: the date is read from Day and the value from Price.
    const QVariantMap mapping{{QStringLiteral("date"), QStringLiteral("Day")}, {QStringLiteral("value"), QStringLiteral("Price")}};
    QBDateFormatter dates;
    // Must match the ISO text written into the rows above, such as 2026-06-15.
    dates.setDateFormat(QStringLiteral("yyyy-MM-dd"));
    QBNumberFormatter numbers;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed below while the clock is stopped; a local
        // object would be torn down at the end of the round with the clock running.
        auto model = std::make_unique<Model>();
        ZVSecurity* security = model->addSecurity(0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ZVQuotesImport::importRows({security}, security, rows, mapping, dates, numbers).imported);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

} // namespace

// Six combinations, read back as range(0) for the securities and range(1) for the quotes. The
// largest holds 12 * 50,000 = 600,000 quotes.
#define SHAPES ->ArgsProduct({{1, 4, 12}, {5000, 50000}})->ArgNames({"securities", "quotes"})->Unit(benchmark::kMillisecond)
BENCHMARK(GraphReloadAndPaint) SHAPES;
BENCHMARK(GraphReloadOnly) SHAPES;
BENCHMARK(FloorSortQuotes) SHAPES;
BENCHMARK(QuotesListOf50000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(CSVImportOf100000Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    // Has to be set before the application object is built, because Qt picks its platform plugin
    // then. With offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Stays in scope until main returns, so it covers every benchmark run below.
    const QBScopedClock clock(Today.addSecs(12 * 3600));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
