/*
 * Builds the stored children of an object from their table rows, in "index" order, and passes each
 * to the caller's block. Rows that would nest wrongly, repeat a loaded ID or name no usable class
 * are left out.
 */
#include "library/ZVModelSupport.h"

#include "rules/QBRulesSupport.h"
#include "store/QBDatabaseResultSet.h"

Q_LOGGING_CATEGORY(lcZVModel, "zelvano.model")

namespace ZVModelSupport {



void loadChildren(QBDatabaseObject* holder, const QString& table, const QBClass& base, bool classColumn,
                  const std::function<void(QBDatabaseObject*)>& block)
{
    QBDatabaseManager* manager = holder ? holder->databaseManager() : nullptr;
    if (!manager)
        return;
    const QByteArray tableName = table.toUtf8();
    // Kept in scope for the whole query, because createFromRow loads a child's own subtree from
    // inside the loop, while its holders must still be known.
    QBRulesSupport::LoadingChain chain(manager, holder->ID());
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE \"parent\" = :parent ORDER BY \"index\"").arg(table);
    forEachRow(manager, sql, QStringLiteral("parent"), holder->ID(), [&](QBDatabaseResultSet& row) {
        const QString ID = row.stringForColumn(QStringLiteral("ID"));
        if (!QBRulesSupport::LoadingChain::mayLoadChild(manager, ID, tableName.constData()))
            return;
        if (manager->objectWithID(ID)) {
            qCWarning(lcZVModel) << "Skipping a second row of" << table << "with the ID" << ID;
            return;
        }
        // Without a class column, base itself is built for every row.
        const QBClass* cls = classColumn ? classForRow(row, base) : &base;
        if (!cls)
            return;
        if (QBDatabaseObject* child = QBDatabaseObject::createFromRow(*cls, manager, row))
            block(child);
    });
}

QString fillFormat(const QString& format, const QStringList& arguments)
{
    return QBRulesSupport::fillFormat(format, arguments);
}

} // namespace ZVModelSupport
