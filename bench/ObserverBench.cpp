// The tree observer's pass on large lists: one change, and a burst of 1,000
// changes, in a flat list of 50k and 500k rows and in a tree of 10k groups.
// Each pass rebuilds the tree, matches it with the old one and reports the
// steps to a delegate that applies them, so the figures include the
// delegate's bookkeeping of a plain list data source. A sorted set's additions and
// removals (1 and 1,000 rows into 50k and 500k): the set's changes name the rows,
// so a pass costs what it places, not the set. A sorted set's filter narrowed and widened,
// beside the test of every row alone. Also the heap a flat list's
// tree holds per row with its rows observed on several keys, beside the same tree
// with no row observed. A sorted set of dated rows shown in an empty list.
#include "foundation/QBObserver.h"
#include "foundation/QBObserverCollections.h"
#include "foundation/QBObserverIndexTracker.h"
#include "platform/QBClass.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <deque>
#include <memory>

namespace {

class BenchItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(BenchItem)
public:
    explicit BenchItem(bool group = false) : group_(group) {}

    bool isGroup() const { return group_; }
    int rank() const { return rank_; }
    void setRank(int rank) { setAndNotify(rank_, rank, u"rank"); }
    // Made from the rank: a dependent key, as most shown columns are.
    QString label() const { return QString::number(rank_); }
    QVariant items() const { return group_ ? qbWrapList(items_) : QVariant(); }
    qsizetype count() const { return items_.size(); }
    void insertItem(BenchItem* item, qsizetype index)
    {
        items_.insert(index, item);
        didChangeValueForKey(u"items", QBKeyValueChange::insertion({index}));
    }
    BenchItem* takeItemAt(qsizetype index)
    {
        BenchItem* item = items_.takeAt(index);
        didChangeValueForKey(u"items", QBKeyValueChange::removal({index}));
        return item;
    }
    QSet<BenchItem*> members() const { return members_; }
    void addMembers(const QList<BenchItem*>& added)
    {
        for (BenchItem* item : added)
            members_.insert(item);
        didChangeValueForKey(u"members", QBKeyValueChange::insertionOfObjects(qbWrapList(added)));
    }
    void removeMembers(const QList<BenchItem*>& removed)
    {
        for (BenchItem* item : removed)
            members_.remove(item);
        didChangeValueForKey(u"members", QBKeyValueChange::removalOfObjects(qbWrapList(removed)));
    }

private:
    bool group_;
    int rank_ = 0;
    QList<BenchItem*> items_;
    QSet<BenchItem*> members_;
};

// Keeps a count of rows per parent, as a list data source keeps its nodes.
class CountingDelegate : public QBObserverDelegate {
public:
    qint64 calls = 0;
    void observerWillBeginUpdates(QBObserver*) override {}
    QVariant observerDidAddChild(QBObserver*, QBRuntimeObject*, const QVariant&, QBRuntimeObject*, qint64) override
    {
        ++calls;
        return QVariant(qint64(calls));
    }
    void observerDidRemoveChildren(QBObserver*, QBRuntimeObject*, const QVariant&, const QList<qint64>&) override
    {
        ++calls;
    }
    void observerDidMoveChild(QBObserver*, qint64, QBRuntimeObject*, const QVariant&, qint64, QBRuntimeObject*,
                              const QVariant&) override
    {
        ++calls;
    }
    void observerDidEndUpdates(QBObserver*) override {}
};

struct Model {
    std::deque<BenchItem> items;
    BenchItem* root = nullptr;
    QList<BenchItem*> groups; // the root alone for a flat list
    std::unique_ptr<QBObserver> observer;
    CountingDelegate delegate;
    QRandomGenerator random{42};

    // rows leaves, spread over groups groups (none: a flat list under the root).
    Model(qsizetype rows, qsizetype groupCount)
    {
        root = &items.emplace_back(true);
        if (groupCount == 0) {
            groups << root;
        } else {
            for (qsizetype g = 0; g < groupCount; ++g) {
                BenchItem* group = &items.emplace_back(true);
                root->insertItem(group, g);
                groups << group;
            }
        }
        for (qsizetype r = 0; r < rows; ++r) {
            BenchItem* group = groups[r % groups.size()];
            group->insertItem(&items.emplace_back(false), group->count());
        }
        observer = std::make_unique<QBObserver>("items", "items", QString());
        observer->setUpdateKeyPaths({"rank"});
        observer->setDelegate(&delegate);
        observer->setObservedObject(root);
    }

    // Moves one row to a random place, possibly under another group.
    void moveOneRow()
    {
        BenchItem* from = groups[random.bounded(int(groups.size()))];
        if (from->count() == 0)
            return;
        BenchItem* row = from->takeItemAt(random.bounded(int(from->count())));
        BenchItem* into = groups[random.bounded(int(groups.size()))];
        into->insertItem(row, random.bounded(int(into->count()) + 1));
    }
};

void runPasses(benchmark::State& state, qsizetype rows, qsizetype groups, int changes)
{
    Model model(rows, groups);
    model.delegate.calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < changes; ++i)
            model.moveOneRow();
        state.ResumeTiming();
        model.observer->makeUpdates();
    }
    state.counters["rows"] = double(rows);
    state.counters["calls/pass"] = benchmark::Counter(double(model.delegate.calls), benchmark::Counter::kAvgIterations);
}

void BM_FlatListOneChange(benchmark::State& state)
{
    runPasses(state, state.range(0), 0, 1);
}
void BM_FlatListBurstOf1000(benchmark::State& state)
{
    runPasses(state, state.range(0), 0, 1000);
}
void BM_TreeOf10kGroupsOneChange(benchmark::State& state)
{
    runPasses(state, state.range(0), 10000, 1);
}
void BM_TreeOf10kGroupsBurstOf1000(benchmark::State& state)
{
    runPasses(state, state.range(0), 10000, 1000);
}

// One row's rank edited where it stays between its siblings: the pass keeps the tree.
// Its floor is the full pass of a tree after one row moved (TreeOf10kGroupsOneChange).
void BM_TreeOf10kGroupsOneEdit(benchmark::State& state)
{
    Model model(state.range(0), 10000);
    QList<BenchItem*> rows;
    for (BenchItem& item : model.items)
        if (!item.isGroup())
            rows << &item;
    for (qsizetype r = 0; r < rows.size(); ++r)
        rows[r]->setRank(int(r * 4));
    model.observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
    model.observer->makeUpdates();
    int step = 1;
    for (auto _ : state) {
        BenchItem* row = rows[model.random.bounded(int(rows.size()))];
        row->setRank(row->rank() + step);
        step = -step;
        model.observer->makeUpdates();
    }
}

double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// The tree of a flat list, its rows observed on the given keys: heap per row.
double treeHeapPerRow(const QList<BenchItem*>& rows, BenchItem* root, const QSet<QString>& keys)
{
    CountingDelegate delegate;
    const double before = heapInUse();
    QBObserver observer("items", QString(), QString());
    observer.setUpdateKeyPaths(keys);
    observer.setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
    observer.setDelegate(&delegate);
    observer.setObservedObject(root);
    return (heapInUse() - before) / double(rows.size());
}

void BM_FlatListHeapPerRow(benchmark::State& state)
{
    std::deque<BenchItem> items;
    BenchItem* root = &items.emplace_back(true);
    QList<BenchItem*> rows;
    for (qsizetype r = 0; r < state.range(0); ++r) {
        rows << &items.emplace_back(false);
        rows.last()->setRank(int(r));
        root->insertItem(rows.last(), r);
    }
    double observed = 0, unobserved = 0;
    for (auto _ : state) {
        observed = treeHeapPerRow(rows, root, {"rank", "label", "items", "isGroup"});
        unobserved = treeHeapPerRow(rows, root, {});
    }
    state.counters["heapPerRow"] = observed;
    state.counters["unobservedHeapPerRow"] = unobserved;
    state.counters["observationPerRow"] = observed - unobserved;
}

// Arguments: the set's rows, then how many are added and removed (a pass after each).
void BM_SortedSetAddAndRemove(benchmark::State& state)
{
    std::deque<BenchItem> items;
    BenchItem* root = &items.emplace_back(true);
    QList<BenchItem*> rows;
    for (qsizetype r = 0; r < state.range(0); ++r) {
        rows << &items.emplace_back(false);
        rows.last()->setRank(int(r * 2));
    }
    root->addMembers(rows);
    QList<BenchItem*> added;
    for (qsizetype r = 0; r < state.range(1); ++r) {
        added << &items.emplace_back(false);
        added.last()->setRank(int((r * 7919) % state.range(0)) * 2 + 1); // between two rows, no ties
    }
    CountingDelegate delegate;
    QBObserver observer("members", QString(), QString());
    observer.setUpdateKeyPaths({"rank", "label"});
    observer.setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
    observer.setDelegate(&delegate);
    observer.setObservedObject(root);
    delegate.calls = 0;
    for (auto _ : state) {
        root->addMembers(added);
        observer.makeUpdates();
        root->removeMembers(added);
        observer.makeUpdates();
    }
    state.counters["calls/iteration"] = benchmark::Counter(double(delegate.calls), benchmark::Counter::kAvgIterations);
}

// A sorted set's filter narrowed to half its rows and widened again (a pass after each):
// every row is tested once and the rows that leave and join are spliced. Its floor is
// the filter's test of every row, BM_FloorFilterEveryRow.
struct FilteredSet {
    std::deque<BenchItem> items;
    BenchItem* root = nullptr;
    QList<BenchItem*> rows;
    QBPredicate narrowing = *QBPredicate::comparisonPredicate(QStringLiteral("rank"), QStringLiteral(">="), 0);

    explicit FilteredSet(qsizetype count)
    {
        root = &items.emplace_back(true);
        for (qsizetype r = 0; r < count; ++r) {
            rows << &items.emplace_back(false);
            rows.last()->setRank(int((r * 7919) % count));
        }
        root->addMembers(rows);
        narrowing = *QBPredicate::comparisonPredicate(QStringLiteral("rank"), QStringLiteral(">="), int(count / 2));
    }
};

void BM_SortedSetFilterChange(benchmark::State& state)
{
    FilteredSet set(state.range(0));
    CountingDelegate delegate;
    QBObserver observer("members", QString(), QString());
    observer.setUpdateKeyPaths({"rank"});
    observer.setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
    observer.setDelegate(&delegate);
    observer.setObservedObject(set.root);
    delegate.calls = 0;
    for (auto _ : state) {
        observer.setFilterPredicate(set.narrowing);
        observer.makeUpdates();
        observer.setFilterPredicate(QBObserverFilter());
        observer.makeUpdates();
    }
    state.counters["calls/iteration"] = benchmark::Counter(double(delegate.calls), benchmark::Counter::kAvgIterations);
}

void BM_FloorFilterEveryRow(benchmark::State& state)
{
    FilteredSet set(state.range(0));
    for (auto _ : state) {
        qsizetype passed = 0;
        for (const BenchItem* row : std::as_const(set.rows))
            passed += set.narrowing.evaluateWithObject(row);
        benchmark::DoNotOptimize(passed);
    }
}

// The index bookkeeping alone, for a batch of n steps of one parent in which
// 1,000 objects moved: the part that a step-by-step adjustment makes quadratic.
std::vector<QBObserverIndexTracker::Step> shuffledSteps(qint64 n)
{
    QRandomGenerator random(7);
    std::vector<qint64> order(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        order[size_t(i)] = i;
    for (int k = 0; k < 1000; ++k)
        std::swap(order[random.bounded(quint64(n))], order[random.bounded(quint64(n))]);
    std::vector<QBObserverIndexTracker::Step> steps;
    steps.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i)
        steps.push_back({nullptr, order[size_t(i)], nullptr, i});
    return steps;
}

// For comparison: the same batch with every step adjusting every later step.
void BM_IndexBookkeepingStepByStep(benchmark::State& state)
{
    const std::vector<QBObserverIndexTracker::Step> steps = shuffledSteps(state.range(0));
    for (auto _ : state) {
        std::vector<QBObserverIndexTracker::Step> working = steps;
        qint64 sum = 0;
        for (size_t i = 0; i < working.size(); ++i) {
            const auto& s = working[i];
            sum += s.oldIndex;
            for (size_t j = i + 1; j < working.size(); ++j) {
                auto& l = working[j];
                if (l.oldIndex > s.oldIndex)
                    --l.oldIndex;
                if (l.oldIndex >= s.currentIndex)
                    ++l.oldIndex;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_IndexBookkeeping(benchmark::State& state)
{
    const qint64 n = state.range(0);
    const std::vector<QBObserverIndexTracker::Step> steps = shuffledSteps(n);
    for (auto _ : state) {
        QBObserverIndexTracker tracker(steps);
        qint64 sum = 0;
        for (qint64 i = 0; i < n; ++i)
            sum += tracker.advance();
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(n);
}

// A row dated as a transaction is: a date, and an index made of the clock's seconds.
class DatedItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(DatedItem)
public:
    DatedItem(const QDateTime& date, qint64 index) : date_(date), index_(index) {}
    const QDateTime& date() const { return date_; }
    qint64 index() const { return index_; }

private:
    QDateTime date_;
    qint64 index_;
};

class DatedSet : public QBRuntimeObject {
    QB_RUNTIME_CLASS(DatedSet)
public:
    QSet<DatedItem*> rows;
    QSet<DatedItem*> rowsValue() const { return rows; }
};

// A set of dated rows, as an account holds its transactions, and a pass that shows it
// in an empty list (another account shown before), sorted by date then index: the set
// read through its getter, the sort, the nodes, the rows' registrations and the steps.
void BM_SortedSetShownAfresh(benchmark::State& state)
{
    std::deque<DatedItem> items;
    DatedSet root;
    const QDateTime start(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC);
    for (qsizetype r = 0; r < state.range(0); ++r)
        root.rows.insert(&items.emplace_back(start.addSecs(r * 3600), 800000000 + r / 1000));
    CountingDelegate delegate;
    QBObserver observer("rows", QString(), QString());
    observer.setUpdateKeyPaths({"date", "index"});
    observer.setSortDescriptors({QBSortDescriptor(QStringLiteral("date")), QBSortDescriptor(QStringLiteral("index"))});
    observer.setDelegate(&delegate);
    for (auto _ : state) {
        observer.setObservedObject(&root);
        state.PauseTiming();
        observer.setObservedObject(nullptr);
        state.ResumeTiming();
    }
}

} // namespace

QB_DEFINE_RUNTIME_CLASS(BenchItem, QBRuntimeObject, [](QBClassBuilder<BenchItem>& c) {
    c.property("rank", &BenchItem::rank, &BenchItem::setRank);
    c.property("label", &BenchItem::label).dependsOn({"rank"});
    c.property("isGroup", &BenchItem::isGroup);
    c.list("items", &BenchItem::items).insert(&BenchItem::insertItem);
    c.set("members", &BenchItem::members);
})
QB_DEFINE_RUNTIME_CLASS(DatedItem, QBRuntimeObject, [](QBClassBuilder<DatedItem>& c) {
    c.property("date", &DatedItem::date);
    c.property("index", &DatedItem::index);
})
QB_DEFINE_RUNTIME_CLASS(DatedSet, QBRuntimeObject, [](QBClassBuilder<DatedSet>& c) {
    c.set("rows", &DatedSet::rowsValue);
    QBObserverCollections::registerCollectionsOf<DatedItem>();
})

BENCHMARK(BM_FlatListOneChange)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatListBurstOf1000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
// 10k groups holding 50k and 500k rows in all.
BENCHMARK(BM_TreeOf10kGroupsOneChange)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeOf10kGroupsBurstOf1000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeOf10kGroupsOneEdit)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedSetAddAndRemove)
    ->ArgsProduct({{50000, 500000}, {1, 1000}})
    ->ArgNames({"rows", "added"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedSetShownAfresh)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedSetFilterChange)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorFilterEveryRow)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatListHeapPerRow)->Arg(50000)->Arg(500000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBookkeepingStepByStep)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBookkeeping)->RangeMultiplier(10)->Range(50000, 5000000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
