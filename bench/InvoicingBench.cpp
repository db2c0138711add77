// Invoicing on generated documents of 1k, 10k and 100k invoices of ten items,
// each paid by one cleared transaction, for 100 clients in 10 groups:
// - reading every invoice's, client's, group's and the company's totals once
//   after a change rate moved (which invalidates them all), beside the change
//   alone;
// - rendering an invoice of 50, 500 and 5,000 items with the default template,
//   beside the floor: the same item texts appended to one string.
// Both should grow linearly.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVClientsGroup.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// Ten groups of ten give 100 clients. Invoices are dealt to them in turn, so 1,000 invoices leave
// ten per client and 100,000 leave a thousand.
constexpr int Groups = 10;
constexpr int ClientsPerGroup = 10;
constexpr int ItemsPerInvoice = 10;

// The folder is declared before the manager because members are destroyed in reverse order: the
// database goes first, then the directory that holds its file.
struct Document {
    QTemporaryDir folder;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
    ZVCurrency* euro = nullptr;
    ZVCurrency* dollar = nullptr;
    ZVCompany* company = nullptr;
    QList<ZVClientsGroup*> groups;
    QList<QBZVClient*> clients;
};

// Rates go in as text and not as a double, so that 0.055 or 0.9 never picks up binary rounding on
// the way.
QBDecimal decimal(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

// Values follow from the index, so each run builds the same items. Item 5 gets amount 10 + 5 = 15,
// quantity 1 + 2 = 3 and, being odd, the 0.2 rate. The rate and its name must switch on the same
// parity.
ZVInvoiceItem* newItem(QBDatabaseManager* manager, int i)
{
    auto* item = QBDatabaseObject::create<ZVInvoiceItem>(manager);
    item->setTitle(QStringLiteral("Item %1").arg(i));
    item->setAmount(QBDecimal(10 + i % 7));
    item->setQuantity(QBDecimal(1 + i % 3));
    item->setTaxesRate(decimal(i % 2 ? "0.2" : "0.055"));
    item->setTaxesName(i % 2 ? QStringLiteral("VAT") : QStringLiteral("Reduced VAT"));
    return item;
}

// Returns null when the database can't be opened.
std::unique_ptr<Document> makeDocument(int invoices)
{
    auto made = std::make_unique<Document>();
    QBError error;
    made->manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(made->folder.filePath(QStringLiteral("bench.zdb"))), nullptr, false, false, &error);
    if (!made->manager)
        return nullptr;
    QBDatabaseManager* manager = made->manager.get();
    // Comes before the first object is created and is not reverted here, so the rate changes in
    // the timed loops run under the same setting.
    manager->disableUndoRegistration();
    made->library = made->manager->library();
    made->euro = QBDatabaseObject::create<ZVCurrency>(manager);
    made->euro->setCode(QStringLiteral("EUR"));
    made->dollar = QBDatabaseObject::create<ZVCurrency>(manager);
    made->dollar->setCode(QStringLiteral("USD"));
    // The timed loops begin with 0.95, so on a fresh document their first change already differs
    // from this rate.
    made->dollar->setChangeRate(decimal("0.9"));
    made->library->addCurrencies({made->euro, made->dollar});
    // A company that the new database already holds is reused; one is created only when there is
    // none.
    made->company = ZVLibraryInvoicing::of(made->library).companies().isEmpty() ? nullptr : ZVLibraryInvoicing::of(made->library).companies().first();
    if (!made->company) {
        made->company = QBDatabaseObject::create<ZVCompany>(manager);
        ZVLibraryInvoicing::of(made->library).addCompanies({made->company});
    }
    for (int g = 0; g < Groups; ++g) {
        auto* group = QBDatabaseObject::create<ZVClientsGroup>(manager);
        // The group itself enters the library through addClients, while its clients are attached
        // to the group alone.
        ZVLibraryInvoicing::of(made->library).addClients({group});
        made->groups.append(group);
        for (int c = 0; c < ClientsPerGroup; ++c) {
            auto* client = QBDatabaseObject::create<QBZVClient>(manager);
            group->addClients({client});
            made->clients.append(client);
        }
    }
    auto* account = QBDatabaseObject::create<ZVAccount>(manager);
    made->library->addAccounts({account});
    // The payments are held in dollars and the rate of the dollar is what the benchmarks move, so
    // paid amounts depend on it.
    account->setCurrency(made->dollar);
    QList<ZVInvoice*> all;
    QSet<ZVTransaction*> payments;
    for (int i = 0; i < invoices; ++i) {
        auto* invoice = QBDatabaseObject::create<ZVInvoice>(manager);
        invoice->setClient(made->clients[i % made->clients.size()]);
        QList<ZVInvoiceItem*> items;
        for (int n = 0; n < ItemsPerInvoice; ++n)
            items.append(newItem(manager, n));
        invoice->addItems(items);
        auto* payment = QBDatabaseObject::create<ZVTransaction>(manager);
        payment->setStatus(ZVTransactionStatus::clearedStatus());
        ZVAbstractTransactionSplit* split = payment->addSplit();
        // Payments cycle from 50 to 149: invoice 0 is paid 50, invoice 120 is paid 70.
        split->setAmount(QBDecimal(50 + i % 100));
        split->setInvoice(invoice);
        payments.insert(payment);
        all.append(invoice);
    }
    account->addTransactions(payments);
    ZVLibraryInvoicing::of(made->library).addInvoices(all);
    return made;
}

// Builds a document on first request and keeps it to the end of the process. Benchmarks of the
// same size share it, so whatever one changes, such as the dollar's rate, is still there for the
// next.
Document& document(int invoices)
{
    static std::map<int, std::unique_ptr<Document>> made;
    std::unique_ptr<Document>& slot = made[invoices];
    if (!slot)
        slot = makeDocument(invoices);
    return *slot;
}

// Mixes remaining, group and paid amounts, so the result has no meaning of its own. It exists to
// force the reads and to give the caller one value that depends on them.
QBDecimal readEveryTotal(Document& doc)
{
    QBDecimal sum;
    for (ZVInvoice* invoice : ZVLibraryInvoicing::of(doc.library).invoices())
        sum = sum + invoice->remainingAmount();
    for (ZVClientsGroup* group : doc.groups)
        sum = sum + group->amount();
    return sum + doc.company->paidAmount();
}

void BM_TotalsAfterARateChange(benchmark::State& state)
{
    Document& doc = document(int(state.range(0)));
    bool flip = false;
    for (auto _ : state) {
        // Alternates 0.95, 0.9, 0.95, so that consecutive iterations never set the same rate
        // twice.
        doc.dollar->setChangeRate(decimal(flip ? "0.9" : "0.95"));
        flip = !flip;
        benchmark::DoNotOptimize(readEveryTotal(doc));
    }
    // Counts invoices: three iterations over 10,000 make 30,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RateChangeAlone(benchmark::State& state)
{
    Document& doc = document(int(state.range(0)));
    // Computes the totals before timing starts, so that the first change finds them filled.
    readEveryTotal(doc);
    bool flip = false;
    for (auto _ : state) {
        doc.dollar->setChangeRate(decimal(flip ? "0.9" : "0.95"));
        flip = !flip;
        // Reads one invoice only, so that the next change has something to invalidate.
        benchmark::DoNotOptimize(ZVLibraryInvoicing::of(doc.library).invoices().first()->amount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Plain pointers that own nothing, so returning a copy is cheap.
struct Rendering {
    Document* doc = nullptr;
    ZVInvoice* invoice = nullptr;
    ZVInvoiceTemplate* made = nullptr;
};

Rendering rendering(int items)
{
    // Every item count uses the same 1,000-invoice document, which the totals benchmarks share.
    Document& doc = document(1000);
    static std::map<int, Rendering> made;
    Rendering& slot = made[items];
    // A new map slot holds null pointers, and a null invoice marks it as not built yet. Later
    // calls for the same item count return the same invoice and template.
    if (!slot.invoice) {
        QBDatabaseManager* manager = doc.manager.get();
        slot.doc = &doc;
        slot.invoice = QBDatabaseObject::create<ZVInvoice>(manager);
        slot.invoice->setClient(doc.clients.first());
        QList<ZVInvoiceItem*> list;
        for (int n = 0; n < items; ++n)
            list.append(newItem(manager, n));
        slot.invoice->addItems(list);
        slot.made = QBDatabaseObject::create<ZVInvoiceTemplate>(manager);
    }
    return slot;
}

void BM_RenderDefaultTemplate(benchmark::State& state)
{
    // Fetched before the loop, so creating the invoice and its items is not timed.
    const Rendering made = rendering(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(made.made->contentForInvoice(made.invoice));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: the item texts the template prints, appended.
void BM_RenderFloor(benchmark::State& state)
{
    const Rendering made = rendering(int(state.range(0)));
    // The variables are computed once, outside the loop, so the floor pays for map lookups and
    // appending but not for working out the amounts.
    const QVariantList items = ZVInvoiceTemplate::variablesForInvoice(made.invoice)["items"].toList();
    for (auto _ : state) {
        QString out;
        for (const QVariant& item : items) {
            const QVariantMap map = item.toMap();
            out += QStringLiteral("<tr><td>") + map["totalWithoutTaxes"].toString() + map["total"].toString()
                   + map["taxesRate"].toString() + QStringLiteral("</td></tr>\n");
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Benchmarks run in registration order by default, so the totals are measured before rendering()
// attaches its larger invoices to the first client of the shared document.
BENCHMARK(BM_TotalsAfterARateChange)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RateChangeAlone)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// From here the argument is the number of items in one invoice, no longer the number of invoices.
BENCHMARK(BM_RenderDefaultTemplate)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFloor)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Templates render to strings, so a core application without a display is enough.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Documents are built on demand, so a filtered run only pays for the sizes it uses.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
