// A synchronization session over the store bench's generated documents of 10k, 100k and
// 1M items, against an equal other copy and one with 10% of its items changed: opening
// the other copy (private copy, quick_check, load), the working copy and the application
// (both held on the main thread), and the comparison. Floors: the store's open of the
// same file, and hash lookups of both ID lists. Peak RSS is reported as a counter.
// The review list with 1k, 10k and 100k changes (two per group): filling and laying out
// the shown rows, one flip, a column resize; and the comparison's own groups shown. Its
// floor is a plain loop over the groups.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <benchmark/benchmark.h>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <sys/resource.h>

#include "document/QBSynchronizationChangesController.h"
#include "document/QBSynchronizationChangesDataSource.h"
#include "store/QBDatabaseObject.h"
#include "store/QBSynchronizationChange.h"
#include "store/QBSynchronizationChangesGroup.h"
#include "window/QBOutlineView.h"
#include "support/StoreDocumentGenerator.h"
#include "sync/QBDatabaseManagerSynchronization.h"
#include "sync/session/QBDatabaseSynchronizationSession.h"
#include "support/BenchMemory.h"

namespace {

// The session benchmarks build a Fixture over a generated document and its other copy, then walk
// the session through a fixed order: create the other manager, prepare, compute changes, apply.
// Each one runs the earlier stages untimed and times a single stage. The review benchmarks feed
// groups, either made by reviewGroups or taken from a real comparison, into a ReviewList and force
// layout and painting within the measurement. Document paths are cached per process, so the
// benchmarks share the same files.
QString documentFor(qint64 rows)
{
    static std::map<qint64, QString> made;
    auto found = made.find(rows);
    if (found != made.end())
        return found->second;
    const QString path = QDir::temp().filePath(QStringLiteral("SynchronizationBench-%1.zdb").arg(rows));
    if (!StoreDocumentGenerator::generate(path, rows))
        qFatal("Could not generate the benchmark document");
    made.emplace(rows, path);
    return path;
}

// The other copy: the same file, or with every tenth item renamed and dated later, so
// that the comparison finds a group per changed item. Made afresh from this run's
// document (its IDs are new in every run).
QString otherFor(qint64 rows, bool changed)
{
    // The equal and the changed copy of one size are separate entries with separate files, so both
    // can exist side by side.
    static std::map<std::pair<qint64, bool>, QString> made;
    auto found = made.find({rows, changed});
    if (found != made.end())
        return found->second;
    const QString path = QDir::temp().filePath(
        QStringLiteral("SynchronizationBench-other-%1-%2.zdb").arg(rows).arg(changed ? 1 : 0));
    // QFile::copy does not overwrite, so a file left by an earlier run would otherwise stay and
    // hold other IDs than the current document.
    QFile::remove(path);
    QFile::copy(documentFor(rows), path);
    made.emplace(std::make_pair(rows, changed), path);
    if (changed) {
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // One statement outside a transaction commits by itself. Rows with sqlID 10, 20, 30 and so
        // on change: with sqlIDs 1 to 10000 that is 1000 rows.
        sqlite3_exec(db,
                     "UPDATE BenchItem SET name = name || ' changed', lastModificationDate = '2100-01-01 00:00:00'"
                     " WHERE sqlID % 10 = 0",
                     nullptr, nullptr, nullptr);
        // The connection is closed before the path is handed out, so the session opens a file that
        // nobody else holds.
        sqlite3_close(db);
    }
    return path;
}

// Owns the three layers of a session. The synchronization is built on a reference to the document
// and the session on one to the synchronization, so each layer must outlive the next.
struct Fixture {
    explicit Fixture(qint64 rows, bool changed)
    {
        QBError error;
        document = QBDatabaseManager::open<BenchManager>(QUrl::fromLocalFile(documentFor(rows)), nullptr, true, false,
                                                         &error);
        synchronization = std::make_unique<QBDatabaseManagerSynchronization>(*document, nullptr);
        // The opener passes on the concrete manager class, so the session can open the other file
        // as a BenchManager too.
        session = std::make_shared<QBDatabaseSynchronizationSession>(
            *synchronization, QUrl::fromLocalFile(otherFor(rows, changed)),
            QBDatabaseSynchronizationSession::openerForClass<BenchManager>());
        // The same step number that HashLookupFloor asks the ID lists for.
        session->setCurrentStep(1);
    }
    // Takes the layers down from the top: session, then synchronization. The document follows as a
    // member, once nothing refers to it.
    ~Fixture()
    {
        session.reset();
        synchronization.reset();
    }
    std::unique_ptr<BenchManager> document;
    std::unique_ptr<QBDatabaseManagerSynchronization> synchronization;
    std::shared_ptr<QBDatabaseSynchronizationSession> session;
};

// The manager is destroyed at the end of each pass, so the time includes freeing the loaded
// objects as well as opening.
void StoreOpenFloor(benchmark::State& state)
{
    for (auto _ : state) {
        QBError error;
        auto manager = QBDatabaseManager::open<BenchManager>(QUrl::fromLocalFile(documentFor(state.range(0))), nullptr,
                                                             true, false, &error);
        benchmark::DoNotOptimize(manager.get());
    }
    state.counters["peakRSS_MB"] = BenchMemory::peakMegabytes();
}

// Building the fixture, with its open of the local document, stays outside the loop; only the
// other copy's opening is timed.
void OpenOtherCopy(benchmark::State& state)
{
    Fixture fixture(state.range(0), false);
    for (auto _ : state) {
        QBError error;
        if (!fixture.session->createOtherDatabaseManager(&error)) {
            state.SkipWithError(error.message().toUtf8().constData());
            // SkipWithError marks the run as failed but does not leave the loop, so the break
            // does.
            break;
        }
    }
    state.counters["peakRSS_MB"] = BenchMemory::peakMegabytes();
}

void WorkingCopyMainThreadHold(benchmark::State& state)
{
    Fixture fixture(state.range(0), false);
    // Preparation needs the other manager in place; it is created here so that its cost stays out
    // of the loop.
    fixture.session->createOtherDatabaseManager();
    for (auto _ : state)
        fixture.session->prepareSynchronization();
    state.counters["peakRSS_MB"] = BenchMemory::peakMegabytes();
}

// Both managers are prepared once, and every pass compares the same unchanged pair, so the passes
// repeat the same work.
void Compare(benchmark::State& state, bool changed)
{
    Fixture fixture(state.range(0), changed);
    fixture.session->createOtherDatabaseManager();
    fixture.session->prepareSynchronization();
    for (auto _ : state) {
        fixture.session->computeChanges();
        benchmark::DoNotOptimize(fixture.session->changes().size());
    }
    // Read after the loop, this is the result of the last pass. It shows whether the copies
    // differed as the variant intends.
    state.counters["groups"] = double(fixture.session->changes().size());
    state.counters["peakRSS_MB"] = BenchMemory::peakMegabytes();
    // Doubled because the items of both copies are counted: 10000 rows and 3 iterations make 60000
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
// BENCHMARK registers a function that takes only the state, so each wrapper fixes the flag and
// gives the variant its own name.
void CompareEqual(benchmark::State& state) { Compare(state, false); }
void CompareTenPercentChanged(benchmark::State& state) { Compare(state, true); }

void HashLookupFloor(benchmark::State& state)
{
    Fixture fixture(state.range(0), false);
    fixture.session->createOtherDatabaseManager();
    fixture.session->prepareSynchronization();
    // Both ID lists are fetched before the loop, so building them is not part of the floor.
    const QStringList local = fixture.synchronization->synchronizingObjectIDsForStep(*fixture.session->databaseManager(), 1);
    const QStringList other
        = fixture.synchronization->synchronizingObjectIDsForStep(*fixture.session->otherDatabaseManager(), 1);
    for (auto _ : state) {
        // Each list is looked up in the opposite manager, as a comparison has to find partners
        // both ways. The count is used below so that the compiler cannot drop the lookups.
        qint64 found = 0;
        for (const QString& ID : local)
            found += fixture.session->otherDatabaseManager()->objectWithID(ID) != nullptr;
        for (const QString& ID : other)
            found += fixture.session->databaseManager()->objectWithID(ID) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}

void ApplyMainThreadHold(benchmark::State& state)
{
    // Declared outside the loop, so a used fixture is destroyed either while the timing is paused
    // or after the last pass, never in measured time.
    std::optional<Fixture> fixture;
    for (auto _ : state) {
        state.PauseTiming();
        // Applying uses up the computed changes, so each pass needs a new session. The old one
        // goes first, so two sets of loaded documents are not held at once.
        fixture.reset();
        fixture.emplace(state.range(0), true);
        fixture->session->createOtherDatabaseManager();
        fixture->session->prepareSynchronization();
        fixture->session->computeChanges();
        state.ResumeTiming();
        fixture->session->applyChanges();
    }
    state.counters["peakRSS_MB"] = BenchMemory::peakMegabytes();
}

// Two changes per group: 1000 changes become 500 groups. An odd number loses its last change, as
// the division rounds down.
QList<QBSynchronizationChangesGroupPtr> reviewGroups(qint64 changes)
{
    QList<QBSynchronizationChangesGroupPtr> groups;
    for (qint64 i = 0; i < changes / 2; ++i) {
        QBSynchronizationChangeList list;
        for (const char* title : {"Amount", "Name"}) {
            QBSynchronizationChangePtr change = QBSynchronizationChange::create(QString::fromLatin1(title));
            change->setValue(QString::number(i));
            // One more than the local value, so the two sides of every change differ.
            change->setOtherValue(QString::number(i + 1));
            list << change;
        }
        groups << std::make_shared<QBSynchronizationChangesGroup>(QStringLiteral("Transaction %1").arg(i), list);
    }
    return groups;
}

// Holds the controller with its view on show. Call show() before filling the list, so that rows
// are laid out at a known size, and settle() after each change whose full cost should count.
struct ReviewList {
    QBSynchronizationChangesController controller;
    void show()
    {
        controller.view()->resize(900, 600);
        controller.view()->show();
        settle();
    }
    // Qt puts off layout and painting to the event loop. Pending events are handled first, then
    // layout and repaint are forced at once, so their cost falls inside the caller's measurement.
    void settle()
    {
        QCoreApplication::processEvents();
        controller.outlineView()->doItemsLayout();
        controller.outlineView()->viewport()->repaint();
    }
};

// Every pass starts from a new, empty list, so building, showing and destroying the widgets is
// timed along with the filling. The groups are made once and shared.
void ReviewListShow(benchmark::State& state)
{
    const QList<QBSynchronizationChangesGroupPtr> groups = reviewGroups(state.range(0));
    for (auto _ : state) {
        ReviewList list;
        list.show();
        list.controller.setChanges(groups);
        list.settle();
    }
}

void ReviewListFlip(benchmark::State& state)
{
    ReviewList list;
    list.show();
    list.controller.setChanges(reviewGroups(state.range(0)));
    list.settle();
    // The first change of the first group, held by shared pointer: flipping it alters the very
    // object the list was given.
    const QBSynchronizationChangePtr change = list.controller.changes().first()->changes().first();
    for (auto _ : state) {
        // Toggling makes every pass a real change; setting a fixed value would alter something
        // only once.
        change->setKeepOther(!change->keepOther());
        list.controller.outlineView()->viewport()->repaint();
    }
}

void ReviewListColumnResize(benchmark::State& state)
{
    ReviewList list;
    list.show();
    list.controller.setChanges(reviewGroups(state.range(0)));
    list.settle();
    // Starts at the width show() sets, so the first pass already resizes: 700, 900, 700 over three
    // passes. Resizing to the current width would do no work.
    int width = 900;
    for (auto _ : state) {
        width = width == 900 ? 700 : 900;
        list.controller.view()->resize(width, 600);
        list.settle();
    }
}

// The comparison's own groups (every tenth item changed) shown for review: the time
// follows the changes found, not the size of the document.
void ReviewOfComparison(benchmark::State& state)
{
    // Kept alive for the whole benchmark, since the groups shown come from its session.
    Fixture fixture(state.range(0), true);
    fixture.session->createOtherDatabaseManager();
    fixture.session->prepareSynchronization();
    fixture.session->computeChanges();
    // Taken once after the comparison, so the loop times only the display and not the finding of
    // changes.
    const QList<QBSynchronizationChangesGroupPtr> groups = fixture.session->changes();
    for (auto _ : state) {
        ReviewList list;
        list.show();
        list.controller.setChanges(groups);
        list.settle();
    }
    state.counters["groups"] = double(groups.size());
}

void ReviewGroupsLoopFloor(benchmark::State& state)
{
    const QList<QBSynchronizationChangesGroupPtr> groups = reviewGroups(state.range(0));
    for (auto _ : state) {
        qint64 shown = 0;
        // One row for the group and one per change: 1000 changes in 500 groups give 500 * 3 =
        // 1500.
        for (const QBSynchronizationChangesGroupPtr& group : groups)
            shown += 1 + group->changes().size();
        benchmark::DoNotOptimize(shown);
    }
}

} // namespace

// For the review list Arg is the number of changes; for ReviewOfComparison and the session
// benchmarks it is the number of document rows.
BENCHMARK(ReviewListShow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReviewListFlip)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ReviewListColumnResize)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReviewOfComparison)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReviewGroupsLoopFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(StoreOpenFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenOtherCopy)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WorkingCopyMainThreadHold)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CompareEqual)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CompareTenPercentChanged)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HashLookupFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
// Each iteration repeats opening, preparing and comparing while the timing is paused, so a run
// lasts far longer than its reported time.
BENCHMARK(ApplyMainThreadHold)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    // The review list is a widget: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is built, so the variable has to be set
    // before it. A platform already chosen in the environment is kept.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
