#pragma once

#include <QByteArray>
#include <QUuid>
#include <sqlite3.h>

// Helpers of the benches that write their documents' rows straight with SQLite.
namespace BenchRows {

// A stored object's ID, as the model makes them.
inline QByteArray newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
}

inline void bindText(sqlite3_stmt* statement, int index, const QByteArray& text)
{
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// The floor of the opening benches: every column of every row of the query, read
// raw (texts by their size), summed so the scan cannot be optimized away.
inline qint64 scanAllColumns(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    qint64 sum = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_TEXT)
                sum += sqlite3_column_bytes(statement, i);
            else
                sum += sqlite3_column_int64(statement, i);
        }
    }
    sqlite3_finalize(statement);
    return sum;
}

} // namespace BenchRows
