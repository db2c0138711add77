/*
 * Opens small documents through TestManager and checks the manager where its bookkeeping is easily
 * upset: empty IDs, tombstones, undo, classes without a table, failed opens and teardown. Most
 * tests change a document, save it and open it again, since only a second open shows what reached
 * the file. The later tests drive work that is done in slices with a budget of one nanosecond, so
 * that an edit or a teardown can fall between two slices. Undo tests turn off grouping by event
 * and open groups themselves, after clearing what earlier steps registered.
 */
#include <QFile>
#include <QMap>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <thread>

#include "StoreTestSupport.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseChangesSnapshot.h"
#include "store/QBDatabaseConnection.h"
#include "store/QBDatabaseManagerCopyTask.h"
#include "store/QBStoredClassBuilder.h"

// The filters bar's record, as the window layer declares it, reduced to what
// the manager reads: its name.
class QBFiltersBarData : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBFiltersBarData)
public:
    const QString& name() const { return name_; }
    // The setters hand the member and the new value to setStoredValue instead of assigning it
    // themselves, so the base class takes part in the change.
    void setName(const QString& name) { setStoredValue<&QBFiltersBarData::setName>(name_, name); }
    const QString& values() const { return values_; }
    void setValues(const QString& values) { setStoredValue<&QBFiltersBarData::setValues>(values_, values); }
    const QString& condition() const { return condition_; }
    void setCondition(const QString& condition) { setStoredValue<&QBFiltersBarData::setCondition>(condition_, condition); }

private:
    QString name_;
    QString values_;
    QString condition_;
};

// Ties the class to its table. The column names given here are the ones the SQL in the tests uses,
// so the two have to agree.
QB_DEFINE_STORED_CLASS(QBFiltersBarData, QBDatabaseObject, [](QBStoredClassBuilder<QBFiltersBarData>& c) {
    c.table(QStringLiteral("QBFiltersBarData"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &QBFiltersBarData::name, &QBFiltersBarData::setName);
    c.field({QStringLiteral("values"), QBColumnEncoding::String}, &QBFiltersBarData::values,
            &QBFiltersBarData::setValues);
    c.field({QStringLiteral("condition"), QBColumnEncoding::String}, &QBFiltersBarData::condition,
            &QBFiltersBarData::setCondition);
    c.creatable();
})

namespace {

// An object of a class that has no table: kept in memory, never written.
class Tableless : public QBDatabaseObject {
    QB_RUNTIME_CLASS(Tableless)
};

// Every helper takes a file name with the same default, so a test can use a second document in the
// same temporary folder.
class ManagerEdgeTest : public ::testing::Test {
protected:
    QUrl url(const QString& name = QStringLiteral("edge.zdb")) const
    {
        return QUrl::fromLocalFile(folder.filePath(name));
    }
    // Opens for editing, and makes the document when there is no file yet: several tests call it
    // without makeDocument.
    std::unique_ptr<TestManager> open(QBError* error = nullptr, const QString& name = QStringLiteral("edge.zdb"))
    {
        return QBDatabaseManager::open<TestManager>(url(name), nullptr, false, false, error);
    }
    // Goes past the manager to put the file into a state that the manager would not write itself.
    // No manager should be holding unsaved work on the document meanwhile.
    void exec(const QString& sql, const QString& name = QStringLiteral("edge.zdb"))
    {
        auto connection = QBDatabaseConnection::create(url(name), false, false);
        ASSERT_TRUE(connection);
        QBError message;
        ASSERT_TRUE(connection->executeStatements(sql, &message)) << message.message().toStdString();
    }
    // A saved document holding one item named "item".
    void makeDocument(const QString& name = QStringLiteral("edge.zdb"))
    {
        auto manager = open(nullptr, name);
        ASSERT_TRUE(manager);
        QBDatabaseObject::create<TestItem>(manager.get())->setName(QStringLiteral("item"));
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }

    QTemporaryDir folder;
};

// Giving the row a fresh ID in memory is not enough: unless the object also counts as modified,
// the save would skip it and the following open would make up yet another ID.
TEST_F(ManagerEdgeTest, ARowWithAnEmptyIDGetsAFreshOneThatTheNextSaveWrites)
{
    makeDocument();
    exec(QStringLiteral("UPDATE TestItem SET ID = ''"));
    QString ID;
    {
        auto manager = open();
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager->items().size(), 1);
        TestItem* item = manager->items().first();
        // Copied out of the item, because the manager and its objects are gone when the block
        // ends.
        ID = item->ID();
        EXPECT_FALSE(ID.isEmpty());
        EXPECT_EQ(manager->objectWithID(ID), item);
        EXPECT_GT(item->modificationsCount(), 0) << "the row is written again";
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }
    auto manager = open();
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->items().size(), 1);
    EXPECT_EQ(manager->items().first()->ID(), ID);
}

// Differs from TestManager only in the script that creates the tables, so a new document fails
// while its schema is being made.
class BrokenSchemaManager : public TestManager {
public:
    QString createStatementsFile() const override { return testDataPath(QStringLiteral("UpdateBroken.sql")); }
};

TEST_F(ManagerEdgeTest, AFailedCreateRemovesTheFileItMade)
{
    QBError error;
    // The name is not used before in this folder, so a file found afterwards could only come from
    // this failed open.
    auto manager = QBDatabaseManager::open<BrokenSchemaManager>(url(QStringLiteral("broken.zdb")), nullptr, false,
                                                                false, &error);
    EXPECT_FALSE(manager);
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("broken.zdb"))));
}

// The object without a table is saved alongside an ordinary item, so the save has real work to do
// and must leave out just the one object.
TEST_F(ManagerEdgeTest, ASaveSkipsObjectsOfClassesWithoutATable)
{
    auto manager = open();
    ASSERT_TRUE(manager);
    // Creating through the class descriptor gives a base pointer; the cast confirms that the
    // descriptor made the right type.
    auto* kept = dynamic_cast<Tableless*>(QBDatabaseObject::create(Tableless::staticClass(), manager.get()));
    ASSERT_TRUE(kept);
    QBDatabaseObject::create<TestItem>(manager.get());
    const QList<QBDatabaseChange> changes = manager->computeChanges();
    for (const QBDatabaseChange& change : changes)
        EXPECT_FALSE(change.object() == kept) << change.sql().toStdString();
    QBError error;
    EXPECT_TRUE(manager->saveChanges(changes, &error)) << error.message().toStdString();
}

// First removes an ID that was never deleted: the group stays empty and there must be nothing to
// undo. Then the same call is made for an ID that does have a tombstone.
TEST_F(ManagerEdgeTest, RemovingAnIDWithoutATombstoneRegistersNoUndo)
{
    auto manager = open();
    ASSERT_TRUE(manager);
    QBUndoManager* undo = manager->undoManager();
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    undo->beginUndoGrouping();
    manager->removeDeletedID(QStringLiteral("NEVER-DELETED"));
    undo->endUndoGrouping();
    EXPECT_FALSE(undo->canUndo());
    undo->beginUndoGrouping();
    manager->addDeletedID(QStringLiteral("GONE"));
    undo->endUndoGrouping();
    // Forgets the undo of adding the tombstone, so that canUndo below can be true only because of
    // the removal.
    undo->removeAllActions();
    undo->beginUndoGrouping();
    manager->removeDeletedID(QStringLiteral("GONE"));
    undo->endUndoGrouping();
    EXPECT_TRUE(undo->canUndo()) << "a real removal is undoable";
}

// An ID must not be both live and deleted. Giving a new object the ID of a deleted one removes the
// tombstone, and undoing that group has to bring the tombstone back.
TEST_F(ManagerEdgeTest, ALiveObjectRegisteredUnderATombstonedIDTakesTheTombstoneAwayUndoably)
{
    auto manager = open();
    ASSERT_TRUE(manager);
    QBUndoManager* undo = manager->undoManager();
    undo->setGroupsByEvent(false);
    auto* gone = QBDatabaseObject::create<TestItem>(manager.get());
    gone->setID(QStringLiteral("REBUILT"));
    gone->deleteObject();
    ASSERT_TRUE(manager->isObjectDeleted(QStringLiteral("REBUILT")));
    // Leaves the group below as the only one, so the single undo cannot touch the deletion that
    // made the tombstone.
    undo->removeAllActions();
    undo->beginUndoGrouping();
    auto* rebuilt = QBDatabaseObject::create<TestItem>(manager.get());
    rebuilt->setID(QStringLiteral("REBUILT"));
    undo->endUndoGrouping();
    EXPECT_FALSE(manager->isObjectDeleted(QStringLiteral("REBUILT")));
    EXPECT_EQ(manager->objectWithID(QStringLiteral("REBUILT")), rebuilt);
    undo->undo();
    EXPECT_TRUE(manager->isObjectDeleted(QStringLiteral("REBUILT")));
}

// The handler-state table is read when handlers are registered (see QBPluginsAndHandlersTests).
TEST_F(ManagerEdgeTest, AFailedReadOfTheRootTableFailsTheOpen)
{
    // The document is complete first, so the dropped table is the only reason for the open to
    // fail.
    makeDocument();
    exec(QStringLiteral("DROP TABLE TestRoot"));
    QBError error;
    auto manager = open(&error);
    EXPECT_FALSE(manager);
    EXPECT_EQ(error.domain(), QBDatabaseErrorDomain);
    EXPECT_FALSE(error.message().isEmpty());
}

// Asking for a record by name makes it on the first call and returns the same object on the next.
// The record comes into being as a side effect of a lookup, so it must not appear as a step the
// user can undo.
TEST_F(ManagerEdgeTest, FiltersBarRecordsAreMadeOnceLoadedByNameAndKeepTheirIDs)
{
    QString ID;
    {
        auto manager = open();
        ASSERT_TRUE(manager);
        manager->undoManager()->setGroupsByEvent(false);
        manager->undoManager()->removeAllActions();
        QBDatabaseObject* record = manager->filtersBarData(QStringLiteral("Transactions"));
        ASSERT_TRUE(dynamic_cast<QBFiltersBarData*>(record));
        EXPECT_EQ(manager->filtersBarData(QStringLiteral("Transactions")), record) << "one record per name";
        EXPECT_FALSE(manager->undoManager()->canUndo()) << "made without undo";
        static_cast<QBFiltersBarData*>(record)->setValues(QStringLiteral("{\"a\":1}"));
        ID = record->ID();
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }
    // A second row of the same name (a merged document) is not loaded twice.
    exec(QStringLiteral("INSERT INTO QBFiltersBarData (ID, name) VALUES ('OTHER', 'Transactions')"));
    auto manager = open();
    ASSERT_TRUE(manager);
    auto* record = dynamic_cast<QBFiltersBarData*>(manager->filtersBarData(QStringLiteral("Transactions")));
    ASSERT_TRUE(record);
    // The file now has two rows named "Transactions", the saved one and 'OTHER', yet one object is
    // loaded.
    EXPECT_EQ(manager->objectsOfClass<QBFiltersBarData>().size(), 1);
    EXPECT_EQ(record->name(), QStringLiteral("Transactions"));
}

// Follows the order a teardown in slices needs: beginTeardown, freeObjects until it returns true,
// then closeAndRemoveFile, which may run on another thread, and last the manager's destruction.
TEST_F(ManagerEdgeTest, ATeardownInSlicesEndsCopiesBeingTakenThenFreesTheObjectsAndTheFileElsewhere)
{
    auto manager = QBDatabaseManager::open<TestManager>(url(), nullptr, false, true, nullptr);
    ASSERT_TRUE(manager);
    QList<TestItem*> items;
    for (int i = 0; i < 300; ++i) {
        items.append(QBDatabaseObject::create<TestItem>(manager.get()));
        items.last()->setName(QStringLiteral("item %1").arg(i));
    }
    int observed = 0;
    // Counts change notices for one item while the objects are freed. The count must stay 0, as an
    // observer called then would be handed an object on its way out.
    QBObservation watch = items.last()->observe(QStringLiteral("name"),
                                                [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++observed; });
    constexpr std::chrono::nanoseconds tinyBudget{1};
    QBDatabaseManagerCopyTask copy(*manager);
    // The copy must still be under way here, otherwise the teardown would have nothing to end.
    ASSERT_FALSE(copy.advance(tinyBudget));

    manager->beginTeardown();
    // The copy's next slice reads nothing more of the manager.
    EXPECT_TRUE(copy.advance(tinyBudget));
    EXPECT_TRUE(copy.isAbandoned());
    // Starts at 1 because the call that returns true does not run the loop's body: two false
    // results and then true make 3 slices.
    int slices = 1;
    while (!manager->freeObjects(tinyBudget))
        ++slices;
    EXPECT_GT(slices, 1);
    // Asking again once everything is freed is allowed and reports true at once.
    EXPECT_TRUE(manager->freeObjects(tinyBudget));
    EXPECT_EQ(observed, 0);
    // The observation is let go after its object has been freed, so ending it must not depend on
    // the object.
    watch = QBObservation();
    // Joined at once, so the check for the file below runs after the removal and the captured
    // manager outlives the thread.
    std::thread([&] { manager->closeAndRemoveFile(); }).join();
    EXPECT_FALSE(QFile::exists(url().toLocalFile()));
    manager.reset();
}

// A save's changes taken in slices: 300 items changed since the last save take several
// slices to sort and several to snapshot at the smallest budget.
class ChangesSnapshotTest : public ManagerEdgeTest {
protected:
    // The items are saved before they are renamed, so what waits for the next save is 300 updates
    // of existing rows.
    void SetUp() override
    {
        manager = open();
        ASSERT_TRUE(manager);
        for (int i = 0; i < 300; ++i)
            items.append(QBDatabaseObject::create<TestItem>(manager.get()));
        ASSERT_TRUE(saveAll(*manager));
        manager->undoManager()->setGroupsByEvent(false);
        for (TestItem* item : std::as_const(items))
            item->setName(QStringLiteral("changed"));
    }
    // Grouping by event is off, so changes that should be undone as one step need an explicit
    // group.
    void grouped(const std::function<void()>& block)
    {
        manager->undoManager()->beginUndoGrouping();
        block();
        manager->undoManager()->endUndoGrouping();
    }
    // Each item's name as the file holds it.
    QMap<QString, QString> savedNames()
    {
        std::unique_ptr<TestManager> reopened = open();
        QMap<QString, QString> names;
        for (TestItem* item : reopened->items())
            names.insert(item->ID(), item->name());
        return names;
    }
    // Objects marked as deleted are left out, since their rows should be gone from the file that
    // this is compared with.
    QMap<QString, QString> liveNames() const
    {
        QMap<QString, QString> names;
        for (TestItem* item : manager->items())
            if (!item->isDeleted())
                names.insert(item->ID(), item->name());
        return names;
    }

    // One nanosecond is used up almost at once, so each call to advance does as little as it can
    // and leaves many points for a change to fall between.
    static constexpr std::chrono::nanoseconds tinyBudget{1};
    std::unique_ptr<TestManager> manager;
    QList<TestItem*> items;
};

// The saved file must match the document at the moment the snapshot completed, never a mix of
// names from before and after the change. Any change between slices therefore costs one restart.
TEST_F(ChangesSnapshotTest, AChangeBetweenSlicesStartsTheSnapshotOverAndTheSaveIsOfOneMoment)
{
    struct Case {
        const char* name;
        int slicesBeforeTheChange;
        std::function<void()> change;
        int restarts;
    };
    // One slice puts the change in the sorting stage, eight in the snapshot stage. The undo case
    // makes two changes, a rename and its undo, but both fall between the same two slices and
    // count as one restart.
    const QList<Case> cases{
        {"nothing", 1, [] {}, 0},
        {"rename one while sorting", 1, [this] { grouped([this] { items.first()->setName(QStringLiteral("Renamed")); }); }, 1},
        {"rename one snapshotted already", 8, [this] { grouped([this] { items.first()->setName(QStringLiteral("Again")); }); }, 1},
        {"delete one", 8, [this] { grouped([this] { items.at(5)->deleteObject(); }); }, 1},
        {"make one", 8, [this] { grouped([this] { QBDatabaseObject::create<TestItem>(manager.get())->setName(QStringLiteral("New")); }); }, 1},
        {"undo", 8, [this] {
             grouped([this] { items.last()->setName(QStringLiteral("Undone")); });
             manager->undoManager()->undo();
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Renames the items again in each round, because the save of the round before left none of
        // them changed. The item deleted in the fourth case stays in this list and is renamed too,
        // while liveNames leaves it out.
        for (TestItem* item : std::as_const(items))
            item->setName(QStringLiteral("round %1").arg(c.name));
        QBDatabaseChangesSnapshot snapshot(*manager);
        // If the snapshot finished early, the change would come after it and the round would prove
        // nothing, so each slice must report unfinished work.
        for (int slice = 0; slice < c.slicesBeforeTheChange; ++slice)
            ASSERT_FALSE(snapshot.advance(tinyBudget));
        c.change();
        while (!snapshot.advance(tinyBudget)) {
        }
        EXPECT_EQ(snapshot.restartsCount(), c.restarts);
        QBError error;
        ASSERT_TRUE(manager->saveChanges(snapshot.takeChanges(), &error)) << error.message().toStdString();
        // The file holds the document as it was when the snapshot completed, and nothing waits.
        EXPECT_EQ(savedNames(), liveNames());
        // Looks only for statements that mention TestItem; changes to other tables may remain.
        const QList<QBDatabaseChange> left = manager->computeChanges();
        EXPECT_FALSE(std::any_of(left.cbegin(), left.cend(), [](const QBDatabaseChange& change) {
            return change.sql().contains(QLatin1String("TestItem"));
        }));
    }
}

// A snapshot dropped halfway has already taken hold of some changed objects. If they were not
// handed back as changed, the next save would miss them and the file would keep the older names.
TEST_F(ChangesSnapshotTest, AnUnfinishedSnapshotGivesItsObjectsBackForTheNextSave)
{
    // The two counts stop the snapshot once while sorting and once while taking objects, and they
    // make the name differ between rounds.
    for (const int slices : {1, 8}) {
        SCOPED_TRACE(slices);
        const QString name = QStringLiteral("round %1").arg(slices);
        for (TestItem* item : std::as_const(items))
            item->setName(name);
        {
            QBDatabaseChangesSnapshot snapshot(*manager);
            for (int slice = 0; slice < slices; ++slice)
                ASSERT_FALSE(snapshot.advance(tinyBudget));
        }
        ASSERT_TRUE(saveAll(*manager));
        EXPECT_EQ(savedNames(), liveNames());
        // Equal maps alone could both be empty or stale; this pins the name written in this round.
        // A missing ID would give an empty string and fail.
        EXPECT_EQ(savedNames().value(items.first()->ID()), name);
    }
}

} // namespace

// The lambda builds the descriptor once, at the first call, and the object is never deleted, so
// references to it hold until the program ends. No table and no Stored flag are set, which is what
// keeps the class out of saves.
const QBClass& Tableless::staticClass()
{
    static const QBStoredClass& descriptor = *[] {
        auto* made = new QBStoredClass(QStringLiteral("Tableless"), &QBDatabaseObject::staticClass());
        QBStoredClassBuilder<Tableless> builder(*made);
        builder.creatable();
        return made;
    }();
    return descriptor;
}
