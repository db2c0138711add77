// Invoice PDFs through the web view, offscreen:
// - one invoice of 500 items rendered with the default template and written as
//   PDF, beside the rendering alone (its floor; InvoicingBench has the engine);
// - the mail of 50 invoices of ten items: the 50 PDFs started at once as the
//   mail command starts them, measured until the last is written (composing
//   the messages is the mail program's work and is left out).
// The renderings are asynchronous: the loop only spins the event loop until
// the completions arrive, as the program's main thread does. As root, run it
// with QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

#include "accounts/ZVCurrency.h"
#include "controls/web/QBGeneratedContentSchemeHandler.h"
#include "controls/web/QBWebHTMLPrinter.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"

// The distribution's WebEngine keeps process-wide caches to the end.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

constexpr qreal PageWidth = 538; // A4 less 10 mm margins, in points
constexpr int WaitMilliseconds = 120000;

struct Document {
    QTemporaryDir folder;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVInvoiceTemplate* made = nullptr;
    QList<ZVInvoice*> invoices;
};

ZVInvoiceItem* newItem(QBDatabaseManager* manager, int i)
{
    auto* item = QBDatabaseObject::create<ZVInvoiceItem>(manager);
    item->setTitle(QStringLiteral("Item %1").arg(i));
    item->setAmount(QBDecimal(10 + i % 7));
    item->setQuantity(QBDecimal(1 + i % 3));
    item->setTaxesRate(QBDecimal::fromString(i % 2 ? u"0.2" : u"0.055"));
    item->setTaxesName(i % 2 ? QStringLiteral("VAT") : QStringLiteral("Reduced VAT"));
    return item;
}

std::unique_ptr<Document> makeDocument(int invoices, int items)
{
    auto made = std::make_unique<Document>();
    QBError error;
    made->manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(made->folder.filePath(QStringLiteral("bench.zdb"))), nullptr, false, false, &error);
    if (!made->manager)
        return nullptr;
    QBDatabaseManager* manager = made->manager.get();
    manager->disableUndoRegistration();
    ZVLibrary* library = made->manager->library();
    auto* euro = QBDatabaseObject::create<ZVCurrency>(manager);
    euro->setCode(QStringLiteral("EUR"));
    library->addCurrencies({euro});
    auto* client = QBDatabaseObject::create<QBZVClient>(manager);
    client->setName(QStringLiteral("Zoe Walker"));
    ZVLibraryInvoicing::of(library).addClients({client});
    for (int i = 0; i < invoices; ++i) {
        auto* invoice = QBDatabaseObject::create<ZVInvoice>(manager);
        invoice->setClient(client);
        QList<ZVInvoiceItem*> list;
        for (int n = 0; n < items; ++n)
            list.append(newItem(manager, n));
        invoice->addItems(list);
        made->invoices.append(invoice);
    }
    ZVLibraryInvoicing::of(library).addInvoices(made->invoices);
    made->made = QBDatabaseObject::create<ZVInvoiceTemplate>(manager);
    ZVLibraryInvoicing::of(library).addInvoiceTemplates({made->made});
    return made;
}

QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
}

// Starts every rendering, then spins the event loop until each has completed.
bool writePDFs(Document& doc, qsizetype count)
{
    int pending = int(count);
    bool failed = false;
    QEventLoop loop;
    for (qsizetype i = 0; i < count; ++i) {
        const QString html = doc.made->contentForInvoice(doc.invoices[i]);
        const QString path = doc.folder.filePath(QStringLiteral("invoice-%1.pdf").arg(i));
        QBWebHTMLPrinter::shared().exportPDF(html, PageWidth, a4(), path, [&](const QBError& error) {
            failed = failed || !error.isNull();
            if (--pending == 0)
                loop.quit();
        });
    }
    QTimer::singleShot(WaitMilliseconds, &loop, &QEventLoop::quit);
    if (pending > 0)
        loop.exec();
    return pending == 0 && !failed;
}

void BM_PDFOf500Items(benchmark::State& state)
{
    static std::unique_ptr<Document> doc = makeDocument(1, 500);
    for (auto _ : state)
        if (!doc || !writePDFs(*doc, 1)) {
            state.SkipWithError("the web view wrote no PDF");
            break;
        }
}

void BM_RenderingOf500ItemsAlone(benchmark::State& state)
{
    static std::unique_ptr<Document> doc = makeDocument(1, 500);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->made->contentForInvoice(doc->invoices.first()));
}

void BM_MailOf50Invoices(benchmark::State& state)
{
    static std::unique_ptr<Document> doc = makeDocument(50, 10);
    for (auto _ : state)
        if (!doc || !writePDFs(*doc, doc->invoices.size())) {
            state.SkipWithError("the web view wrote no PDF");
            break;
        }
    state.SetItemsProcessed(state.iterations() * 50);
}

} // namespace

BENCHMARK(BM_PDFOf500Items)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderingOf500ItemsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MailOf50Invoices)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QBGeneratedContentSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The web pages go before their profile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
