#include "store/QBSaveCacheRoom.h"

#include <sqlite3.h>
#include <string>

#include "store/QBDatabaseSchema.h"

namespace {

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
    return cacheSize * QBDatabaseSchema::integerOf(database, "PRAGMA page_size").value_or(0) / 1024;
}

} // namespace

QBSaveCacheRoom::QBSaveCacheRoom(sqlite3* database)
    : database_(database)
{
    const std::optional<qint64> previous = database_ ? QBDatabaseSchema::integerOf(database_, "PRAGMA cache_size") : std::nullopt;
    if (!previous)
        return;
    previous_ = *previous;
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
