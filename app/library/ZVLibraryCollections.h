#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "foundation/QBArrayExtensions.h"
#include "library/ZVModelSupport.h"
#include "store/QBOrderedChildren.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "store/QBStoredClass.h"
#include "store/QBSynchronizationChange.h"

class QBDatabaseResultSet;

// The loading, copying and upkeep of the library's top-level collections,
// shared by the library and the features' parts of it.
namespace ZVLibraryCollections {

// A collection is read only once its class has a table: until then the
// class is declared without one and its statement would name no table.
bool hasTable(const QBClass& cls);

// The stored class that names the table, when one is declared.
const QBClass* classOfTable(const QString& table);

// The rows of a statement without parameters; a failure fails the open, as
// for every other table of the document.
void forEachRowOf(QBDatabaseManager* manager, const QString& sql, const std::function<void(QBDatabaseResultSet&)>& block);

// Members that belong to the library by their "index" alone.
template <class T>
QBOrderedChildren<T> indexedMembersOf(QBDatabaseObject* holder, QList<T*>& list, const QString& key)
{
    return QBOrderedChildren<T>(holder, list, key,
                                [](T* member, bool attached, qint64 index) { member->setIndex(attached ? index : -1); });
}

template <class T>
void loadIndexedMembers(QBDatabaseObject* holder, const QString& table, QList<T*>& list)
{
    QBDatabaseManager* manager = holder->databaseManager();
    const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY \"index\"").arg(table);
    forEachRowOf(manager, sql, [&](QBDatabaseResultSet& row) {
        if (T* member = QBDatabaseObject::createFromRow<T>(manager, row))
            list.append(member);
    });
}

// Whole-table collections: every row of the table (optionally filtered by the
// statement), each made as the class of its "class" column when it has one.
template <class T>
void loadWholeTable(QBDatabaseManager* manager, const QString& sql, const QBClass* base, bool classColumn,
                    QList<T*>& list)
{
    if (!base || !hasTable(*base))
        return;
    forEachRowOf(manager, sql, [&](QBDatabaseResultSet& row) {
        if (manager->objectWithID(row.stringForColumn(QStringLiteral("ID"))))
            return;
        const QBClass* cls = classColumn ? ZVModelSupport::classForRow(row, *base) : base;
        if (!cls)
            return;
        if (auto* member = dynamic_cast<T*>(QBDatabaseObject::createFromRow(*cls, manager, row)))
            list.append(member);
    });
}

// The members' objects in the other manager, copied there when missing.
template <class T>
QList<T*> counterparts(const QList<T*>& members, QBDatabaseManager* manager)
{
    QList<T*> copies;
    for (T* member : members) {
        T* copy = manager->objectWithID<T>(member->ID());
        if (!copy)
            copy = dynamic_cast<T*>(member->copyInDatabaseManager(manager));
        if (copy)
            copies.append(copy);
    }
    return copies;
}

// Every node of a tree, depth first; groups too when asked. Bounded in depth
// as the account tree is.
inline constexpr int MaxTreeDepth = 512;
template <class T, class Children>
void flattenTree(const QList<T*>& nodes, bool includingGroups, Children children, QList<T*>& out, int depth = 0)
{
    for (T* node : nodes) {
        if (!node || out.contains(node) || depth > MaxTreeDepth)
            continue;
        const bool leaf = node->isLeaf();
        if (leaf || includingGroups)
            out.append(node);
        if (!leaf)
            flattenTree(children(node), includingGroups, children, out, depth + 1);
    }
}

// Adds the order change of one ordered collection of the library (labelled
// "Library.<key>") against the other copy's; keeping the other side reorders
// the document's collection through reorder.
void compareOrder(QBSynchronizationChangeList& changes, QBDatabaseObject* library,
                  const QList<QBDatabaseObject*>& mine, QBDatabaseObject* otherLibrary,
                  const QList<QBDatabaseObject*>& theirs, const char* label,
                  const QBSynchronizationChange::IDsSetter& reorder);

// The list reordered as the IDs say.
template <class T>
QList<T*> reorderedWithIDs(const QList<T*>& list, const QStringList& IDs)
{
    return QB::reorderedArrayWithIDs<T*>(list, IDs, [](T* const& item) { return item->ID(); });
}


// The upkeep of the unordered collections: no repeats, each operation registers
// its inverse with the library's undo manager and announces the key's change.
template <class T>
class UnorderedMembers {
public:
    UnorderedMembers(QBDatabaseObject* library, QList<T*>& list, QString key)
        : library_(library)
        , list_(list)
        , key_(std::move(key))
    {
    }

    void set(const QList<T*>& given, const std::function<void(const QList<T*>&)>& inverse)
    {
        const QList<T*> members = withoutRepeats(given, {});
        if (QSet<T*>(members.cbegin(), members.cend()) == QSet<T*>(list_.cbegin(), list_.cend()))
            return;
        const QList<T*> old = list_;
        registerUndo([inverse, old] { inverse(old); });
        list_ = members;
        library_->didChangeValueForKey(key_, QBKeyValueChange::setting());
    }

    void add(const QList<T*>& given, const std::function<void(const QList<T*>&)>& inverse)
    {
        const QList<T*> added = withoutRepeats(given, list_);
        if (added.isEmpty())
            return;
        registerUndo([inverse, added] { inverse(added); });
        list_.append(added);
        library_->didChangeValueForKey(key_);
    }

    void remove(const QList<T*>& given, const std::function<void(const QList<T*>&)>& inverse)
    {
        QList<T*> removed;
        for (T* member : given) {
            if (list_.contains(member) && !removed.contains(member))
                removed.append(member);
        }
        if (removed.isEmpty())
            return;
        registerUndo([inverse, removed] { inverse(removed); });
        list_.removeIf([&removed](T* member) { return removed.contains(member); });
        library_->didChangeValueForKey(key_);
    }

private:
    static QList<T*> withoutRepeats(const QList<T*>& given, const QList<T*>& present)
    {
        QList<T*> kept;
        for (T* member : given) {
            if (member && !present.contains(member) && !kept.contains(member))
                kept.append(member);
        }
        return kept;
    }
    void registerUndo(std::function<void()> action)
    {
        if (QBDatabaseManager* manager = library_->databaseManager())
            manager->registerUndo(library_, std::move(action));
    }

    QBDatabaseObject* library_;
    QList<T*>& list_;
    QString key_;
};

} // namespace ZVLibraryCollections
