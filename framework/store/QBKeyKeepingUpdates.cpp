#include "store/QBKeyKeepingUpdates.h"

#include <sqlite3.h>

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
        found = texts_.insert(&cls, keyKeepingText(cls.table(), cls.columns(), keyColumnsOf(cls.table())));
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

// The columns the table's indexes name (an expression's columns are left in the SET list:
// SQLite keeps such an index up whenever one of them is set).
QStringList QBKeyKeepingUpdates::keyColumnsOf(const QString& table) const
{
    QStringList columns;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_,
                           "SELECT DISTINCT info.name FROM pragma_index_list(?1) AS list, pragma_index_info(list.name) AS info "
                           "WHERE info.name IS NOT NULL",
                           -1, &statement, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(statement);
        return columns;
    }
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    while (sqlite3_step(statement) == SQLITE_ROW)
        columns.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    return columns;
}
