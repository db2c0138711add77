// The import sheet over a statement of 1k, 10k or 100k QIF lines into a saved document
// of none, 100k or 1M transactions in the statement's account: the scratch copy (taken in
// slices over the event loop's passes: its whole time and its longest pass, beside the
// same copy taken in one go, what one pass held before), the run up to the results page
// (the review lists filled), a selection change in the created list (the existing list
// follows), a Choice change on 1 and on 1,000 lines, and the longest of these main-thread
// stretches. Counters are in ms. The floors: the
// session's createTransactions alone (fetch, parse and map done first, untimed) and a
// plain loop over the statement's lines. Each step should grow linearly in the lines
// (plus the list's sort), the copy and the existing list's filter in the document.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBProcessMemory.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/screens/ZVImportSessionController.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseManagerCopy.h"
#include "support/BenchRows.h"
#include "transaction-list/ZVImportedTransactionsController.h"
#include "transaction-list/ZVImportedTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"

namespace {

using BenchRows::bindText;
using BenchRows::newID;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray dayOf(qint64 i)
{
    return QByteArray::number(2000 + (i / 336) % 30) + QByteArray::number(101 + (i / 28) % 12).right(2)
           + QByteArray::number(101 + i % 28).right(2);
}

QByteArray amountOf(qint64 i)
{
    return (i % 5 ? "-" : "") + QByteArray::number(i % 9973) + "." + QByteArray::number(10 + i % 90);
}

// The account and its existing transactions, written straight with SQLite.
QString document(qint64 existing)
{
    const QString path = folder().filePath(QStringLiteral("sheet-%1.zdb").arg(existing));
    if (QFile::exists(path))
        return path;
    QByteArray accountID;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return {};
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("USD"));
        manager->library()->addCurrencies({currency});
        auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
        account->setName(QStringLiteral("Checking"));
        manager->library()->addAccounts({account});
        accountID = account->ID().toUtf8();
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return {};
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return {};
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* transaction = nullptr;
    sqlite3_stmt* split = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransaction (ID, lastModificationDate, account, date, \"index\", name, "
                       "useSumOfSplits, occurrence, status) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, 1, -1, "
                       "'ZVTransactionStatus.ClearedStatus')",
                       -1, &transaction, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", \"index\", amount, "
                       "ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, refund, usesAccountOwners) "
                       "VALUES (?, '2026-01-01 00:00:00', ?, 0, ?, 0, 0, 0, 0, 1)",
                       -1, &split, nullptr);
    for (qint64 i = 0; i < existing; ++i) {
        const QByteArray day = dayOf(i + 7);
        const QByteArray ID = newID();
        bindText(transaction, 1, ID);
        bindText(transaction, 2, accountID);
        bindText(transaction, 3, day.left(4) + "-" + day.mid(4, 2) + "-" + day.mid(6, 2));
        sqlite3_bind_int64(transaction, 4, i);
        bindText(transaction, 5, "PAYEE " + QByteArray::number(i % 500));
        sqlite3_step(transaction);
        sqlite3_reset(transaction);
        bindText(split, 1, newID());
        bindText(split, 2, ID);
        bindText(split, 3, amountOf(i + 3));
        sqlite3_step(split);
        sqlite3_reset(split);
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(split);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

QString statement(qint64 lines)
{
    const QString path = folder().filePath(QStringLiteral("sheet-%1.qif").arg(lines));
    if (QFile::exists(path))
        return path;
    QByteArray text = "!Account\nNChecking\nTBank\n^\n!Type:Bank\n";
    for (qint64 i = 0; i < lines; ++i) {
        const QByteArray day = dayOf(i);
        text += "D" + day.mid(4, 2) + "/" + day.mid(6, 2) + "/" + day.left(4) + "\nT" + amountOf(i) + "\nPPAYEE "
                + QByteArray::number(i % 500) + "\n^\n";
    }
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    return path;
}

double since(QElapsedTimer& timer)
{
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

void settle()
{
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::processEvents();
}

void BM_ImportSheet(benchmark::State& state)
{
    const qint64 lines = state.range(0);
    const qint64 existing = state.range(1);
    const QString path = document(existing);
    const QString file = statement(lines);
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
    if (!manager) {
        state.SkipWithError("no document");
        return;
    }
    double copy = 0, copyPass = 0, copyInOneGo = 0, results = 0, resultsPass = 0, selection = 0, choice1 = 0,
           choice1000 = 0, stall = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QB::copyDatabaseManager(*manager).reset();
        copyInOneGo = since(timer);
        ZVImportSessionController sheet;
        sheet.setOptionKeyQuery([] { return false; });
        sheet.setReviewListsMaker([] { return std::make_unique<ZVImportedTransactionsController>(); });
        QElapsedTimer pass;
        pass.start();
        sheet.setDatabaseManager(manager.get());
        copyPass = since(pass);
        while (sheet.isCopyingDocument()) {
            QCoreApplication::processEvents();
            copyPass = std::max(copyPass, since(pass));
        }
        copy = since(timer);
        auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(sheet.databaseManager());
        provider->setPluginClass(&ZVQIFImportPlugin::staticClass());
        provider->createPlugin();
        provider->plugin()->setShowSettings(false);
        provider->plugin()->setShowMapping(false);
        provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
        provider->setDataURL(QUrl::fromLocalFile(file));
        sheet.view()->resize(1000, 700);
        timer.restart();
        sheet.addDataProvider(provider);
        // While a large statement is read on the worker the loop keeps turning: the stall is
        // the longest single pass, not the wait for the results.
        double longestPass = 0;
        while (sheet.page() != ZVImportSessionController::Page::Results && !sheet.hasEnded()) {
            QElapsedTimer pass;
            pass.start();
            settle();
            if (sheet.page() != ZVImportSessionController::Page::Loading && sheet.page() != ZVImportSessionController::Page::Results)
                sheet.validateButton()->click();
            longestPass = std::max(longestPass, since(pass));
        }
        results = since(timer);
        auto* review = static_cast<ZVImportedTransactionsController*>(sheet.reviewLists());
        ZVImportedTransactionsDataSource* list = review->importedDataSource();
        const QList<ZVTransaction*> created = list->transactions();
        list->setSelectedObjects({created.value(created.size() / 2)});
        settle();
        selection = since(timer);
        list->changeAction(ZVImportedTransactionAction::ignoreAction());
        settle();
        choice1 = since(timer);
        const QList<ZVTransaction*> many = created.mid(0, 1000);
        list->setSelectedObjects(QList<QBRuntimeObject*>(many.begin(), many.end()));
        settle();
        timer.restart();
        list->changeAction(ZVImportedTransactionAction::ignoreAction());
        settle();
        choice1000 = since(timer);
        resultsPass = longestPass;
        stall = std::max({copyPass, longestPass, selection, choice1, choice1000});
        sheet.cancelButton()->click();
    }
    state.counters["copy_ms"] = copy;
    state.counters["copy_longest_pass_ms"] = copyPass;
    state.counters["copy_in_one_go_ms"] = copyInOneGo;
    state.counters["results_ms"] = results;
    state.counters["results_longest_pass_ms"] = resultsPass;
    state.counters["selection_ms"] = selection;
    state.counters["choice1_ms"] = choice1;
    state.counters["choice1000_ms"] = choice1000;
    state.counters["longest_stall_ms"] = stall;
}

// Floor: the session's creation and matching alone, on a copy already fetched and parsed.
void BM_FloorCreateTransactions(benchmark::State& state)
{
    const qint64 lines = state.range(0);
    const QString path = document(state.range(1));
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = QB::copyDatabaseManager(*manager);
        ZVImportSession session(copy.get());
        auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(copy.get());
        provider->setPluginClass(&ZVQIFImportPlugin::staticClass());
        provider->createPlugin();
        provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
        provider->setDataURL(QUrl::fromLocalFile(statement(lines)));
        session.addDataProvider(provider);
        session.getDataWithCompletionHandler([](ZVImportDataProvider*) {});
        while (session.isGettingData())
            QCoreApplication::processEvents();
        session.parseData();
        session.mapAccounts();
        session.createAccounts();
        session.checkUnmappedValues();
        state.ResumeTiming();
        session.createTransactions();
        state.PauseTiming();
        session.cancel();
        state.ResumeTiming();
    }
}

// Floor: a plain loop over the statement's lines.
void BM_FloorLoopOverLines(benchmark::State& state)
{
    QFile in(statement(state.range(0)));
    in.open(QIODevice::ReadOnly);
    const QByteArray text = in.readAll();
    for (auto _ : state) {
        double sum = 0;
        for (const QByteArray& line : text.split('\n'))
            if (line.startsWith('T'))
                sum += line.mid(1).toDouble();
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

// An empty document is the floor of the others: the same import with nothing to copy or match.
#define SIZES ->ArgsProduct({{1000, 10000, 100000}, {0, 100000, 1000000}})->ArgNames({"lines", "existing"})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ImportSheet) SIZES->Iterations(1);
BENCHMARK(BM_FloorCreateTransactions) SIZES->Iterations(1);
BENCHMARK(BM_FloorLoopOverLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
