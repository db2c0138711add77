// Predicate evaluation over one million objects read through their property tables,
// beside the same condition written as plain member access; sorting by a text and a
// decimal, beside std::stable_sort of the same rows by precomputed integer keys.
#include "foundation/QBProcessMemory.h"
#include "platform/QBDecimal.h"
#include "platform/QBClass.h"
#include "platform/QBPredicate.h"
#include "platform/QBRuntimeObject.h"
#include "platform/QBSortDescriptor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A child row with a single decimal. Predicates reach it by the registered key "amount", not by
// the getter's name.
class BenchLine : public QBRuntimeObject {
    QB_RUNTIME_CLASS(BenchLine)
public:
    QBDecimal amount;
    QBDecimal value() const { return amount; }
};
QB_DEFINE_RUNTIME_CLASS(BenchLine, QBRuntimeObject,
                        [](QBClassBuilder<BenchLine>& c) { c.property("amount", &BenchLine::value); })

class BenchItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(BenchItem)
public:
    qint64 count = 0;
    QBDecimal amount;
    QString name;
    bool cleared = false;
    // Borrowed pointers: the lines are owned by Data::lines.
    QList<BenchLine*> lines;

    qint64 countValue() const { return count; }
    QBDecimal amountValue() const { return amount; }
    QString nameValue() const { return name; }
    bool clearedValue() const { return cleared; }
    QList<BenchLine*> linesValue() const { return lines; }
};
// These strings are the keys that the predicates and sort descriptors below use, so renaming one
// means changing them too. "lines" is registered as a list, which is what the ANY key path walks
// through.
QB_DEFINE_RUNTIME_CLASS(BenchItem, QBRuntimeObject, [](QBClassBuilder<BenchItem>& c) {
    c.property("count", &BenchItem::countValue);
    c.property("amount", &BenchItem::amountValue);
    c.property("name", &BenchItem::nameValue);
    c.property("cleared", &BenchItem::clearedValue);
    c.list("lines", &BenchItem::linesValue);
})

struct Data {
    // Owns the objects that the raw pointers in `wrapped` and in each item's list refer to.
    // Growing a vector moves only the unique_ptrs, so those addresses stay valid.
    std::vector<std::unique_ptr<BenchItem>> items;
    std::vector<std::unique_ptr<BenchLine>> lines;
    // The same objects in the same order as `items`, in the form the predicates and sorts take.
    QVariantList wrapped;

    explicit Data(int n)
    {
        // A fixed seed makes the data repeat from run to run. Adding or removing a draw in the
        // loop shifts every later value, and with it the hit counts.
        QRandomGenerator random(42);
        static const char* names[] = {"Groceries", "rent", "Salary", "fuel", "Café", "gift", "Insurance", "books"};
        items.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            auto item = std::make_unique<BenchItem>();
            item->count = random.bounded(1000);
            // A mantissa of 12345 with exponent -2 is 123.45, so amounts lie between -999.99 and
            // 999.99.
            item->amount = QBDecimal::fromParts(QBDecimal::Mantissa(random.bounded(100000)), -2, random.bounded(2) == 0);
            item->name = QString::fromUtf8(names[random.bounded(8)]);
            item->cleared = random.bounded(2) == 0;
            for (int l = 0; l < 2; ++l) {
                auto line = std::make_unique<BenchLine>();
                line->amount = QBDecimal::fromParts(QBDecimal::Mantissa(random.bounded(10000)), -2, false);
                item->lines.append(line.get());
                lines.push_back(std::move(line));
            }
            // Must come before the move below, which leaves `item` null.
            wrapped.append(qbWrap(item.get()));
            items.push_back(std::move(item));
        }
    }
};

// Built on the first call and then shared by every benchmark, so none of them may modify it. Each
// calls it ahead of its timed loop, which keeps the construction out of the figures.
Data& data()
{
    static Data d(1000000);
    return d;
}

// About one object in sixteen passes: half have a count of 500 or more, nearly half a negative
// amount, and two names of eight ("Groceries", "gift") begin with g in either case.
// BM_PlainMemberAccess spells out the same three tests and must change along with these.
QBPredicate compound()
{
    return QBPredicate::andPredicate({*QBPredicate::comparisonPredicate("count", ">=", 500),
                                      *QBPredicate::comparisonPredicate("amount", "<", QVariant::fromValue(QBDecimal(0))),
                                      *QBPredicate::comparisonPredicate("name", "BEGINSWITH[c]", "g")});
}

// Evaluates object by object through the general entry point, where the filtered variant below
// hands over the whole list at once.
void BM_PredicateCompound(benchmark::State& state)
{
    Data& d = data();
    const QBPredicate p = compound();
    for (auto _ : state) {
        qint64 hits = 0;
        for (const QVariant& item : d.wrapped)
            hits += p.evaluateWithObject(item);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.wrapped.size()));
}
BENCHMARK(BM_PredicateCompound)->Unit(benchmark::kMillisecond);

// A list filtered as lists are: the predicate prepared once for the objects' class.
void BM_PredicateCompoundFiltered(benchmark::State& state)
{
    Data& d = data();
    const QBPredicate p = compound();
    for (auto _ : state) {
        // Unlike the counting loops, this also pays for building the list of matches.
        const QVariantList hits = p.filteredArray(d.wrapped);
        benchmark::DoNotOptimize(hits.size());
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.wrapped.size()));
}
BENCHMARK(BM_PredicateCompoundFiltered)->Unit(benchmark::kMillisecond);

void BM_PlainMemberAccess(benchmark::State& state)
{
    Data& d = data();
    const QBDecimal zero;
    for (auto _ : state) {
        qint64 hits = 0;
        // The tests short-circuit in the predicate's order, so the text is compared only for the
        // roughly one row in four that passes both number tests.
        for (const auto& item : d.items)
            hits += item->count >= 500 && item->amount < zero
                    && item->name.startsWith(QLatin1String("g"), Qt::CaseInsensitive);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.items.size()));
}
BENCHMARK(BM_PlainMemberAccess)->Unit(benchmark::kMillisecond);

void BM_PredicateSingleNumber(benchmark::State& state)
{
    Data& d = data();
    // A single integer comparison that about half the objects pass, for reading the compound
    // figure against.
    const QBPredicate p = *QBPredicate::comparisonPredicate("count", ">=", 500);
    for (auto _ : state) {
        qint64 hits = 0;
        for (const QVariant& item : d.wrapped)
            hits += p.evaluateWithObject(item);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.wrapped.size()));
}
BENCHMARK(BM_PredicateSingleNumber)->Unit(benchmark::kMillisecond);

void BM_PredicateAnyToMany(benchmark::State& state)
{
    Data& d = data();
    // Line amounts run from 0.00 to 99.99, so only 99.01 and above count: 99 values in 10,000.
    // With two lines per item about 2 % of the items match, and for the others both lines have to
    // be examined.
    const QBPredicate p = *QBPredicate::comparisonPredicate("ANY lines.amount", ">", QVariant::fromValue(QBDecimal(99)));
    for (auto _ : state) {
        qint64 hits = 0;
        for (const QVariant& item : d.wrapped)
            hits += p.evaluateWithObject(item);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.wrapped.size()));
}
BENCHMARK(BM_PredicateAnyToMany)->Unit(benchmark::kMillisecond);

void BM_PredicateMatches(benchmark::State& state)
{
    Data& d = data();
    // The trailing .* lets the pattern cover the rest of the name. "Groceries" and "Salary" match
    // regardless of case, about a quarter of the objects.
    const QBPredicate p = *QBPredicate::comparisonPredicate("name", "MATCHES[c]", "(gro|sal).*");
    for (auto _ : state) {
        qint64 hits = 0;
        for (const QVariant& item : d.wrapped)
            hits += p.evaluateWithObject(item);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.wrapped.size()));
}
BENCHMARK(BM_PredicateMatches)->Unit(benchmark::kMillisecond);

void BM_SortTwoDescriptors(benchmark::State& state)
{
    Data& d = data();
    // Name ascending, then amount descending. With only eight names for a million rows, some
    // 125,000 rows share each name, so the second key does much of the ordering.
    const QList<QBSortDescriptor> descriptors{QBSortDescriptor("name"), QBSortDescriptor("amount", false)};
    for (auto _ : state) {
        QVariantList sorted = qbSortedArrayUsingDescriptors(d.wrapped, descriptors);
        benchmark::DoNotOptimize(sorted.constData());
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.wrapped.size()));
}
BENCHMARK(BM_SortTwoDescriptors)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortLocalizedTwoDescriptors(benchmark::State& state)
{
    Data& d = data();
    // Only the name comparison differs from BM_SortTwoDescriptors, so the gap between the two is
    // the cost of localized ordering.
    const QList<QBSortDescriptor> descriptors{QBSortDescriptor::localizedStandardSortDescriptor("name"),
                                              QBSortDescriptor("amount", false)};
    for (auto _ : state) {
        QVariantList sorted = qbSortedArrayUsingDescriptors(d.wrapped, descriptors);
        benchmark::DoNotOptimize(sorted.constData());
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.wrapped.size()));
}
BENCHMARK(BM_SortLocalizedTwoDescriptors)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same rows as (name rank, amount in cents, position), sorted with
// std::stable_sort by the two integer keys (the copy of the rows is not timed).
void BM_SortFloorIntegerKeys(benchmark::State& state)
{
    Data& d = data();
    // `index` takes no part in the comparison; it lets a sorted row be traced back to its item.
    struct Row {
        qint64 name;
        qint64 cents;
        quint32 index;
    };
    // The hash first collects the distinct names, which are then sorted and numbered. QString's <
    // compares code units, so capitals come first: Café 0, Groceries 1, Insurance 2, Salary 3,
    // books 4, fuel 5, gift 6, rent 7.
    QHash<QString, qint64> ranks;
    for (const auto& item : d.items)
        ranks.insert(item->name, 0);
    QStringList names = ranks.keys();
    std::sort(names.begin(), names.end());
    for (qsizetype i = 0; i < names.size(); ++i)
        ranks[names[i]] = i;
    std::vector<Row> rows;
    rows.reserve(d.items.size());
    for (size_t i = 0; i < d.items.size(); ++i) {
        const BenchItem& item = *d.items[i];
        // The signed mantissa stands for cents only because Data builds every amount with exponent
        // -2: -123.45 becomes -12345. Mixed exponents would make these keys incomparable.
        const qint64 cents = qint64(item.amount.mantissa()) * (item.amount.isNegative() ? -1 : 1);
        rows.push_back({ranks.value(item.name), cents, quint32(i)});
    }
    for (auto _ : state) {
        // Each iteration needs a fresh unsorted copy, since sorting rows already in order would
        // measure something else.
        state.PauseTiming();
        std::vector<Row> sorted = rows;
        state.ResumeTiming();
        // Rows equal in both keys compare false both ways, so the stable sort leaves them in their
        // original order.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
            return a.name != b.name ? a.name < b.name : a.cents > b.cents;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.items.size()));
}
BENCHMARK(BM_SortFloorIntegerKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The program's allocator settings: large buffers come from a heap that keeps them.
    QBProcessMemory::applyProgramDefaults();
    // The million objects are not built here but by the first selected benchmark that asks for
    // them, after the allocator settings above have taken effect.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
