#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

#include "ZVSQLiteSafety.h"
#include "store/QBSQLiteDatabase.h"

namespace {

// The thumbnailer's order: its bounds first, then the store sets SQLite up as it opens the
// document. The limit is only kept while SQLite counts its memory.
bool heapLimitHoldsOnceTheStoreSetsSQLiteUp()
{
    ZVSQLiteSafety::install();
    QBSQLiteDatabase::configureLibrary();
    void* beyond = sqlite3_malloc64(ZVSQLiteSafety::HeapLimitBytes);
    sqlite3_free(beyond);
    return beyond == nullptr;
}

} // namespace

// In a process started afresh, where SQLite is not yet initialized (this one's tests have
// used it already).
TEST(SQLiteSafety, HeapLimitHoldsOnceTheStoreSetsSQLiteUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(heapLimitHoldsOnceTheStoreSetsSQLiteUp() ? 0 : 1), testing::ExitedWithCode(0), "");
}
