#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "StoreTestSupport.h"

namespace {

class ObjectRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = QBDatabaseManager::open<TestManager>(
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("registry.zdb"))), nullptr, false, false, &error);
        ASSERT_TRUE(manager) << error.message().toStdString();
    }

    QTemporaryDir folder;
    QBError error;
    std::unique_ptr<TestManager> manager;
};

TEST_F(ObjectRegistryTest, ObjectsOfAClassFollowCreationIDChangesAndDeletion)
{
    auto* first = QBDatabaseObject::create<TestItem>(manager.get());
    auto* second = QBDatabaseObject::create<TestItem>(manager.get());
    const QList<TestItem*> items = manager->objectsOfClass<TestItem>();
    EXPECT_EQ(QSet<TestItem*>(items.begin(), items.end()), (QSet<TestItem*>{first, second}));
    EXPECT_EQ(manager->objectsOfClass<TestRoot>().size(), 1) << "the root only";
    EXPECT_EQ(manager->objectsOfClass(QBDatabaseObject::staticClass()).size(), 3) << "subclasses count";

    first->setID(QStringLiteral("renamed"));
    EXPECT_EQ(manager->objectsOfClass<TestItem>().size(), 2) << "a new ID is no new object";
    // An object registered under a taken ID moves the holder to a fresh ID.
    second->setID(QStringLiteral("renamed"));
    EXPECT_EQ(manager->objectsOfClass<TestItem>().size(), 2);
    EXPECT_NE(first->ID(), QStringLiteral("renamed"));

    second->deleteObject();
    EXPECT_EQ(manager->objectsOfClass<TestItem>(), QList<TestItem*>{first});
    EXPECT_EQ(manager->objectsOfClass<TestItem>(true).size(), 2) << "deleted ones when asked";
    second->setDeleted(false);
    EXPECT_EQ(manager->objectsOfClass<TestItem>().size(), 2) << "an undeleted object is listed again";
}

} // namespace
