#include "store/QBDeferredIndexes.h"

#include <limits>
#include <sqlite3.h>

#include "platform/QBError.h"
#include "store/QBSQLiteDatabase.h"

namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

Statement prepare(sqlite3* database, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(database, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

void bind(sqlite3_stmt* statement, int index, const QString& value)
{
    const QByteArray text = value.toUtf8();
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Names come from our own statements files, never from the document.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

QBDeferredIndexes::QBDeferredIndexes(sqlite3* database, std::shared_ptr<const QBDatabaseSchema> schema)
    : database_(database)
    , schema_(std::move(schema))
{
}

void QBDeferredIndexes::deferFor(const QString& table, qint64 insertedRows)
{
    if (!schema_ || insertedRows < MinimumInsertedRows)
        return;
    const QList<QBDatabaseSchema::Index> indexes = schema_->plainIndexesOf(table);
    if (indexes.isEmpty() || insertedRows < rowCount(table))
        return;
    for (const QBDatabaseSchema::Index& index : indexes) {
        if (!holdsAsOurs(table, index))
            continue;
        const QByteArray drop = (QStringLiteral("DROP INDEX ") + quoted(index.name)).toUtf8();
        if (sqlite3_exec(database_, drop.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            dropped_.append(index);
    }
}

bool QBDeferredIndexes::rebuild(QBError* error)
{
    for (const QBDatabaseSchema::Index& index : std::as_const(dropped_)) {
        const QByteArray create = index.sql.toUtf8();
        char* message = nullptr;
        if (sqlite3_exec(database_, create.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            QBError::set(error, QBDatabaseErrorDomain, QBDatabaseStatementFailedError,
                         QString::fromUtf8(message ? message : sqlite3_errmsg(database_)));
            sqlite3_free(message);
            return false;
        }
    }
    dropped_.clear();
    return true;
}

qint64 QBDeferredIndexes::rowCount(const QString& table) const
{
    Statement count = prepare(database_, QStringLiteral("SELECT count(*) FROM ") + quoted(table));
    // A table that cannot be counted is not taken.
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW)
        return std::numeric_limits<qint64>::max();
    return sqlite3_column_int64(count.get(), 0);
}

bool QBDeferredIndexes::holdsAsOurs(const QString& table, const QBDatabaseSchema::Index& index) const
{
    Statement entry = prepare(database_, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1 "
                                                        "AND tbl_name = ?2 COLLATE NOCASE"));
    if (!entry)
        return false;
    bind(entry.get(), 1, index.name);
    bind(entry.get(), 2, table);
    if (sqlite3_step(entry.get()) != SQLITE_ROW)
        return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(entry.get(), 0));
    return text && QString::fromUtf8(text, sqlite3_column_bytes(entry.get(), 0)) == index.sql;
}
