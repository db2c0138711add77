/*
 * Checks the two kinds of QBDatabaseBinder: one sharing a counted block among its copies and one
 * wrapping a callable. The fixture prepares a query simply because a binder's call needs one, and
 * the blocks and lambdas count their calls instead of binding values.
 */
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

#include "store/QBDatabaseBinder.h"
#include "store/QBDatabaseConnection.h"

namespace {

// A statement for the binders to be handed; none of them reads it.
class DatabaseBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QBError error;
        connection = QBDatabaseConnection::create(QUrl::fromLocalFile(folder.filePath("test.sqlite")), false, false,
                                                  &error);
        ASSERT_TRUE(connection) << error.message().toStdString();
        query = connection->prepareQuery("SELECT 1");
        ASSERT_TRUE(query);
    }

    QTemporaryDir folder;
    // The query is declared after its connection, so it is released first.
    std::unique_ptr<QBDatabaseConnection> connection;
    QBDatabaseQueryPtr query;
};

// Counts its binds and frees itself once, as a saved row's block does.
class CountedBlock final : public QBDatabaseBinder::Shared {
public:
    // The counters are held by reference and must outlive the block, whose last act is to raise
    // one of them.
    explicit CountedBlock(int& binds, int& destroyed)
        : binds_(binds)
        , destroyed_(destroyed)
    {
    }
    void bind(QBDatabaseQuery&) const override { ++binds_; }

private:
    void destroy() noexcept override
    {
        // Counted before the delete, since the members are gone after it.
        ++destroyed_;
        delete this;
    }
    int& binds_;
    int& destroyed_;
};

// Copies, moves and assignments share the block; only the last holder frees it.
TEST_F(DatabaseBinderTest, SharedBlockOutlivesEveryCopyAndIsFreedOnce)
{
    int binds = 0;
    int destroyed = 0;
    {
        QBDatabaseBinder first(new CountedBlock(binds, destroyed));
        QBDatabaseBinder copy = first;
        QBDatabaseBinder moved = std::move(first);
        // The move hands over its share: copy and moved now hold the block, and first holds
        // nothing.
        EXPECT_FALSE(first);
        QBDatabaseBinder assigned([](QBDatabaseQuery&) {});
        // Assigning replaces the callable held before and makes a third holder; clearing copy next
        // leaves two, moved and assigned.
        assigned = copy;
        copy = nullptr;
        EXPECT_FALSE(copy);
        EXPECT_EQ(destroyed, 0);
        ASSERT_TRUE(moved);
        moved(*query);
        assigned(*query);
        EXPECT_EQ(binds, 2);
        // This leaves assigned as the last holder, so the block is freed at the end of the scope
        // and not before.
        moved = QBDatabaseBinder();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(DatabaseBinderTest, CallableBinderCallsItsFunction)
{
    int calls = 0;
    const QBDatabaseBinder binder([&calls](QBDatabaseQuery&) { ++calls; });
    const QBDatabaseBinder copy = binder;
    copy(*query);
    binder(*query);
    EXPECT_EQ(calls, 2);
    // A null callable makes an empty binder, which tests false.
    EXPECT_FALSE(QBDatabaseBinder(nullptr));
}

} // namespace
