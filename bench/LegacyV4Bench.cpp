// Writing and reading v4 documents of generated operations: the cost must grow
// linearly with the number of operations (run by hand: build/bench/LegacyV4Bench).
// Exporting and importing a generated current document of 10k and 100k
// transactions (one split each, 50 categories, 10 accounts, a schedule per
// account) beside opening the same ledger as a current document: each reports
// the time of one run and the peak resident size ("peak_MB"). The goal: the
// import within three times the open, all of them linear.
#include "legacy/ZV4DocumentExporter.h"
#include "legacy/ZV4DocumentImporter.h"
#include "legacy/ZV4Manager.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVInitialData.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "foundation/QBDuration.h"
#include "platform/QBBinaryPropertyListReader.h"
#include "platform/QBBinaryPropertyListWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <sys/resource.h>

namespace {

// Builds a v4 document in memory with ten accounts that share the operations evenly. The division
// is whole, so a count that is no multiple of ten is rounded down: 10005 gives 1000 operations per
// account, 10000 in all.
std::unique_ptr<ZV4Manager> generatedDocument(int operations)
{
    auto root = std::make_unique<ZV4Manager>();
    auto* food = root->create<ZV4OperationType>();
    food->setName("Food");
    root->setTypes({food});
    QList<ZV4Account*> accounts;
    for (int a = 0; a < 10; ++a) {
        auto* account = root->create<ZV4Account>();
        account->setName(QStringLiteral("Account %1").arg(a));
        account->setCurrency("EUR");
        QList<ZV4Operation*> list;
        list.reserve(operations / 10);
        for (int i = 0; i < operations / 10; ++i) {
            auto* operation = root->create<ZV4Operation>();
            operation->setName(QStringLiteral("Operation %1").arg(i % 500));
            // One operation per hour, computed in int. The largest size registered below, 1000000,
            // gives i up to 99999 and a value near 1.86 billion, under the int limit of about
            // 2.147 billion. Past i = 179856, about 1.8 million operations, the sum would
            // overflow.
            operation->setDate(QDateTime::fromSecsSinceEpoch(1500000000 + i * 3600, Qt::UTC));
            // The remainder is taken and negated as an integer, then divided as a double, so
            // amounts run from 0 down to -99.9: i = 1234 gives -23.4.
            operation->setAmount(-(i % 1000) / 10.0);
            auto* share = root->create<ZV4TypePart>();
            // The share names its type by text, so this must stay equal to the name given to the
            // one operation type above.
            share->setType("Food");
            operation->setTypes({share});
            list.append(operation);
        }
        account->setOperations(list);
        accounts.append(account);
    }
    root->setAccounts(accounts);
    return root;
}

void BM_WriteV4(benchmark::State& state)
{
    // Built once, ahead of the loop, so that only the serialisation is timed.
    auto root = generatedDocument(int(state.range(0)));
    for (auto _ : state) {
        QByteArray bytes = root->data();
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
    // Hands the size to the linear fit that Complexity(benchmark::oN) asks for at registration;
    // without it the fit has no N to work with.
    state.SetComplexityN(state.range(0));
}

void BM_ReadV4(benchmark::State& state)
{
    // The generated document is a temporary that is destroyed at the end of this statement, so
    // only its bytes are held while reading is timed.
    const QByteArray bytes = generatedDocument(int(state.range(0)))->data();
    for (auto _ : state) {
        QBError error;
        // The root belongs to the loop body, so the time covers destroying the parsed document as
        // well as parsing it.
        auto root = ZV4Manager::managerWithData(bytes, {}, &error);
        if (!root)
            state.SkipWithError(error.message().toUtf8().constData());
        benchmark::DoNotOptimize(root);
    }
    state.SetComplexityN(state.range(0));
}

// A keyed archive's shape of that many objects (each a dictionary of a class
// reference, a number, a real and a name); the caller frees it.
plist_t archiveShapedTree(qint64 count)
{
    plist_t objects = plist_new_array();
    for (qint64 i = 0; i < count; ++i) {
        plist_t object = plist_new_dict();
        // A dictionary or array takes over the nodes put into it, so none of them is freed
        // separately here.
        plist_dict_set_item(object, "$class", plist_new_uid(1));
        plist_dict_set_item(object, "index", plist_new_uint(quint64(i)));
        plist_dict_set_item(object, "amount", plist_new_real(double(i % 1000) / 10.0));
        // libplist copies the text, so the temporary QByteArray need only last until the end of
        // the statement. The names repeat after 500 objects.
        plist_dict_set_item(object, "name", plist_new_string(QByteArray("Payee ").append(QByteArray::number(i % 500)).constData()));
        plist_array_append_item(objects, object);
    }
    plist_t root = plist_new_dict();
    // From here the root owns the whole tree, and one plist_free of it releases everything.
    plist_dict_set_item(root, "$objects", objects);
    return root;
}

// The property-list writer alone, over a keyed archive's shape.
void BM_WriteBinaryPropertyList(benchmark::State& state)
{
    plist_t root = archiveShapedTree(state.range(0));
    for (auto _ : state) {
        QByteArray bytes = QBBinaryPropertyListWriter::data(root);
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
    plist_free(root);
    state.SetComplexityN(state.range(0));
}

// The property-list reader alone, over the same shape: read, then every object's
// fields looked up by key as the unarchiver does.
void BM_ReadBinaryPropertyList(benchmark::State& state)
{
    plist_t root = archiveShapedTree(state.range(0));
    const QByteArray bytes = QBBinaryPropertyListWriter::data(root);
    // The loop reads from the bytes alone, so the tree is freed before the timing starts.
    plist_free(root);
    for (auto _ : state) {
        QBBinaryPropertyListReader reader;
        if (!reader.read(bytes))
            state.SkipWithError("the list does not read");
        // The result is tested in the loop condition below: without an "$objects" entry no item is
        // read and the sum stays 0.
        const auto list = reader.value(reader.root(), "$objects");
        double sum = 0;
        for (quint32 i = 0; list && i < reader.count(*list); ++i) {
            const QBBinaryPropertyListReader::Object object = reader.item(*list, i);
            // The fields are summed so that the compiler cannot drop the lookups. Object 1234 adds
            // 1234 + 23.4 here and 9 below, the length of "Payee 234".
            sum += double(reader.integer(*reader.value(object, "index"))) + reader.real(*reader.value(object, "amount"));
            sum += double(reader.string(*reader.value(object, "name")).size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

// Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is the highest value since
// the process started and never falls, so a reading also covers the preparation and the benchmarks
// that ran earlier. Run a single case with a filter to see its own peak.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Created at the first call and removed with its contents when the process ends, so the ledgers
// made here are shared by the benchmarks of one run and never carried over to the next.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Removes whatever is at the path first, so the open starts from no file, then adds the initial
// data. A failure ends the process, so callers need not test the result.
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

// The current ledger of that many transactions, saved once per size.
QString currentLedger(qint64 transactions)
{
    const QString path = folder().filePath(QStringLiteral("Current%1.zdb").arg(transactions));
    // The file itself marks a size as done: whichever benchmark first asks for 10000 pays for
    // making it, and the later ones reuse it. A failed save ends the process, so a half-made file
    // is not picked up afterwards.
    if (QFileInfo::exists(path))
        return path;
    auto manager = newDocument(path);
    ZVLibrary* library = manager->library();
    QList<ZVCategory*> categories;
    for (int i = 0; i < 50; ++i) {
        auto* category = QBDatabaseObject::create<ZVCategory>(manager.get());
        category->setName(QStringLiteral("Category %1").arg(i));
        categories.append(category);
    }
    library->addCategories(categories);
    QList<ZVAccount*> accounts;
    for (int i = 0; i < 10; ++i) {
        auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
        account->setName(QStringLiteral("Account %1").arg(i));
        account->setType(ZVAccountType::checkingAccount());
        account->setCurrency(library->firstCurrency());
        library->addAccounts({account});
        accounts.append(account);
        auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
        schedule->setName(QStringLiteral("Rent"));
        schedule->setDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
        schedule->setFrequency(QBDuration(QBDuration::Month, 1));
        schedule->setAccount(account);
        schedule->addSplit()->setAmount(QBDecimal::fromString(QStringLiteral("-500")));
        library->addScheduledTransactions({schedule});
    }
    const QDateTime start(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC);
    // Transactions are gathered per account first, so that each account gets its whole set in one
    // call instead of one call per transaction.
    QList<QSet<ZVTransaction*>> perAccount(accounts.size());
    for (qint64 n = 0; n < transactions; ++n) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        // Dates cycle through 3650 days, from 2015-01-01 to 2024-12-28.
        transaction->setDate(start.addDays(n % 3650));
        transaction->setName(QStringLiteral("Payee %1").arg(n % 500));
        ZVAbstractTransactionSplit* split = transaction->addSplit();
        // The mantissa counts hundredths and the last argument makes it negative. Adding 1 keeps
        // zero out: n = 0 gives -0.01, n = 9999 gives -100.00, and n = 12345 gives -23.46.
        split->setAmount(QBDecimal::fromParts(QBDecimal::Mantissa(n % 10000 + 1), -2, true));
        // Category and account both follow from n, and 10 divides 50, so an account meets only
        // five of the categories: n = 123 goes to category 23 and account 3, which otherwise sees
        // 3, 13, 33 and 43.
        split->setCategory(categories[int(n % categories.size())]);
        perAccount[int(n % accounts.size())].insert(transaction);
    }
    for (int i = 0; i < accounts.size(); ++i)
        accounts[i]->addTransactions(perAccount[i]);
    QBError error;
    if (!manager->saveChanges(manager->computeChanges(), &error))
        qFatal("%s", qPrintable(error.message()));
    return path;
}

// Opens an existing ledger: unlike newDocument it neither removes the file nor adds initial data.
std::unique_ptr<ZVDatabaseManager> openLedger(const QString& path)
{
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, true, false, &error);
    if (!manager)
        qFatal("%s", qPrintable(error.message()));
    return manager;
}

void OpenCurrent(benchmark::State& state)
{
    // Making the ledger, when it is not there yet, happens ahead of the timed loop. The manager
    // opened in the loop is a temporary, so closing it is part of the time.
    const QString path = currentLedger(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(openLedger(path));
    state.counters["peak_MB"] = peakMegabytes();
}

void ExportV4(benchmark::State& state)
{
    // One open ledger serves the whole loop; the time covers the conversion to a v4 document and
    // its serialisation, not the open.
    auto manager = openLedger(currentLedger(state.range(0)));
    for (auto _ : state) {
        ZV4DocumentExporter exporter(manager.get());
        QByteArray bytes = exporter.exportDocument()->data();
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void ImportV4(benchmark::State& state)
{
    QByteArray bytes;
    {
        // The inner scope closes the source ledger before the loop, leaving only the exported
        // bytes.
        auto manager = openLedger(currentLedger(state.range(0)));
        bytes = ZV4DocumentExporter(manager.get()).exportDocument()->data();
    }
    for (auto _ : state) {
        QBError error;
        auto root = ZV4Manager::managerWithData(bytes, {}, &error);
        // The path is the same in each iteration; newDocument removes the previous result.
        // Creating the new document is part of the measured time, as is parsing the bytes.
        auto manager = newDocument(folder().filePath(QStringLiteral("converted.zdb")));
        // The import has to stand between this call and finishImportingOldData.
        manager->prepareForImportingOldData();
        // The null test comes first, so the importer never dereferences a root that failed to
        // parse; error then holds the message of whichever step failed.
        if (!root || !ZV4DocumentImporter(manager.get()).importManager(*root, &error))
            state.SkipWithError(qPrintable(error.message()));
        manager->finishImportingOldData(true);
    }
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace

// Benchmarks run in the order they are registered. The three ledger cases come ahead of the larger
// property-list and v4 reading cases, which would otherwise raise the peak they report.
BENCHMARK(OpenCurrent)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ExportV4)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ImportV4)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteV4)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_WriteBinaryPropertyList)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadBinaryPropertyList)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadV4)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // An empty reporter, set before any document is opened, so usage reports go nowhere.
    ZVDatabaseManager::setUsageReporter([](const QString&, const QVariantMap&, const QVariant&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
