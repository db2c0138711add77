#include "store/QBKeyKeepingUpdates.h"

#include "store/QBDatabaseSchema.h"
#include "store/QBStoredClass.h"

QBKeyKeepingUpdates::QBKeyKeepingUpdates(sqlite3* database)
    : database_(database)
{
}

const QString& QBKeyKeepingUpdates::textFor(const QBStoredClass& cls)
{
    auto found = texts_.find(&cls);
    if (found == texts_.end())
        found = texts_.insert(
            &cls, keyKeepingText(cls.table(), cls.columns(), QBDatabaseSchema::indexedColumns(database_, cls.table())));
    return found.value();
}

QString QBKeyKeepingUpdates::keyKeepingText(const QString& table, const QStringList& columns, const QStringList& keyColumns)
{
    QStringList assignments, conditions;
    for (const QString& column : columns) {
        const QString quoted = QBDatabaseSchema::quoted(column);
        const QString parameter = QLatin1Char(':') + column;
        if (!keyColumns.contains(column, Qt::CaseInsensitive)) {
            assignments.append(quoted + QStringLiteral(" = ") + parameter);
            continue;
        }
        // IS takes NULL for NULL; the type check keeps a text from matching a number it
        // converts to, and BINARY keeps a column's own collation from matching other bytes.
        conditions.append(QStringLiteral("%1 IS %2 COLLATE BINARY AND typeof(%1) = typeof(%2)").arg(quoted, parameter));
    }
    if (conditions.isEmpty() || assignments.isEmpty())
        return {};
    return QStringLiteral("UPDATE %1 SET %2 WHERE \"sqlID\" = :sqlID AND %3")
        .arg(table, assignments.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND ")));
}
