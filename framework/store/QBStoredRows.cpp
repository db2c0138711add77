/*
 * Resolves the class a stored row names and runs one-parameter queries whose rows go to a caller's
 * block. The two treat trouble differently: an unusable class is only logged and answered with
 * null, while a failed query is also reported to the manager.
 */
#include "store/QBStoredRows.h"

#include <memory>

#include "platform/QBClass.h"
#include "platform/QBError.h"
#include "platform/QBLogging.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBSQLiteDatabase.h"

namespace QB {

const QBClass* classForRow(QBDatabaseResultSet& row, const QBClass& base)
{
    const QString stored = row.stringForColumn(QStringLiteral("class"));
    const QBClass* cls = QBClass::classNamed(QBDatabaseResultSet::classNameFromText(stored));
    if (!cls || !cls->isSubclassOf(base) || !cls->canCreate()) {
        qCWarning(lcQBStore) << "Skipping a row of unknown class" << stored << "for" << base.name();
        return nullptr;
    }
    return cls;
}

void forEachRow(QBDatabaseManager* manager, const QString& sql, const QString& parameter, const QString& value,
                const std::function<void(QBDatabaseResultSet&)>& block)
{
    if (!manager)
        return;
    auto failed = [&](const QBError& error) {
        qCWarning(lcQBStore) << "Cannot read" << sql << error.message();
        manager->noteLoadingFailure(error);
    };
    QBError error;
    QBDatabaseQueryPtr query = manager->prepareQuery(sql, &error);
    if (!query)
        return failed(error);
    // A null text binds SQL NULL, while an empty but non-null text is still bound as text.
    if (value.isNull())
        query->setNull(parameter);
    else
        query->setString(value, parameter);
    std::unique_ptr<QBDatabaseResultSet> rows = manager->executeQuery(query, &error);
    if (!rows)
        return failed(error);
    // The loop stops both after the last row and on a read error, and only this error tells the
    // two apart. Rows read before the error have already reached the block, which must tolerate a
    // partial run.
    QBError failure;
    while (rows->next(&failure))
        block(*rows);
    if (!failure.isNull())
        failed(QBError(QBDatabaseErrorDomain, 3,
                       QStringLiteral("Error while executing query : %1\n%2").arg(sql, failure.message())));
}

} // namespace QB
