#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <numeric>

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

// The upkeep of an ordered list of owned stored children (the nodes of a
// tree holder, the actions of a rule, the items of an invoice): every
// item's parent link and stored "index" follow its position, removed items
// get no parent and index -1, each operation registers its inverse with the
// owner's undo manager and announces its own change of the list's key.
template <class Child>
class QBOrderedChildren {
public:
    // Sets the child's parent link to the owner (attached) or to none, and its index.
    using Link = std::function<void(Child* child, bool attached, qint64 index)>;

    QBOrderedChildren(QBDatabaseObject* owner, QList<Child*>& list, QString key, Link link)
        : owner_(owner)
        , list_(list)
        , key_(std::move(key))
        , link_(std::move(link))
    {
    }

    // Ascending, without repeats, within [0, limit).
    static QList<qsizetype> normalized(QList<qsizetype> indexes, qsizetype limit)
    {
        std::sort(indexes.begin(), indexes.end());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                                     [limit](qsizetype i) { return i < 0 || i >= limit; }),
                      indexes.end());
        return indexes;
    }

    // Nothing when the list is the same item by item. The undo sets the old list again.
    bool set(const QList<Child*>& items, std::function<void(const QList<Child*>&)> undo)
    {
        if (items == list_)
            return false;
        const QList<Child*> old = list_;
        registerUndo([undo, old] { undo(old); });
        for (Child* child : old)
            link_(child, false, -1);
        list_ = items;
        for (qsizetype i = 0; i < list_.size(); ++i)
            link_(list_[i], true, i);
        owner_->didChangeValueForKey(key_, QBKeyValueChange::setting());
        return true;
    }

    // Each item lands at its index of the resulting list (ascending indexes,
    // as many as items; out-of-range indexes append). The undo removes them.
    void insert(const QList<Child*>& items, QList<qsizetype> indexes,
                std::function<void(const QList<qsizetype>&)> undo)
    {
        if (items.isEmpty() || items.size() != indexes.size())
            return;
        // Pairs in ascending index order, as an index set pairs them.
        QList<qsizetype> placed;
        placed.reserve(items.size());
        const auto place = [&](qsizetype i) {
            const qsizetype at = std::clamp<qsizetype>(indexes.at(i), 0, list_.size());
            list_.insert(at, items[i]);
            placed.append(at);
        };
        // Most inserts come in order already (one item, or appended ones): no order to build.
        if (std::is_sorted(indexes.cbegin(), indexes.cend())) {
            for (qsizetype i = 0; i < items.size(); ++i)
                place(i);
        } else {
            QList<qsizetype> order(items.size());
            std::iota(order.begin(), order.end(), qsizetype(0));
            std::stable_sort(order.begin(), order.end(),
                             [&indexes](qsizetype a, qsizetype b) { return indexes.at(a) < indexes.at(b); });
            for (qsizetype i : order)
                place(i);
        }
        registerUndo([undo, placed] { undo(placed); });
        for (Child* child : items)
            link_(child, true, list_.indexOf(child));
        renumber();
        owner_->didChangeValueForKey(key_, QBKeyValueChange::insertion(placed));
    }

    // The one item of a list that was empty: what insert does for it, without the
    // lists of indexes insert makes (a transaction's first split, made by the thousand).
    // The undo removes the item at index 0.
    void insertIntoEmpty(Child* item, std::function<void()> undo)
    {
        Q_ASSERT(list_.isEmpty());
        list_.append(item);
        registerUndo(std::move(undo));
        link_(item, true, 0);
        if (owner_->isObserved())
            owner_->didChangeValueForKey(key_, QBKeyValueChange::insertion({0}));
    }

    // The undo inserts the same items at the same indexes.
    void removeAt(const QList<qsizetype>& requested,
                  std::function<void(const QList<Child*>&, const QList<qsizetype>&)> undo)
    {
        const QList<qsizetype> indexes = normalized(requested, list_.size());
        if (indexes.isEmpty())
            return;
        QList<Child*> removed;
        for (qsizetype i : indexes)
            removed.append(list_[i]);
        registerUndo([undo, removed, indexes] { undo(removed, indexes); });
        for (qsizetype k = indexes.size() - 1; k >= 0; --k)
            list_.removeAt(indexes[k]);
        for (Child* child : removed)
            link_(child, false, -1);
        renumber();
        owner_->didChangeValueForKey(key_, QBKeyValueChange::removal(indexes));
    }

    // The positions of those items that are in the list (found by identity).
    QList<qsizetype> indexesOf(const QList<Child*>& items) const
    {
        QList<qsizetype> indexes;
        for (Child* item : items) {
            const qsizetype i = list_.indexOf(item);
            if (i >= 0)
                indexes.append(i);
        }
        return normalized(indexes, list_.size());
    }

    // count .. count + n - 1.
    QList<qsizetype> appendIndexes(qsizetype n) const
    {
        QList<qsizetype> indexes(std::max<qsizetype>(n, 0));
        std::iota(indexes.begin(), indexes.end(), list_.size());
        return indexes;
    }

private:
    void renumber()
    {
        for (qsizetype i = 0; i < list_.size(); ++i)
            link_(list_[i], true, i);
    }
    void registerUndo(std::function<void()> action)
    {
        if (QBDatabaseManager* manager = owner_->databaseManager())
            manager->registerUndo(owner_, std::move(action));
    }

    QBDatabaseObject* owner_;
    QList<Child*>& list_;
    QString key_;
    Link link_;
};
