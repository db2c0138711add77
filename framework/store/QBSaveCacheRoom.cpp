#include "store/QBSaveCacheRoom.h"

#include <sqlite3.h>
#include <string>

namespace {

bool readInteger(sqlite3* database, const char* pragma, long long* value)
{
    sqlite3_stmt* statement = nullptr;
    bool read = false;
    if (sqlite3_prepare_v2(database, pragma, -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        *value = sqlite3_column_int64(statement, 0);
        read = true;
    }
    sqlite3_finalize(statement);
    return read;
}

void setCacheSize(sqlite3* database, long long size)
{
    const std::string pragma = "PRAGMA cache_size = " + std::to_string(size);
    sqlite3_exec(database, pragma.c_str(), nullptr, nullptr, nullptr);
}

// PRAGMA cache_size counts pages when positive and kibibytes when negative.
long long kibibytesOf(sqlite3* database, long long cacheSize)
{
    if (cacheSize <= 0)
        return -cacheSize;
    long long pageSize = 0;
    return readInteger(database, "PRAGMA page_size", &pageSize) ? cacheSize * pageSize / 1024 : 0;
}

} // namespace

QBSaveCacheRoom::QBSaveCacheRoom(sqlite3* database)
    : database_(database)
{
    if (!database_ || !readInteger(database_, "PRAGMA cache_size", &previous_))
        return;
    // A connection given more room already keeps it.
    if (kibibytesOf(database_, previous_) >= SaveKibibytes)
        return;
    setCacheSize(database_, -SaveKibibytes);
    restore_ = true;
}

QBSaveCacheRoom::~QBSaveCacheRoom()
{
    // A smaller cache lets go of the pages beyond it.
    if (restore_)
        setCacheSize(database_, previous_);
}
