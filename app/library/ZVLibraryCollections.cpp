/*
 * Ties table names to stored classes, runs the collections' statements and turns an order
 * difference into a synchronization change. A failed read is noted on the manager, not returned,
 * so the caller itself sees only missing rows.
 */
#include "library/ZVLibraryCollections.h"

#include "accounts/ZVAbstractAccount.h"
#include "store/QBDatabaseResultSet.h"

// The header writes its bound as a literal; the build stops when only one of the two limits
// changes.
static_assert(ZVLibraryCollections::MaxTreeDepth == ZVAbstractAccount::MaxDepth);

namespace ZVLibraryCollections {

bool hasTable(const QBClass& cls)
{
    const QBStoredClass* stored = QBStoredClass::of(cls);
    return stored && !stored->table().isEmpty();
}

const QBClass* classOfTable(const QString& table)
{
    for (const QBStoredClass* cls : QBStoredClass::registeredStoredClasses()) {
        // The class must also be registered under the table's own name, so one that merely shares
        // the table is passed over.
        if (cls->table() == table && QBClass::classNamed(table) == cls)
            return cls;
    }
    return nullptr;
}

void forEachRowOf(QBDatabaseManager* manager, const QString& sql, const std::function<void(QBDatabaseResultSet&)>& block)
{
    if (!manager)
        return;
    QBError error;
    QBDatabaseQueryPtr query = manager->prepareQuery(sql, &error);
    std::unique_ptr<QBDatabaseResultSet> rows = query ? manager->executeQuery(query, &error) : nullptr;
    // A failed preparation and a failed execution both end here, before block has run.
    if (!rows) {
        manager->noteLoadingFailure(error);
        return;
    }
    while (rows->next(&error))
        block(*rows);
    // The loop also ends on a failure, which only the error reveals; block has already received
    // the earlier rows.
    if (!error.isNull())
        manager->noteLoadingFailure(QBError(QBDatabaseErrorDomain, 3,
                                            QStringLiteral("Error while executing query : %1\n%2").arg(sql, error.message())));
}

void compareOrder(QBSynchronizationChangeList& changes, QBDatabaseObject* library,
                  const QList<QBDatabaseObject*>& mine, QBDatabaseObject* otherLibrary,
                  const QList<QBDatabaseObject*>& theirs, const char* label,
                  const QBSynchronizationChange::IDsSetter& reorder)
{
    // Each list precedes its library here, the reverse of this function's parameters.
    ZVModelSupport::addChange(changes, QBSynchronizationChange::compareOrderBetweenArray(
                                           mine, library, theirs, otherLibrary, QString::fromLatin1(label), reorder));
}

} // namespace ZVLibraryCollections
