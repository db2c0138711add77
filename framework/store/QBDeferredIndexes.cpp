/*
 * Clears a table's plain indexes out of the way of a bulk insert and puts them back: deferFor
 * records in dropped_ what it removed, and rebuild runs those texts again, so deferFor must come
 * before the inserts and rebuild after them.
 */
#include "store/QBDeferredIndexes.h"

#include "store/QBSQLiteDatabase.h"

QBDeferredIndexes::QBDeferredIndexes(QBSQLiteDatabase& database, std::shared_ptr<const QBDatabaseSchema> schema)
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
    const std::optional<qint64> rows = QBDatabaseSchema::rowCount(database_.database(), table);
    // With 5000 rows held, 4999 new ones leave the indexes alone and 5000 drop them; an empty
    // table needs only the minimum.
    if (!rows || insertedRows < *rows)
        return;
    for (const QBDatabaseSchema::Index& index : indexes) {
        // Made again in the form the document holds: a save changes no index's form.
        const QString held = QBDatabaseSchema::heldIndexText(database_.database(), table, index);
        if (held.isEmpty())
            continue;
        if (database_.executeStatements(QStringLiteral("DROP INDEX ") + QBDatabaseSchema::quoted(index.name)))
            dropped_.append({index.name, held, {}});
    }
}

bool QBDeferredIndexes::rebuild(QBError* error)
{
    for (const QBDatabaseSchema::Index& index : std::as_const(dropped_)) {
        if (!database_.executeStatements(index.sql, error))
            return false;
    }
    // Reached only when every statement ran; after a failure the list stays full.
    dropped_.clear();
    return true;
}
