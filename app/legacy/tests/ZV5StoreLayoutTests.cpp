/*
 * Checks the v5 model's table layout: its generated SQL against the stored schema file, then a few
 * names and storage choices picked from its entities.
 */
#include "legacy/ZV5ManagedObjectModel.h"

#include <QFile>

#include <gtest/gtest.h>

// The layout is written once, by hand, in ZV5Store.sql; the model must make exactly it.
TEST(ZV5StoreLayoutTests, theStoreFileHoldsExactlyTheModelsLayout)
{
    // Read from the Qt resources built into the program, not from disk. The comparison is of the
    // whole text, so a change in spacing or statement order fails too.
    QFile file(QStringLiteral(":/app/schema/ZV5Store.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).toStdString(), ZV5ManagedObjectModel::shared().createStatements().toStdString());
}

// Both entities have a "comment" in one shared table, so the second column gets a number:
// ZCOMMENT, then ZCOMMENT1.
TEST(ZV5StoreLayoutTests, entitiesShareTheirRootsTableAndNameRepeatedColumns)
{
    const ZV5ManagedObjectModel& model = ZV5ManagedObjectModel::shared();
    const ZV5Entity* account = model.entity(QStringLiteral("Account"));
    const ZV5Entity* budget = model.entity(QStringLiteral("Budget"));
    ASSERT_TRUE(account && budget);
    EXPECT_EQ(account->table, QStringLiteral("ZLIBRARYOBJECT"));
    EXPECT_EQ(budget->table, QStringLiteral("ZLIBRARYOBJECT"));
    EXPECT_EQ(account->attribute(QStringLiteral("comment"))->column, QStringLiteral("ZCOMMENT"));
    EXPECT_EQ(budget->attribute(QStringLiteral("comment"))->column, QStringLiteral("ZCOMMENT1"));
    const ZV5Relationship* splits = model.entity(QStringLiteral("Transaction"))->relationship(QStringLiteral("splits"));
    // Splits are kept on the split's side, with a column for their order; categories need a join
    // table.
    EXPECT_TRUE(splits->storedByInverse());
    EXPECT_EQ(splits->orderColumn, QStringLiteral("Z_FOK_TRANSACTION"));
    const ZV5Relationship* categories = model.entity(QStringLiteral("Library"))->relationship(QStringLiteral("categories"));
    EXPECT_FALSE(categories->joinTable.isEmpty());
    EXPECT_TRUE(model.entity(QStringLiteral("AbstractAccount"))->isAbstract);
    EXPECT_TRUE(account->isKindOf(QStringLiteral("LibraryObject")));
}
