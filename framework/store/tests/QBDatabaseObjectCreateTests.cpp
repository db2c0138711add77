#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "StoreTestSupport.h"

namespace {

// Importers create objects under their source's IDs: the object is registered and
// saved under that ID from the start, and an empty ID still gets a fresh one.
TEST(QBDatabaseObjectCreate, AGivenIDIsRegisteredAndSavedAsTheObjectsOwn)
{
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("doc.zdb")));
    {
        auto manager = QBDatabaseManager::open<TestManager>(url, nullptr, false, false);
        ASSERT_TRUE(manager);
        auto* kept = QBDatabaseObject::create<TestItem>(manager.get(), QStringLiteral("imported-1"));
        auto* fresh = QBDatabaseObject::create<TestItem>(manager.get(), QString());
        ASSERT_TRUE(kept && fresh);
        kept->setName(QStringLiteral("kept"));
        EXPECT_EQ(kept->ID(), QStringLiteral("imported-1"));
        EXPECT_EQ(manager->objectWithID(QStringLiteral("imported-1")), kept);
        EXPECT_FALSE(fresh->ID().isEmpty());
        EXPECT_EQ(manager->objectWithID(fresh->ID()), fresh);
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }
    auto manager = QBDatabaseManager::open<TestManager>(url, nullptr, false, false);
    ASSERT_TRUE(manager);
    auto* kept = manager->objectWithID<TestItem>(QStringLiteral("imported-1"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name(), QStringLiteral("kept"));
    EXPECT_EQ(manager->items().size(), 2);
}

// Creation remembers the last few types it checked: objects made in runs of one class
// and in alternation are each what their class makes, the general cast agreeing.
TEST(QBDatabaseObjectCreate, ObjectsOfClassesInRunsAndInTurnAreEachOfTheirClass)
{
    QTemporaryDir folder;
    auto manager = QBDatabaseManager::open<TestManager>(QUrl::fromLocalFile(folder.filePath(QStringLiteral("doc.zdb"))),
                                                        nullptr, false, false);
    ASSERT_TRUE(manager);
    const QBClass* classes[] = {&TestItem::staticClass(), &TestRoot::staticClass()};
    const int order[] = {0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1};
    for (int which : order) {
        QBDatabaseObject* object = QBDatabaseObject::create(*classes[which], manager.get());
        ASSERT_TRUE(object);
        EXPECT_EQ(&object->objectClass(), classes[which]);
        EXPECT_EQ(dynamic_cast<QBDatabaseObject*>(static_cast<QBRuntimeObject*>(object)), object);
        EXPECT_EQ(which == 0, dynamic_cast<TestItem*>(object) != nullptr);
        EXPECT_EQ(&object->storedClass(), QBStoredClass::of(*classes[which]));
        EXPECT_EQ(manager->objectWithID(object->ID()), object);
    }
}

} // namespace
