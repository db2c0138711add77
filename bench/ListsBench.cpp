// Lists over stored objects: the tree observer, a tree-node data source and
// its Qt item model (no view), on flat lists of 100k and 1M rows and on a
// tree of 10k groups. Each case reports its time and the model's modelSignals;
// the floors are a std::sort of the same keys and a plain loop of the same
// predicate.
#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBPredicate.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "store/QBStoredClassBuilder.h"
#include "window/QBOutlineModel.h"
#include "window/QBTreeNodesDataSource.h"

#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A stored row that can hold rows of its own, so one class serves as root, group and leaf. The
// setters notify observers, while the public fields let Lists build its data without
// notifications.
class BenchRow : public QBDatabaseObject {
    QB_RUNTIME_CLASS(BenchRow)
public:
    const QString& name() const { return name_; }
    // The key passed here must match the one registered for the class below and the one the
    // observer watches, or an edit would not reach the list.
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    int rank() const { return rank_; }
    void setRank(int rank) { setAndNotify(rank_, rank, u"rank"); }
    bool isLeaf() const { return leaf_; }
    const QList<BenchRow*>& rows() const { return rows_; }
    void appendRow(BenchRow* row)
    {
        rows_.append(row);
        didChangeValueForKey(u"rows", QBKeyValueChange::insertion({rows_.size() - 1}));
    }

    QString name_;
    int rank_ = 0;
    bool leaf_ = true;
    QList<BenchRow*> rows_;
};

// Counts the model's modelSignals.
struct SignalCount {
    // Adds one per signal, whatever number of rows it spans: a single rowsInserted for 500 rows
    // counts as 1. The connections capture this, so the object must stay at its address, which is
    // why Lists holds it by pointer.
    explicit SignalCount(QAbstractItemModel* model)
    {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(model, signal, [this] { ++count; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { ++count; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++count; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [this] { ++count; });
    }
    qint64 count = 0;
};

// The first two numbers of statm are the total and the resident size in pages, taken here as 4096
// bytes each. If the file cannot be read the result is 0. Unlike a peak, this value can fall
// again.
qint64 residentBytes()
{
    std::ifstream status("/proc/self/statm");
    qint64 pages = 0, resident = 0;
    status >> pages >> resident;
    return resident * 4096;
}

// Members are destroyed in reverse order, so the signal counter goes before the model, the model
// before the data source it points to, and the manager of the stored rows after all of them. The
// fixed seed gives the same data in each run.
struct Lists {
    std::unique_ptr<QBDatabaseManager> manager = std::make_unique<QBDatabaseManager>();
    BenchRow* root = nullptr;
    QList<BenchRow*> leaves;
    std::unique_ptr<QBTreeNodesDataSource> dataSource;
    std::unique_ptr<QBOutlineModel> model;
    std::unique_ptr<SignalCount> modelSignals;
    QRandomGenerator random{42};

    Lists(qsizetype rows, qsizetype groups)
    {
        manager->disableUndoRegistration();
        root = make(QStringLiteral("root"), 0, false);
        // With no groups the root is the only parent and the list is flat; otherwise the groups
        // replace it as parents.
        QList<BenchRow*> parents{root};
        if (groups > 0) {
            parents.clear();
            for (qsizetype g = 0; g < groups; ++g) {
                BenchRow* group = make(QStringLiteral("group %1").arg(g), int(g), false);
                root->rows_.append(group);
                parents.append(group);
            }
        }
        leaves.reserve(rows);
        for (qsizetype r = 0; r < rows; ++r) {
            BenchRow* row = make(QStringLiteral("row %1").arg(random.bounded(int(rows))), random.bounded(1000000), true);
            // Leaves are dealt out in turn: with 10000 groups, row 12345 goes to group 2345, and
            // 100000 rows give ten per group. The list is written directly because nothing
            // observes it yet.
            parents[r % parents.size()]->rows_.append(row);
            leaves.append(row);
        }
    }
    // Sets the fields directly, so no notification is sent; the caller links the row to its
    // parent.
    BenchRow* make(const QString& name, int rank, bool leaf)
    {
        auto* row = QBDatabaseObject::create<BenchRow>(manager.get());
        row->name_ = name;
        row->rank_ = rank;
        row->leaf_ = leaf;
        return row;
    }
    // Data source, observer and model; the observed object is set last (the fill).
    void attach()
    {
        dataSource = std::make_unique<QBTreeNodesDataSource>(QStringLiteral("Rows"));
        auto observer = std::make_unique<QBObserver>(QStringLiteral("rows"), QStringLiteral("rows"), QStringLiteral("leaf"));
        // Changes of these two keys lead to a new look at a row. They are also the sort keys, so
        // an edit of either can move it.
        observer->setUpdateKeyPaths({QStringLiteral("rank"), QStringLiteral("name")});
        // Rank decides the order and name only breaks ties, which do occur, since ranks are drawn
        // from a million values.
        observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("rank")), QBSortDescriptor(QStringLiteral("name"))});
        dataSource->setObserver(std::move(observer));
        model = std::make_unique<QBOutlineModel>(dataSource.get());
        modelSignals = std::make_unique<SignalCount>(model.get());
        for (QBTreeNode* group : dataSource->nodes())
            group->setExpanded(true);
    }
    void fill()
    {
        // The observer fills the tree here, so the nodes expanded below exist only after this
        // call.
        dataSource->observer()->setObservedObject(root);
        for (QBTreeNode* group : dataSource->nodes())
            group->setExpanded(true);
        // Runs after the expansion, so that the rows inside the groups are part of the result.
        dataSource->computeRows();
    }
};

void report(benchmark::State& state, const Lists& lists, qint64 signalsBefore)
{
    state.counters["rows"] = double(lists.leaves.size());
    // Signals sent before the measured part are subtracted and the rest is averaged over the
    // iterations: 6 signals in 3 iterations show as 2.
    state.counters["signals"] = benchmark::Counter(double(lists.modelSignals->count - signalsBefore),
                                                   benchmark::Counter::kAvgIterations);
}

void BM_InitialFill(benchmark::State& state, qsizetype groups)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto lists = std::make_unique<Lists>(state.range(0), groups);
        lists->attach();
        // Taken after the stored rows and the empty model exist, so the difference shows what the
        // fill adds, not what the rows themselves occupy.
        const qint64 before = residentBytes();
        state.ResumeTiming();
        lists->fill();
        state.PauseTiming();
        // Groups have nodes too, so they count in the divisor: 100000 rows in 10000 groups divide
        // by 110000.
        state.counters["bytes/row"] = double(residentBytes() - before) / double(lists->leaves.size() + groups);
        report(state, *lists, 0);
        // Destroyed while the timing is paused, so tearing down the lists does not count.
        lists.reset();
        state.ResumeTiming();
    }
}

// One pass after a change made outside the timing.
template <class Change>
void runPass(benchmark::State& state, qsizetype groups, Change change)
{
    Lists lists(state.range(0), groups);
    lists.attach();
    lists.fill();
    // Read after the fill, so the report leaves out the signals of building the list.
    const qint64 before = lists.modelSignals->count;
    for (auto _ : state) {
        state.PauseTiming();
        change(lists);
        state.ResumeTiming();
        // The pass has two steps in this order: the observer takes in the change, then the data
        // source computes its rows from the updated tree.
        lists.dataSource->observer()->makeUpdates();
        lists.dataSource->computeRows();
    }
    report(state, lists, before);
}

void BM_OneEditInPlace(benchmark::State& state, qsizetype groups)
{
    // A name that keeps the row's place: a pass, no signal.
    runPass(state, groups, [](Lists& lists) {
        BenchRow* row = lists.leaves[lists.random.bounded(int(lists.leaves.size()))];
        row->setName(row->name() + QStringLiteral(" "));
    });
}

void BM_OneReSortedRow(benchmark::State& state, qsizetype groups)
{
    runPass(state, groups, [](Lists& lists) {
        // The new rank comes from the same range as the first one, so the row usually lands far
        // from its old place.
        lists.leaves[lists.random.bounded(int(lists.leaves.size()))]->setRank(lists.random.bounded(1000000));
    });
}

void BM_NewSortKey(benchmark::State& state, qsizetype groups)
{
    bool byName = false;
    runPass(state, groups, [&byName](Lists& lists) {
        // Flipped before use, so the first pass goes from rank order to name order and a second
        // would sort by rank alone. With one iteration registered, only the first is measured.
        byName = !byName;
        lists.dataSource->observer()->setSortDescriptors(
            {QBSortDescriptor(byName ? QStringLiteral("name") : QStringLiteral("rank"))});
    });
}

void BM_FilterKeepingTenPercent(benchmark::State& state, qsizetype groups)
{
    bool filtered = false;
    runPass(state, groups, [&filtered](Lists& lists) {
        // The first pass sets the filter and a second would clear it. Leaf ranks are spread evenly
        // below 1000000, so about 10000 of 100000 leaves stay. Group ranks end at 9999, so the
        // groups meet the predicate as well.
        filtered = !filtered;
        lists.dataSource->observer()->setFilterPredicate(
            filtered ? QBObserverFilter(*QBPredicate::comparisonPredicate("rank", "<", 100000)) : QBObserverFilter());
    });
}

// Floors.
void BM_FloorSortOfTheKeys(benchmark::State& state)
{
    // Neither attach nor fill is called, so no observer or model adds to this floor.
    Lists lists(state.range(0), 0);
    for (auto _ : state) {
        state.PauseTiming();
        // Rebuilt for each iteration, untimed, because sorting leaves the keys in order. Pairs
        // compare by rank and then by name, as the observer's descriptors do.
        std::vector<std::pair<int, QString>> keys;
        keys.reserve(size_t(lists.leaves.size()));
        for (BenchRow* row : std::as_const(lists.leaves))
            keys.emplace_back(row->rank(), row->name());
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["rows"] = double(lists.leaves.size());
}

void BM_FloorPredicateLoop(benchmark::State& state)
{
    Lists lists(state.range(0), 0);
    // Built once outside the loop; the time is that of evaluating it on the stored rows, with the
    // same limit as the filter case.
    const QBPredicate predicate = *QBPredicate::comparisonPredicate("rank", "<", 100000);
    for (auto _ : state) {
        qint64 kept = 0;
        for (BenchRow* row : std::as_const(lists.leaves))
            kept += predicate.evaluateWithObject(row) ? 1 : 0;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["rows"] = double(lists.leaves.size());
}

} // namespace

// Registers the names by which the observer, the sort descriptors and the predicate reach a row,
// so renaming one here means renaming it there too. Name and rank can be set through their keys;
// leaf and rows are only read.
QB_DEFINE_STORED_CLASS(BenchRow, QBDatabaseObject, [](QBStoredClassBuilder<BenchRow>& c) {
    c.table("BenchRow");
    c.field({"name", QBColumnEncoding::String}, &BenchRow::name, &BenchRow::setName);
    c.field({"rank", QBColumnEncoding::Int}, &BenchRow::rank, &BenchRow::setRank);
    c.property("leaf", &BenchRow::isLeaf);
    c.list("rows", &BenchRow::rows);
    c.creatable();
})

#define LIST_CASES(function)                                                                                    \
    BENCHMARK_CAPTURE(function, flat, 0)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(function, tree10kGroups, 10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

LIST_CASES(BM_InitialFill)
LIST_CASES(BM_OneEditInPlace)
LIST_CASES(BM_OneReSortedRow)
LIST_CASES(BM_NewSortKey)
LIST_CASES(BM_FilterKeepingTenPercent)
BENCHMARK(BM_FloorSortOfTheKeys)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
// The floors build flat lists only, so compare them with the flat cases of the same size.
BENCHMARK(BM_FloorPredicateLoop)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first; it lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
