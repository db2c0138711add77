/*
 * Limits what SQLite may use: install() sets the heap limit and registers limitConnection, which
 * SQLite then runs for each connection it opens, while a StatementDeadline watches one connection
 * through its progress handler.
 */
#include "ZVSQLiteSafety.h"

#include <sqlite3.h>

namespace ZVSQLiteSafety {

namespace {

int limitConnection(sqlite3* database, char**, const sqlite3_api_routines*)
{
    sqlite3_limit(database, SQLITE_LIMIT_LENGTH, MaximumValueBytes);
    // In-memory databases are the store's own (its schema is built in one).
    const char* file = sqlite3_db_filename(database, "main");
    if (file && *file)
        sqlite3_exec(database, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

} // namespace

void install()
{
    sqlite3_hard_heap_limit64(HeapLimitBytes);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&limitConnection));
}

// Time runs from construction, so all statements under one guard share it. A connection holds one
// progress handler: a second guard would replace the first.
StatementDeadline::StatementDeadline(sqlite3* database, int milliseconds)
    : database_(database)
    , deadline_(milliseconds)
{
    // Every 1000 virtual-machine steps: cheap, and fine-grained enough.
    if (database_)
        sqlite3_progress_handler(database_, 1000, &StatementDeadline::progress, this);
}

StatementDeadline::~StatementDeadline()
{
    if (database_)
        sqlite3_progress_handler(database_, 0, nullptr, nullptr);
}

int StatementDeadline::progress(void* context)
{
    auto* self = static_cast<StatementDeadline*>(context);
    if (!self->deadline_.hasExpired())
        return 0;
    // Set before the nonzero return, which makes SQLite interrupt the statement, so the owner can
    // tell a timeout from other errors.
    self->expired_ = true;
    return 1;
}

} // namespace ZVSQLiteSafety
