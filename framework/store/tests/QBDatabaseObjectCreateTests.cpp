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

} // namespace
