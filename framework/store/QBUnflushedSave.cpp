/*
 * Reads the connection's synchronous level, switches it off, and writes the level back in the
 * destructor; a false flag or a null database leaves the connection alone.
 */
#include "store/QBUnflushedSave.h"

#include <sqlite3.h>
#include <string>

#include "store/QBDatabaseSchema.h"

QBUnflushedSave::QBUnflushedSave(sqlite3* database, bool unflushed)
    : database_(database)
{
    if (!unflushed || !database_)
        return;
    const std::optional<qint64> previous = QBDatabaseSchema::integerOf(database_, "PRAGMA synchronous");
    // Already off, or not to be known: nothing to put back.
    if (!previous || *previous == 0)
        return;
    previous_ = *previous;
    // A failed switch leaves restore_ false, so the destructor does nothing.
    restore_ = sqlite3_exec(database_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr) == SQLITE_OK;
}

QBUnflushedSave::~QBUnflushedSave()
{
    if (!restore_)
        return;
    const std::string pragma = "PRAGMA synchronous = " + std::to_string(previous_);
    sqlite3_exec(database_, pragma.c_str(), nullptr, nullptr, nullptr);
}
