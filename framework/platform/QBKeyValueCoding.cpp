/*
 * Walks a dotted key path from a receiver through objects, maps and lists. Reads of longer paths
 * end in evaluate(), which follows the keys in a loop and hands over to mapOverList() on meeting a
 * list; that calls evaluate() for each element with the keys still left, so the two recurse into
 * each other. The fromSet flag travels along to tell whether the current list came from a
 * set-valued property. Setting reads the path up to its last dot and sets the last key on the
 * object found there.
 */
#include "platform/QBKeyValueCoding.h"

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <QHash>
#include <QSet>

QBKeyPath::QBKeyPath(const QString& path) : path_(path)
{
    // Splitting an empty text would give one empty key. The guard leaves keys_ empty instead, and
    // such a path evaluates to the receiver itself.
    if (!path.isEmpty())
        keys_ = path.split(QLatin1Char('.'));
    // hashes_ runs parallel to keys_, and evaluate() uses one index for both.
    hashes_.reserve(keys_.size());
    for (const QString& key : std::as_const(keys_))
        hashes_.append(qbKeyHash(key));
}

namespace {

const QString selfKey = QStringLiteral("self");

// Key paths given as text are split once per thread and kept: the same few
// paths are read again and again (columns, predicates, observers). Answered
// by value (a cheap shared copy), since a getter may read another text path.
QBKeyPath parsedKeyPath(const QString& text)
{
    thread_local QHash<QString, QBKeyPath> parsed;
    auto found = parsed.constFind(text);
    if (found != parsed.cend())
        return *found;
    // Bounds the cache by emptying it whole; paths already handed out are copies and stay valid.
    if (parsed.size() >= 4096)
        parsed.clear();
    QBKeyPath path(text);
    parsed.insert(text, path);
    return path;
}

bool isList(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantList;
}

// Appends value unless it is null or already present (set semantics).
void appendUnique(QVariantList& list, QSet<const void*>& seenObjects, const QVariant& value)
{
    if (!value.isValid())
        return;
    // Objects are told apart by address through the hash set. Other values are searched for in the
    // list one by one.
    if (QBRuntimeObject* object = qbUnwrap(value)) {
        if (!seenObjects.contains(object)) {
            seenObjects.insert(object);
            list.append(value);
        }
        return;
    }
    if (!list.contains(value))
        list.append(value);
}

QVariant evaluate(const QVariant& receiver, const QBKeyPath& path, qsizetype from, bool fromSet);

QVariant mapOverList(const QVariant& receiver, const QBKeyPath& path, qsizetype from, bool fromSet)
{
    const QVariantList elements = receiver.toList();
    QVariantList result;
    result.reserve(elements.size());
    QSet<const void*> seen;
    for (const QVariant& element : elements) {
        // The key at from has not been used yet, so each element starts with it. If the elements
        // give "a", null and "a", a set yields one "a", while a plain list keeps all three in
        // order.
        QVariant value = evaluate(element, path, from, false);
        if (fromSet)
            appendUnique(result, seen, value);
        else
            result.append(std::move(value));
    }
    return result;
}

QVariant evaluate(const QVariant& receiver, const QBKeyPath& path, qsizetype from, bool fromSet)
{
    const QStringList& keys = path.keys();
    QVariant current = receiver;
    for (qsizetype i = from; i < keys.size(); ++i) {
        if (!current.isValid())
            return {};
        // Tested before the key is used, so key i goes to the elements. With "items.name" the list
        // is met at i = 1 and mapped there; with "items" alone the loop has ended and the list is
        // returned as it is.
        if (isList(current))
            return mapOverList(current, path, i, fromSet);
        const QString& key = keys[i];
        // The flag described only the value this step consumes; left set, it would carry over to a
        // later list.
        fromSet = false;
        if (QBRuntimeObject* object = qbUnwrap(current)) {
            const size_t hash = path.hashes()[i];
            current = object->valueForKey(key);
            if (isList(current))
                if (const QBProperty* property = object->objectClass().property(key, hash))
                    fromSet = property->kind == QBProperty::Kind::Set;
            continue;
        }
        // Comes before the map cases, so "self" gives the map and not an entry stored under that
        // name.
        if (key == selfKey)
            continue;
        switch (current.metaType().id()) {
        case QMetaType::QVariantMap:
            // Reads the map in place without copying it. value() returns its own copy before
            // current is overwritten, and a missing key gives an invalid value, which ends the
            // walk at the next step.
            current = static_cast<const QVariantMap*>(current.constData())->value(key);
            break;
        case QMetaType::QVariantHash:
            current = static_cast<const QVariantHash*>(current.constData())->value(key);
            break;
        default:
            return {};
        }
    }
    return current;
}

} // namespace

QVariant qbValueForKey(const QVariant& receiver, const QString& key)
{
    if (const QBRuntimeObject* object = qbUnwrap(receiver))
        return object->valueForKey(key);
    return evaluate(receiver, QBKeyPath(key), 0, false);
}

QVariant qbValueForKeyPath(const QVariant& receiver, const QString& keyPath)
{
    return evaluate(receiver, parsedKeyPath(keyPath), 0, false);
}

QVariant qbValueForKeyPath(const QBRuntimeObject* receiver, const QString& keyPath)
{
    return qbValueForKeyPath(receiver, parsedKeyPath(keyPath));
}

QVariant qbValueForKeyPath(const QVariant& receiver, const QBKeyPath& keyPath)
{
    return evaluate(receiver, keyPath, 0, false);
}

QVariant qbValueForKeyPath(const QBRuntimeObject* receiver, const QBKeyPath& keyPath)
{
    const QStringList& keys = keyPath.keys();
    if (!receiver)
        return {};
    if (keys.isEmpty())
        return qbWrap(receiver);
    // The first step needs no wrapping of the receiver.
    const size_t hash = keyPath.hashes().first();
    QVariant first = receiver->valueForKey(keys.first());
    if (keys.size() == 1)
        return first;
    bool fromSet = false;
    // Does what the object step in evaluate() does, since the walk resumes at key 1 and has to
    // know whether this list is a set.
    if (isList(first))
        if (const QBProperty* property = receiver->objectClass().property(keys.first(), hash))
            fromSet = property->kind == QBProperty::Kind::Set;
    return evaluate(first, keyPath, 1, fromSet);
}

QVariant qbValueForKeyPathFrom(const QVariant& value, const QBKeyPath& keyPath, qsizetype fromKey, bool fromSet)
{
    return evaluate(value, keyPath, fromKey, fromSet);
}

bool qbSetValueForKeyPath(QBRuntimeObject* receiver, const QVariant& value, const QString& keyPath)
{
    if (!receiver || keyPath.isEmpty())
        return false;
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return receiver->setValueForKey(value, keyPath);
    // For "a.b.c" this reads "a.b" and then sets "c" on the result. If the prefix gives a list, a
    // map or a null, there is no target and the answer is false.
    QBRuntimeObject* target = qbUnwrap(qbValueForKeyPath(qbWrap(receiver), keyPath.left(dot)));
    return target && target->setValueForKey(value, keyPath.mid(dot + 1));
}

bool qbHasProperty(const QVariant& receiver, const QString& key)
{
    // A map that holds the key still gives false.
    const QBRuntimeObject* object = qbUnwrap(receiver);
    return object && object->objectClass().hasProperty(key);
}
