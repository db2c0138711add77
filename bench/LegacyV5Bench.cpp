// Converting a generated v5 store of 10k and 100k transactions (one split each,
// over 50 categories and 10 accounts) into a new document, beside opening the
// same ledger as a current document: both report the time of one run and the
// peak resident size ("peak_MB"). The conversion reads each table once and
// resolves relationships through primary-key maps, so both should grow linearly.
// The export writes the converted ledger back as a package: one context in
// memory, requests through hash maps, one prepared insert per entity.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "legacy/ZV5DocumentExporter.h"
#include "legacy/ZV5DocumentImporter.h"
#include "legacy/ZV5ManagedObjectContext.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVInitialData.h"

namespace {

constexpr int Accounts = 10;
constexpr int Categories = 50;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QVariant decimal(qint64 cents) { return QVariant::fromValue(QBDecimal::fromParts(QBDecimal::Mantissa(cents < 0 ? -cents : cents), -2, cents < 0)); }

// The package of a store with that many transactions, written once per size.
QString package(QTemporaryDir& folder, qint64 transactions)
{
    const QString path = folder.filePath(QStringLiteral("Bench%1.zelvadb").arg(transactions));
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(path + QStringLiteral("/StoreContent"));
    ZV5ManagedObjectContext context;
    ZV5ManagedObject* library = context.insert(QStringLiteral("Library"));
    library->setID(QStringLiteral("LIB"));
    ZV5ManagedObject* euro = context.insert(QStringLiteral("Currency"));
    euro->setID(QStringLiteral("EUR"));
    euro->setValue(QStringLiteral("fractionDigits"), 2);
    library->addObject(QStringLiteral("currencies"), euro);
    QList<ZV5ManagedObject*> categories;
    for (int i = 0; i < Categories; ++i) {
        ZV5ManagedObject* category = context.insert(QStringLiteral("Category"));
        category->setID(QStringLiteral("C%1").arg(i));
        category->setValue(QStringLiteral("name"), QStringLiteral("Category %1").arg(i));
        library->addObject(QStringLiteral("categories"), category);
        categories.append(category);
    }
    QList<ZV5ManagedObject*> accounts;
    for (int i = 0; i < Accounts; ++i) {
        ZV5ManagedObject* account = context.insert(QStringLiteral("Account"));
        account->setID(QStringLiteral("A%1").arg(i));
        account->setObject(QStringLiteral("currency"), euro);
        account->setObject(QStringLiteral("checkingAccountInfo"), context.insert(QStringLiteral("CheckingAccountInfo")));
        library->addObject(QStringLiteral("accounts"), account);
        accounts.append(account);
    }
    const QDateTime start(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC);
    for (qint64 n = 0; n < transactions; ++n) {
        ZV5ManagedObject* transaction = context.insert(QStringLiteral("Transaction"));
        transaction->setID(QStringLiteral("T%1").arg(n));
        transaction->setValue(QStringLiteral("date"), start.addDays(n % 3650));
        transaction->setValue(QStringLiteral("name"), QStringLiteral("Payee %1").arg(n % 500));
        transaction->setValue(QStringLiteral("amount"), decimal(-(n % 10000) - 1));
        accounts[int(n % Accounts)]->addObject(QStringLiteral("transactions"), transaction);
        ZV5ManagedObject* split = context.insert(QStringLiteral("TransactionSplit"));
        split->setID(QStringLiteral("T%1/0").arg(n));
        split->setValue(QStringLiteral("amount"), decimal(-(n % 10000) - 1));
        split->setObject(QStringLiteral("category"), categories[int(n % Categories)]);
        transaction->addObject(QStringLiteral("splits"), split);
    }
    QBError error;
    if (!context.save(path + QLatin1Char('/') + ZV5DocumentImporter::StorePath, &error))
        qFatal("%s", qPrintable(error.message()));
    return path;
}

// A new document with its initial data, as the program makes one for a conversion.
std::unique_ptr<ZVDatabaseManager> newDocument(const QString& path)
{
    QFile::remove(path);
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
    if (!manager)
        qFatal("%s", qPrintable(error.message()));
    ZVInitialData::addInitialData(*manager);
    return manager;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void Convert(benchmark::State& state)
{
    const QString source = package(folder(), state.range(0));
    for (auto _ : state) {
        auto manager = newDocument(folder().filePath(QStringLiteral("converted.zdb")));
        manager->prepareForImportingOldData();
        QBError error;
        auto context = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(source), &error);
        ZV5DocumentImporter importer(manager.get());
        if (!context || !importer.importManagedObjectContext(*context, &error))
            state.SkipWithError(qPrintable(error.message()));
        manager->finishImportingOldData(true);
    }
    state.counters["peak_MB"] = peakMegabytes();
}

// The converted ledger saved as a current document, made once per size.
QString currentDocument(qint64 transactions)
{
    const QString source = package(folder(), transactions);
    const QString path = folder().filePath(QStringLiteral("Current%1.zdb").arg(transactions));
    if (!QFileInfo::exists(path)) {
        auto manager = newDocument(path);
        manager->prepareForImportingOldData();
        auto context = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(source));
        ZV5DocumentImporter(manager.get()).importManagedObjectContext(*context);
        manager->finishImportingOldData(true);
        QBError error;
        if (!manager->saveChanges(manager->computeChanges(), &error))
            qFatal("%s", qPrintable(error.message()));
    }
    return path;
}

void OpenCurrent(benchmark::State& state)
{
    const QString path = currentDocument(state.range(0));
    for (auto _ : state) {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, true, false, &error);
        if (!manager)
            state.SkipWithError(qPrintable(error.message()));
    }
    state.counters["peak_MB"] = peakMegabytes();
}

// The same ledger written back as a v5 package (store built in memory, saved once).
void Export(benchmark::State& state)
{
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(currentDocument(state.range(0))), nullptr, true, false, &error);
    if (!manager)
        state.SkipWithError(qPrintable(error.message()));
    const QString target = folder().filePath(QStringLiteral("Exported%1.zelvadb").arg(state.range(0)));
    for (auto _ : state) {
        ZV5DocumentExporter exporter(manager.get());
        if (!exporter.exportManagedObjectContextAtURL(QUrl::fromLocalFile(target), &error))
            state.SkipWithError(qPrintable(error.message()));
    }
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace

BENCHMARK(OpenCurrent)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Convert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Export)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ZVDatabaseManager::setUsageReporter([](const QString&, const QVariantMap&, const QVariant&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
