#pragma once

#include <QList>
#include <QString>

#include "platform/QBClass.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLogging.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBSynchronizationChange.h"

// Pieces the rule records share for reading their owned rows.
namespace QBRulesSupport {

// The class a row's "class" column names, looked up in the closed list of
// stored classes; nullptr (logged) unless it is a creatable subclass of base.
const QBClass* classForRow(QBDatabaseResultSet& row, const QBClass& base);

// Runs the query with one text parameter and hands each row to the block.
// A query that fails is logged and noted on the manager, which fails the
// open it belongs to.
void forEachRow(QBDatabaseManager* manager, const QString& sql, const QString& parameter, const QString& value,
                const std::function<void(QBDatabaseResultSet&)>& block);

// The object stored in the table under the ID, of the class its row names
// (a subclass of T); nullptr when there is none.
template <class T>
T* loadObjectWithID(QBDatabaseManager* manager, const QString& table, const QString& ID)
{
    T* result = nullptr;
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE \"ID\" = :ID LIMIT 1").arg(table);
    forEachRow(manager, sql, QStringLiteral("ID"), ID, [&](QBDatabaseResultSet& row) {
        if (result)
            return;
        if (const QBClass* cls = classForRow(row, T::staticClass()))
            result = dynamic_cast<T*>(QBDatabaseObject::createFromRow(*cls, manager, row));
    });
    return result;
}

// The chain of rows being loaded recursively through "parent" links. Stored
// rows come from documents, imports and synchronized copies: a row that names
// one of its ancestors (itself included) would be followed for ever, and a
// chain deeper than maxDepth would exhaust the stack. Such rows are skipped
// and logged.
class LoadingChain {
public:
    static constexpr int maxDepth = 512;

    // Enters the row of that ID; check accepted() before loading below it.
    LoadingChain(QBDatabaseManager* manager, const QString& ID);
    ~LoadingChain();
    LoadingChain(const LoadingChain&) = delete;
    LoadingChain& operator=(const LoadingChain&) = delete;

    // Whether a child row of that ID may be loaded below the current chain
    // (not already in it, and within maxDepth); logs a refusal.
    static bool mayLoadChild(QBDatabaseManager* manager, const QString& ID, const char* table);

private:
    QBDatabaseManager* manager_;
};

// The ID of an object, or a null text for none.
inline QString IDOf(const QBDatabaseObject* object)
{
    return object ? object->ID() : QString();
}

// A format of the string tables filled in order: each "%@", "%d", "%ld",
// "%lu" or "%i" takes the next argument; "%%" is a percent sign.
QString fillFormat(const QString& format, const QStringList& arguments);

// The classes a keyed archive of rule records may hold (for unarchiving):
// the archivable parameters, conditions, rules and actions.
QList<const QBClass*> archiveClasses();

// Drops the edges of a decoded tree that lead back to a node on the path from
// the root (a hostile archive can make a list hold its own ancestor); the
// children of a node are given by the function, which may remove one.
template <class Node>
void breakCycles(Node* root, const std::function<QList<Node*>(Node*)>& children,
                 const std::function<void(Node*, Node*)>& removeChild)
{
    QList<Node*> path;
    std::function<void(Node*)> visit = [&](Node* node) {
        path.append(node);
        for (Node* child : children(node)) {
            if (path.contains(child)) {
                qCWarning(lcQBRules) << "Dropping a decoded record that contains its own ancestor";
                removeChild(node, child);
                continue;
            }
            if (path.size() < LoadingChain::maxDepth)
                visit(child);
            else
                removeChild(node, child);
        }
        path.removeLast();
    };
    visit(root);
}

// Registers the rules engine's predicate comparisons (once; also done when
// the library loads). Its stored classes register themselves by declaration.
void registerClasses();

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

} // namespace QBRulesSupport
