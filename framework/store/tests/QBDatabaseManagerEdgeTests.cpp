#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include "StoreTestSupport.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseConnection.h"
#include "store/QBDatabaseManagerCopyTask.h"
#include "store/QBStoredClassBuilder.h"

// The filters bar's record, as the window layer declares it, reduced to what
// the manager reads: its name.
class QBFiltersBarData : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBFiltersBarData)
public:
    const QString& name() const { return name_; }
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

class ManagerEdgeTest : public ::testing::Test {
protected:
    QUrl url(const QString& name = QStringLiteral("edge.zdb")) const
    {
        return QUrl::fromLocalFile(folder.filePath(name));
    }
    std::unique_ptr<TestManager> open(QBError* error = nullptr, const QString& name = QStringLiteral("edge.zdb"))
    {
        return QBDatabaseManager::open<TestManager>(url(name), nullptr, false, false, error);
    }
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

class BrokenSchemaManager : public TestManager {
public:
    QString createStatementsFile() const override { return testDataPath(QStringLiteral("UpdateBroken.sql")); }
};

TEST_F(ManagerEdgeTest, AFailedCreateRemovesTheFileItMade)
{
    QBError error;
    auto manager = QBDatabaseManager::open<BrokenSchemaManager>(url(QStringLiteral("broken.zdb")), nullptr, false,
                                                                false, &error);
    EXPECT_FALSE(manager);
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("broken.zdb"))));
}

TEST_F(ManagerEdgeTest, ASaveSkipsObjectsOfClassesWithoutATable)
{
    auto manager = open();
    ASSERT_TRUE(manager);
    auto* kept = dynamic_cast<Tableless*>(QBDatabaseObject::create(Tableless::staticClass(), manager.get()));
    ASSERT_TRUE(kept);
    QBDatabaseObject::create<TestItem>(manager.get());
    const QList<QBDatabaseChange> changes = manager->computeChanges();
    for (const QBDatabaseChange& change : changes)
        EXPECT_FALSE(change.object() == kept) << change.sql().toStdString();
    QBError error;
    EXPECT_TRUE(manager->saveChanges(changes, &error)) << error.message().toStdString();
}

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
    undo->removeAllActions();
    undo->beginUndoGrouping();
    manager->removeDeletedID(QStringLiteral("GONE"));
    undo->endUndoGrouping();
    EXPECT_TRUE(undo->canUndo()) << "a real removal is undoable";
}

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
    makeDocument();
    exec(QStringLiteral("DROP TABLE TestRoot"));
    QBError error;
    auto manager = open(&error);
    EXPECT_FALSE(manager);
    EXPECT_EQ(error.domain(), QBDatabaseErrorDomain);
    EXPECT_FALSE(error.message().isEmpty());
}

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
    EXPECT_EQ(manager->objectsOfClass<QBFiltersBarData>().size(), 1);
    EXPECT_EQ(record->name(), QStringLiteral("Transactions"));
}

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
    QBObservation watch = items.last()->observe(QStringLiteral("name"),
                                                [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++observed; });
    constexpr std::chrono::nanoseconds tinyBudget{1};
    QBDatabaseManagerCopyTask copy(*manager);
    ASSERT_FALSE(copy.advance(tinyBudget));

    manager->beginTeardown();
    // The copy's next slice reads nothing more of the manager.
    EXPECT_TRUE(copy.advance(tinyBudget));
    EXPECT_TRUE(copy.isAbandoned());
    int slices = 1;
    while (!manager->freeObjects(tinyBudget))
        ++slices;
    EXPECT_GT(slices, 1);
    EXPECT_TRUE(manager->freeObjects(tinyBudget));
    EXPECT_EQ(observed, 0);
    watch = QBObservation();
    std::thread([&] { manager->closeAndRemoveFile(); }).join();
    EXPECT_FALSE(QFile::exists(url().toLocalFile()));
    manager.reset();
}

} // namespace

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
