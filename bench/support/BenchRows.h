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

} // namespace BenchRows
