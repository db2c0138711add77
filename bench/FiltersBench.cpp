// Filters, averages and transfers on generated documents of 100k and 1M
// transactions with two splits each, spread over ten years:
// - a filter combining a day condition, an amount condition, a
//   category-descendant split condition and an ANY-splits rule, evaluated
//   after the rewrite for transactions, beside the same predicate before the
//   rewrite and a plain loop reading the same members (the floor); counter:
//   objects per second. The rewrite alone is timed too.
// - both average balances over the ten years;
// - one amount edit on one side of a transfer (the same whatever the size).
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAbstractTransactionAdditions.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

using namespace ZVAbstractTransactionAdditions;

// Adds nothing to its base; it is the document handed to the manager when the database opens.
class BenchDocument : public QBDatabaseManagerDocument {};

// Members are destroyed from the last to the first: the manager goes before the document it was
// opened with and before the folder that holds its file. The raw pointers are objects created in
// the manager and are not deleted here.
struct Document {
    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
    ZVAccount* other = nullptr;
    ZVCategory* food = nullptr;
    QList<ZVTransaction*> rows;
};

// Built once per size and kept for the process.
Document& documentOf(qint64 size)
{
    static std::map<qint64, std::unique_ptr<Document>> documents;
    // A reference into the map, so filling the slot below stores the document for later calls; a
    // null slot means this size is not built yet.
    std::unique_ptr<Document>& slot = documents[size];
    if (slot)
        return *slot;
    slot = std::make_unique<Document>();
    Document& d = *slot;
    QBError error;
    d.manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(d.folder.filePath(QStringLiteral("bench.zdb"))), &d.document, false, false, &error);
    QBDatabaseManager* manager = d.manager.get();
    // Never switched on again, so neither the filling below nor the timed transfer edits register
    // undo steps.
    manager->undoManager()->disableUndoRegistration();
    ZVLibrary* library = d.manager->library();
    d.euro = QBDatabaseObject::create<ZVCurrency>(manager);
    d.euro->setCode(QStringLiteral("EUR"));
    library->addCurrencies({d.euro});
    d.account = QBDatabaseObject::create<ZVAccount>(manager);
    d.other = QBDatabaseObject::create<ZVAccount>(manager);
    library->addAccounts({d.account, d.other});
    d.food = QBDatabaseObject::create<ZVCategory>(manager);
    ZVCategory* restaurant = QBDatabaseObject::create<ZVCategory>(manager);
    // Rows carry only this child category, never its parent, so a filter on food matches them only
    // by walking up the category tree.
    restaurant->setParent(d.food);
    const QDateTime start = QB::dateByAddingYears(QB::today(), -10, 0, 0);
    QSet<ZVTransaction*> added;
    d.rows.reserve(size);
    for (qint64 i = 0; i < size; ++i) {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager);
        // Multiplies before dividing, as i / size alone would be 0. With 100000 rows, row 50000
        // lands on day 1825 and the last on day 3649; about 27 neighbouring rows share a day, and
        // dates never go down.
        row->setDate(QB::dateByAddingYears(start, 0, 0, int(i * 3650 / size)), false);
        ZVAbstractTransactionSplit* first = row->addSplit();
        // Amounts run from 0 to -996 here and from 0 to 12 on the second split: row 500 gets -500
        // and 6. The different cycle lengths keep amounts, categories and dates from moving in
        // step.
        first->setAmount(QBDecimal(-(i % 997)));
        // One row in three has a category; the others leave it null, so the filters meet both
        // cases.
        first->setCategory(i % 3 == 0 ? restaurant : nullptr);
        row->addSplit()->setAmount(QBDecimal(i % 13));
        d.rows.append(row);
        added.insert(row);
    }
    // Attached in a single call once all rows are filled, not one by one.
    d.account->addTransactions(added);
    return d;
}

// Joins four conditions that must all hold. The day is that of the middle row, and dates rise with
// the index, so about half the rows pass the first. The category condition asks whether at least
// one split has food or a descendant of it, and the last one compares split comments with null;
// documentOf sets no comments.
QBPredicate filter(const Document& d)
{
    const QDateTime day = d.rows.at(d.rows.size() / 2)->date();
    return QBPredicate::andPredicate({
        *QBPredicate::comparisonPredicate(QStringLiteral("date"), QStringLiteral(">="), day),
        *QBPredicate::comparisonPredicate(QStringLiteral("amount"), QStringLiteral("<"),
                                          QVariant::fromValue(QBDecimal(-100))),
        QBPredicate::customComparisonPredicate(QBExpression::expressionForKeyPath(QStringLiteral("splits.category")),
                                               QBExpression::expressionForConstantValue(qbWrap(d.food)),
                                               QBPredicate::AnyPredicateModifier, SameOrDescendantCategorySelector),
        *QBPredicate::comparisonPredicate(QStringLiteral("ANY splits.comment"), QStringLiteral("="), QVariant()),
    });
}

// Shared by both filter benchmarks, so that the only difference between them is whether the
// predicate is rewritten first.
void evaluate(benchmark::State& state, bool rewrite)
{
    Document& d = documentOf(state.range(0));
    const QBPredicate original = filter(d);
    const QBPredicate predicate = rewrite ? predicateForTransactions(original) : original;
    // Rewriting and preparing the evaluator happen before the timed loop, which leaves only the
    // evaluation in the measure.
    const QBPredicate::Evaluator evaluator(predicate, &ZVTransaction::staticClass());
    qint64 matched = 0;
    for (auto _ : state) {
        for (ZVTransaction* row : d.rows)
            matched += evaluator.evaluateWithObject(qbWrap(row));
    }
    benchmark::DoNotOptimize(matched);
    // The rows of a single pass are given, because this kind of counter multiplies by the
    // iterations itself: 100000 rows, 10 iterations and 2 s give 500000 per second.
    state.counters["objects/s"] = benchmark::Counter(double(d.rows.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FilterRewritten(benchmark::State& state) { evaluate(state, true); }
void BM_FilterOriginal(benchmark::State& state) { evaluate(state, false); }

// Reads the members with plain getters, with no predicate or key path in between.
void BM_FilterFloor(benchmark::State& state)
{
    Document& d = documentOf(state.range(0));
    const QDateTime day = QB::startOfDay(d.rows.at(d.rows.size() / 2)->date());
    const QBDecimal limit(-100);
    qint64 matched = 0;
    for (auto _ : state) {
        for (const ZVTransaction* row : d.rows) {
            bool anyFood = false;
            bool anyEmpty = false;
            for (const ZVAbstractTransactionSplit* split : row->splits()) {
                // The null test comes first because two rows in three have no category to call.
                // Both flags are gathered in one walk over the splits.
                anyFood |= split->category() && split->category()->isDescendantOfCategory(d.food);
                anyEmpty |= split->comment().isNull();
            }
            matched += row->date() >= day && row->amount() < limit && anyFood && (anyEmpty || row->splits().isEmpty());
        }
    }
    benchmark::DoNotOptimize(matched);
    state.counters["objects/s"] = benchmark::Counter(double(d.rows.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FilterRewriteOnly(benchmark::State& state)
{
    // The document only supplies a day and a category here. The timed loop rewrites the same
    // original each time, so the number of rows does not enter the result.
    const QBPredicate original = filter(documentOf(100000));
    for (auto _ : state)
        benchmark::DoNotOptimize(predicateForTransactions(original));
}

void BM_AverageOfLastYears(benchmark::State& state)
{
    Document& d = documentOf(state.range(0));
    // Ten years back is the span over which documentOf spreads the rows; the monthly benchmark
    // covers the same span as 120 months.
    for (auto _ : state)
        benchmark::DoNotOptimize(averageBalanceOfLastYears(d.rows, 10, 6, QStringLiteral("date"), d.euro));
}

void BM_AverageOfLastMonths(benchmark::State& state)
{
    Document& d = documentOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(averageBalanceOfLastMonths(d.rows, 120, QStringLiteral("date"), d.euro));
}

void BM_TransferAmountEdit(benchmark::State& state)
{
    Document& d = documentOf(state.range(0));
    ZVAbstractTransactionSplit* split = d.rows.first()->splits().first();
    // The library may call this function several times while it looks for a suitable number of
    // iterations, and the document is kept between calls, so the link is made only the first time.
    if (!split->linkedSplit())
        split->setLinkedAccount(d.other);
    qint64 i = 0;
    // Runs through -2, -3 down to -1000, then -1 and round again. Two edits in a row never carry
    // the same amount, and it is never zero, so each pass is a real change.
    for (auto _ : state)
        split->setAmount(QBDecimal(-(++i % 1000) - 1), true);
}

} // namespace

BENCHMARK(BM_FilterRewritten)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterOriginal)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterFloor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Takes no size argument, since the function always uses the document of 100000 rows.
BENCHMARK(BM_FilterRewriteOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AverageOfLastYears)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageOfLastMonths)->Arg(100000)->Unit(benchmark::kMillisecond);
// Registered last because it changes a row of the shared documents: the filters and averages have
// been measured by then.
BENCHMARK(BM_TransferAmountEdit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
