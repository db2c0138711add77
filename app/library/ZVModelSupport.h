#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <functional>

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "store/QBSynchronizationChange.h"

Q_DECLARE_LOGGING_CATEGORY(lcZVModel)

class QBDatabaseResultSet;

// Pieces the application's stored classes share.
namespace ZVModelSupport {

// The class a row's "class" column names, looked up in the closed list of
// stored classes; nullptr (logged) unless it is a creatable subclass of base.
const QBClass* classForRow(QBDatabaseResultSet& row, const QBClass& base);

// Runs the query with one text parameter (NULL for a null text) and hands each
// row to the block. Failures are logged; a query that fails yields no rows.
void forEachRow(QBDatabaseManager* manager, const QString& sql, const QString& parameter, const QString& value,
                const std::function<void(QBDatabaseResultSet&)>& block);

// Loads the rows of the table whose "parent" is the holder, in stored order,
// each as an object of base or, when the table has a "class" column, of the
// class its row names (a subclass of base), built by createFromRow so that it
// loads its own subtree, and hands it to the block. Rows of another object
// already loaded under the same ID are skipped.
// A row that is one of its own ancestors, or nested too deep, is skipped and
// logged.
void loadChildren(QBDatabaseObject* holder, const QString& table, const QBClass& base, bool classColumn,
                  const std::function<void(QBDatabaseObject*)>& block);

// The ID of an object, or a null text for none.
inline QString IDOf(const QBDatabaseObject* object)
{
    return object ? object->ID() : QString();
}

// A format of the string tables ("%@", "%ld", ...) filled in order.
QString fillFormat(const QString& format, const QStringList& arguments);

// Adds a change when there is one.
inline void addChange(QBSynchronizationChangeList& changes, const QBSynchronizationChangePtr& change)
{
    if (change)
        changes.append(change);
}

// The objects of a list as stored objects.
template <class T>
QList<QBDatabaseObject*> storedObjects(const QList<T*>& list)
{
    QList<QBDatabaseObject*> objects;
    objects.reserve(list.size());
    for (T* item : list)
        objects.append(item);
    return objects;
}

// The IDs of a list's objects, in order.
template <class T>
QStringList IDsOf(const QList<T*>& list)
{
    QStringList IDs;
    IDs.reserve(list.size());
    for (const T* item : list)
        IDs.append(item->ID());
    return IDs;
}

// Whether placing node under holder would make node its own ancestor: walks
// holder's parents (through parentOf) and stops at a cycle already present.
template <class Node>
bool isSelfOrAncestor(const QBDatabaseObject* node, const QBDatabaseObject* holder,
                      const std::function<const QBDatabaseObject*(const Node*)>& parentOf)
{
    QList<const QBDatabaseObject*> seen;
    for (const QBDatabaseObject* at = holder; at && !seen.contains(at);) {
        if (at == node)
            return true;
        seen.append(at);
        const auto* inner = dynamic_cast<const Node*>(at);
        at = inner ? parentOf(inner) : nullptr;
    }
    return false;
}

// The undo manager of the object's manager is undoing or redoing.
inline bool isUndoingOrRedoing(const QBDatabaseObject* object)
{
    const QBDatabaseManager* manager = object->databaseManager();
    return manager && (manager->isUndoing() || manager->isRedoing());
}

} // namespace ZVModelSupport
