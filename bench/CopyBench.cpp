// In-memory copies of a document's manager and their commit back, beside the open of the
// same document: documents of 100k and 1M stored objects, each with a text, a number and a
// reference to another object.
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseObject.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "support/BenchMainThreadShare.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// The one stored class of these documents. Its setters go through setStoredValue with their own
// address as template argument, so a new stored field needs the same kind of setter, a column in
// the schema and a field in the class definition below.
class BenchItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(BenchItem)

public:
    const QString& name() const { return name_; }
    void setName(const QString& name) { setStoredValue<&BenchItem::setName>(name_, name); }
    qint64 amount() const { return amount_; }
    void setAmount(qint64 amount) { setStoredValue<&BenchItem::setAmount>(amount_, amount); }
    BenchItem* previous() const { return previous_; }
    void setPrevious(BenchItem* previous)
    {
        setStoredValue<&BenchItem::setPrevious>(previous_, previous);
    }

    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override
    {
        // Starts from the base class's changes and appends its own, so the caller gets one list.
        // An object of another class yields the base changes alone.
        QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
        auto* item = dynamic_cast<BenchItem*>(other);
        if (!item)
            return changes;
        if (auto change = QBSynchronizationChange::compareValue(
                name_, this, item->name_, other, QStringLiteral("Item.name"),
                [](QBDatabaseObject* target, const QVariant& value) {
                    static_cast<BenchItem*>(target)->setName(value.toString());
                }))
            changes.append(change);
        if (auto change = QBSynchronizationChange::compareInt64(amount_, this, item->amount_, other,
                                                                QStringLiteral("Item.amount"),
                                                                [](QBDatabaseObject* target, qint64 value) {
                                                                    static_cast<BenchItem*>(target)->setAmount(value);
                                                                }))
            changes.append(change);
        return changes;
    }

private:
    QString name_;
    qint64 amount_ = 0;
    BenchItem* previous_ = nullptr;
};

// Written by the constructor of Documents and read by each BenchManager. The path has to be set
// before the first manager is opened, which holds because managers are opened only through
// Documents.
QString& schemaPath()
{
    static QString path;
    return path;
}

class BenchManager : public QBDatabaseManager {
public:
    QString createStatementsFile() const override { return schemaPath(); }
    bool loadData(QBError* error) override
    {
        if (!QBDatabaseManager::loadData(error))
            return false;
        // The base class loads first, then one item is created per row. A query that cannot be
        // prepared leaves rows null, so both kinds of failure end in the same return of false.
        QBDatabaseQueryPtr query = prepareQuery(QStringLiteral("SELECT * FROM BenchItem"), error);
        std::unique_ptr<QBDatabaseResultSet> rows = query ? executeQuery(query, error) : nullptr;
        if (!rows)
            return false;
        while (rows->next())
            QBDatabaseObject::createFromRow<BenchItem>(this, *rows);
        return true;
    }
};

} // namespace

QB_DEFINE_STORED_CLASS(BenchItem, QBDatabaseObject, [](QBStoredClassBuilder<BenchItem>& c) {
    c.table(QStringLiteral("BenchItem"));
    c.flags(QBStoredClassFlag::Stored);
    c.synchronizationPriority(30);
    // The field names must match the columns of the CREATE TABLE statement in Documents. The
    // reference is kept in a TEXT column, the amount in an INTEGER one.
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &BenchItem::name, &BenchItem::setName);
    c.field({QStringLiteral("amount"), QBColumnEncoding::Int64}, &BenchItem::amount, &BenchItem::setAmount);
    c.field({QStringLiteral("previous"), QBColumnEncoding::Reference}, &BenchItem::previous, &BenchItem::setPrevious);
    c.creatable();
})

namespace {

// One generated document file per size, made on first use and kept for the run.
class Documents {
public:
    static Documents& shared()
    {
        static Documents instance;
        return instance;
    }

    // Generates and saves the document on the first request for a size; later requests only return
    // its address. The generating manager is destroyed on return, so callers open the file with a
    // manager of their own.
    QUrl documentWithItems(qint64 count)
    {
        auto found = files_.find(count);
        if (found != files_.end())
            return found->second;
        const QString path = folder_.filePath(QStringLiteral("bench-%1.zdb").arg(count));
        QBError error;
        auto manager = QBDatabaseManager::open<BenchManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            qFatal("cannot create the bench document: %s", qPrintable(error.message()));
        manager->disableUndoRegistration();
        BenchItem* previous = nullptr;
        for (qint64 i = 0; i < count; ++i) {
            auto* item = QBDatabaseObject::create<BenchItem>(manager.get());
            item->setName(QStringLiteral("Item %1").arg(i));
            // Multiplied first, then reduced: item 142 gets 994 and item 143 gets 1. Amounts stay
            // between 0 and 999.
            item->setAmount(i * 7 % 1000);
            // Each item refers to the one before it and the first to none, so a document is a
            // single chain as long as its item count.
            item->setPrevious(previous);
            previous = item;
        }
        manager->enableUndoRegistration();
        if (!manager->saveChanges(manager->computeChanges(), &error))
            qFatal("cannot save the bench document: %s", qPrintable(error.message()));
        const QUrl url = QUrl::fromLocalFile(path);
        // Remembered only once the save has succeeded; a failure stops the program before this
        // point.
        files_.emplace(count, url);
        return url;
    }

    std::unique_ptr<BenchManager> open(qint64 count)
    {
        QBError error;
        // Builds the document first if this size has not been asked for yet, so a caller that
        // times this function must have requested the size beforehand.
        auto manager = QBDatabaseManager::open<BenchManager>(documentWithItems(count), nullptr, false, false, &error);
        if (!manager)
            qFatal("cannot open the bench document: %s", qPrintable(error.message()));
        return manager;
    }

private:
    Documents()
    {
        const QString schema = folder_.filePath(QStringLiteral("bench.sql"));
        QFile file(schema);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the bench schema");
        file.write("CREATE TABLE BenchItem (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT,"
                   " name TEXT, amount INTEGER, previous TEXT);\n");
        // Published last, when the statement has been handed to the file; the file is closed as
        // the constructor ends, before a manager can read it.
        schemaPath() = schema;
    }

    QTemporaryDir folder_;
    std::map<qint64, QUrl> files_;
};

void BM_OpenDocument(benchmark::State& state)
{
    const qint64 count = state.range(0);
    // Generates the file ahead of the loop, so that the first iteration does not include writing
    // it.
    Documents::shared().documentWithItems(count);
    for (auto _ : state) {
        auto manager = Documents::shared().open(count);
        benchmark::DoNotOptimize(manager.get());
        state.PauseTiming();
        // Closing the document is kept out of the measured time, which covers the open alone.
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_InMemoryCopy(benchmark::State& state)
{
    const qint64 count = state.range(0);
    // One manager stays open for all iterations. Only the copy is made and released in the loop,
    // and its release is not timed.
    auto manager = Documents::shared().open(count);
    for (auto _ : state) {
        auto copy = QB::copyDatabaseManager(*manager);
        benchmark::DoNotOptimize(copy.get());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// An operation's copy as the program takes it: in slices over the main thread's event-loop
// passes, until its block starts on a worker, then released. The time is the whole wait; the
// counters are the main thread's share: its longest pass (the bound is 16 ms) and all passes.
void BM_OperationCopyInSlices(benchmark::State& state)
{
    const qint64 count = state.range(0);
    auto manager = Documents::shared().open(count);
    // Gathers its measurements over all iterations and adds its counters to the state once, after
    // the loop.
    BenchMainThreadShare share;
    for (auto _ : state)
        share.measureOperationStart(*manager);
    share.report(state);
    state.SetItemsProcessed(state.iterations() * count);
}

// The commit visits every object of the copy; one in a hundred was changed there.
void BM_CommitBack(benchmark::State& state)
{
    const qint64 count = state.range(0);
    auto manager = Documents::shared().open(count);
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new copy each round, taken from the original as the previous commit left it. Copying
        // and editing are preparation and run with the timer paused.
        auto copy = QB::copyDatabaseManager(*manager);
        const QList<QBDatabaseObject*> objects = copy->allObjects();
        ++round;
        for (qsizetype i = 0; i < objects.size(); i += 100)
            if (auto* item = dynamic_cast<BenchItem*>(objects.at(i)))
                item->setAmount(item->amount() + round);
        state.ResumeTiming();

        QB::commitChangesToOriginalDatabaseManager(*copy);

        state.PauseTiming();
        copy.reset();
        // Empties the original's undo stack, so that nothing recorded in one round is carried into
        // the next and slows it or adds to its memory.
        manager->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

// A fixed count replaces the library's own search for a suitable number of iterations, so each
// size runs exactly three.
BENCHMARK(BM_OpenDocument)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InMemoryCopy)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OperationCopyInSlices)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CommitBack)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the arguments it understands; if one is left over, such as a misspelt
    // option, the program ends with 1 before a document is generated.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
