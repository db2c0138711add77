#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class QBRuntimeObject;

// A dotted key path split once, for code that reads the same path from many
// objects (predicates, sorting, columns of a list).
class QBKeyPath {
public:
    QBKeyPath() = default;
    explicit QBKeyPath(const QString& path);

    const QStringList& keys() const { return keys_; }
    const QList<size_t>& hashes() const { return hashes_; } // qbKeyHash of each key
    const QString& toString() const { return path_; }
    bool isEmpty() const { return keys_.isEmpty(); }

private:
    QString path_;
    QStringList keys_;
    QList<size_t> hashes_;
};

// Key-value coding over any receiver a key path can reach:
// - an object (QBRuntimeObject* in the variant): its property, or "self";
// - a QVariantMap or QVariantHash: the value under the key as text ("self": the map);
// - a QVariantList: the key applied to every element. The result is a list in
//   the same order, with a null for an element that has no value; when the list
//   came from a set-valued property, nulls and repeats are left out;
// - anything else: "self" gives the value itself, any other key a null.
// A null receiver gives a null. Nested to-many steps give nested lists.
QVariant qbValueForKey(const QVariant& receiver, const QString& key);
QVariant qbValueForKeyPath(const QVariant& receiver, const QString& keyPath);
QVariant qbValueForKeyPath(const QVariant& receiver, const QBKeyPath& keyPath);
QVariant qbValueForKeyPath(const QBRuntimeObject* receiver, const QBKeyPath& keyPath);
QVariant qbValueForKeyPath(const QBRuntimeObject* receiver, const QString& keyPath);
// The rest of a key path, from its key at fromKey on, read from the value its
// earlier keys gave; fromSet: that value is the list of a set-valued property.
QVariant qbValueForKeyPathFrom(const QVariant& value, const QBKeyPath& keyPath, qsizetype fromKey, bool fromSet);

// Sets the value at the last key of the path on the object the path's other
// keys reach; false when that is not an object or the key cannot take the value.
bool qbSetValueForKeyPath(QBRuntimeObject* receiver, const QVariant& value, const QString& keyPath);

// Whether the receiver is an object whose class declares the key.
bool qbHasProperty(const QVariant& receiver, const QString& key);
