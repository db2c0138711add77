#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>

// A map that keeps the order of insertion. Keys are compared by their own
// equality and hash (qHash) and are not copied beyond what the value type does.
// Invariant: keys() and objects() are parallel lists and map() holds the same
// entries; every key occurs once.
template <class Key, class Object>
class QBOrderedMap {
public:
    QBOrderedMap() = default;

    // Every element under its key, added in list order: a later element with
    // the same key replaces the earlier one and takes the last position.
    template <class Element>
    static QBOrderedMap orderedMapWithArray(const QList<Element>& list, const std::function<Key(const Element&)>& keyOf)
    {
        QBOrderedMap result;
        for (const Element& element : list)
            result.addObject(element, keyOf(element));
        return result;
    }

    qsizetype count() const { return objects_.size(); }
    bool contains(const Key& key) const { return map_.contains(key); }
    // The object under the key, or a default-constructed one.
    Object objectForKey(const Key& key) const { return map_.value(key); }
    Object operator[](const Key& key) const { return objectForKey(key); }

    // Removes any entry under the key, then inserts the entry at the index
    // (clamped to the count after the removal).
    void insertObject(const Object& object, qsizetype index, const Key& key)
    {
        removeObjectForKey(key);
        index = std::clamp<qsizetype>(index, 0, keys_.size());
        keys_.insert(index, key);
        objects_.insert(index, object);
        map_.insert(key, object);
    }
    // Puts the entry last, replacing any entry under the key.
    void addObject(const Object& object, const Key& key) { insertObject(object, keys_.size() + 1, key); }

    void removeObjectForKey(const Key& key)
    {
        if (!map_.contains(key))
            return;
        // Removed by the key's own position: two keys may hold equal objects.
        const qsizetype index = keys_.indexOf(key);
        keys_.removeAt(index);
        objects_.removeAt(index);
        map_.remove(key);
    }
    void removeAllObjects()
    {
        keys_.clear();
        objects_.clear();
        map_.clear();
    }

    const QList<Key>& keys() const { return keys_; }
    const QList<Object>& objects() const { return objects_; }
    const QHash<Key, Object>& map() const { return map_; }

private:
    QList<Key> keys_;
    QList<Object> objects_;
    QHash<Key, Object> map_;
};

namespace QB {
// Every element of the list under its text at the key path (key-value coding),
// as orderedMapWithArray does.
QBOrderedMap<QString, QVariant> orderedMapWithArray(const QVariantList& list, const QString& keyPath);
} // namespace QB
