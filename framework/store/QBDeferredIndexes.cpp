#include "store/QBDeferredIndexes.h"

#include <sqlite3.h>

#include "platform/QBError.h"
#include "store/QBSQLiteDatabase.h"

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
    if (indexes.isEmpty())
        return;
    // A table that cannot be counted is not taken.
    const std::optional<qint64> rows = QBDatabaseSchema::rowCount(database_, table);
    if (!rows || insertedRows < *rows)
        return;
    for (const QBDatabaseSchema::Index& index : indexes) {
        if (!QBDatabaseSchema::holdsIndex(database_, table, index))
            continue;
        const QByteArray drop = (QStringLiteral("DROP INDEX ") + QBDatabaseSchema::quoted(index.name)).toUtf8();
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
