// The invoices screen on generated documents of 1k, 10k and 100k invoices of
// ten items each:
// - building the list's rows, and the rows after one search keystroke matching
//   item titles only;
// - the information line over the shown invoices after an item amount moved;
// - the earlier-items menu's titles over 50k distinct titles, for a keystroke matching few or none
//   (the titles are sorted once per change of the set, not per keystroke);
// - the floor: summing amountWithoutTaxes over every invoice in a plain loop.
// All should grow linearly. Rendering is measured by InvoicingBench (the engine),
// the PDFs of a 500-item invoice and of a 50-invoice mail by InvoicePDFBench (the web views).
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "accounts/ZVCurrency.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "invoicing/screens/ZVInvoiceItemsDataSource.h"
#include "invoicing/screens/ZVInvoicesDataSource.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"

namespace {

constexpr int ItemsPerInvoice = 10;

// Completions are kept only for documents open in a window.
class OpenDocument : public QBDatabaseManagerDocument {};

struct Document {
    QTemporaryDir folder;
    OpenDocument open;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
};

std::unique_ptr<Document> makeDocument(int invoices, int distinctTitles = 60)
{
    auto made = std::make_unique<Document>();
    QBError error;
    made->manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(made->folder.filePath(QStringLiteral("bench.zdb"))), &made->open, false, false, &error);
    if (!made->manager)
        return nullptr;
    QBDatabaseManager* manager = made->manager.get();
    manager->disableUndoRegistration();
    made->library = made->manager->library();
    auto* euro = QBDatabaseObject::create<ZVCurrency>(manager);
    euro->setCode(QStringLiteral("EUR"));
    made->library->addCurrencies({euro});
    QList<ZVInvoice*> all;
    int title = 0;
    for (int i = 0; i < invoices; ++i) {
        auto* invoice = QBDatabaseObject::create<ZVInvoice>(manager);
        invoice->setNumber(QStringLiteral("2026-%1").arg(i, 6, 10, QLatin1Char('0')));
        QList<ZVInvoiceItem*> items;
        for (int n = 0; n < ItemsPerInvoice; ++n) {
            auto* item = QBDatabaseObject::create<ZVInvoiceItem>(manager);
            item->setTitle(QStringLiteral("Service %1").arg(title++ % distinctTitles));
            item->setAmount(QBDecimal(10 + n));
            item->setQuantity(QBDecimal(1 + n % 3));
            items.append(item);
        }
        invoice->addItems(items);
        all.append(invoice);
    }
    ZVLibraryInvoicing::of(made->library).addInvoices(all);
    return made;
}

Document& document(int invoices)
{
    static std::map<int, std::unique_ptr<Document>> made;
    std::unique_ptr<Document>& slot = made[invoices];
    if (!slot)
        slot = makeDocument(invoices);
    return *slot;
}

void BM_ListBuild(benchmark::State& state)
{
    Document& doc = document(int(state.range(0)));
    for (auto _ : state) {
        ZVInvoicesDataSource list;
        list.setDatabaseManager(doc.manager.get());
        benchmark::DoNotOptimize(list.rows().size());
    }
}

void BM_SearchKeystroke(benchmark::State& state)
{
    Document& doc = document(int(state.range(0)));
    ZVInvoicesDataSource list;
    list.setDatabaseManager(doc.manager.get());
    list.rows();
    bool longer = false;
    for (auto _ : state) {
        // Item titles only: no number, title or client holds the text.
        list.setSearchString(longer ? QStringLiteral("service 42") : QStringLiteral("service 4"));
        list.observer()->makeUpdates();
        benchmark::DoNotOptimize(list.rows().size());
        longer = !longer;
    }
}

void BM_InfoLineAfterAnAmountEdit(benchmark::State& state)
{
    Document& doc = document(int(state.range(0)));
    ZVInvoicesDataSource list;
    list.setDatabaseManager(doc.manager.get());
    ZVInvoiceItem* item = ZVLibraryInvoicing::of(doc.library).invoices().first()->items().first();
    int amount = 0;
    for (auto _ : state) {
        item->setAmount(QBDecimal(100 + (amount++ % 7)));
        benchmark::DoNotOptimize(list.infoForInvoices(list.shownInvoices(), false));
    }
}

void BM_EarlierItemsKeystroke(benchmark::State& state)
{
    static std::unique_ptr<Document> doc = makeDocument(5000, 50000);
    ZVInvoiceItemsDataSource items;
    items.setDatabaseManager(doc->manager.get());
    items.earlierTitles(QString());
    bool longer = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(items.earlierTitles(longer ? QStringLiteral("ce 49999") : QStringLiteral("no such title")));
        longer = !longer;
    }
}

void BM_SumFloor(benchmark::State& state)
{
    Document& doc = document(int(state.range(0)));
    for (auto _ : state) {
        QBDecimal sum;
        for (const ZVInvoice* invoice : ZVLibraryInvoicing::of(doc.library).invoices())
            sum = sum + invoice->amountWithoutTaxes();
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_ListBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoLineAfterAnAmountEdit)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarlierItemsKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
