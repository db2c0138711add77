#pragma once

// Reading stored rows outside the manager's own loading: the rules engine and the
// application's stored classes load their children and related rows through these.

#include <QList>
#include <QString>

#include <functional>

#include "store/QBSynchronizationChange.h"

class QBClass;
class QBDatabaseManager;
class QBDatabaseObject;
class QBDatabaseResultSet;

namespace QB {

// The class a row's "class" column names, looked up in the closed list of stored
// classes; nullptr (logged) unless it is a creatable subclass of base.
const QBClass* classForRow(QBDatabaseResultSet& row, const QBClass& base);

// Runs the query with one text parameter (NULL for a null text) and hands each row
// to the block. A query that cannot be prepared, run or read to its end fails the
// manager's open (noteLoadingFailure): a document missing some of its rows must not
// look like one that has none.
void forEachRow(QBDatabaseManager* manager, const QString& sql, const QString& parameter, const QString& value,
                const std::function<void(QBDatabaseResultSet&)>& block);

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

} // namespace QB
