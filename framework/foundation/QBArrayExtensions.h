#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "foundation/QBSetExtensions.h"

#include <functional>
#include <optional>
#include <type_traits>

// Operations on lists used across the framework. Key paths are read with the
// platform's key-value coding (qbValueForKeyPath): elements are objects
// (QBRuntimeObject* in the variant), maps or plain values; "self" is the element.

namespace QB {
// The function's results in element order; empty results (nullopt, nullptr or
// a null QVariant) are left out.
template <class T, class F>
auto transformUsingBlock(const QList<T>& list, F&& function)
{
    using Result = std::decay_t<decltype(function(list.front()))>;
    if constexpr (std::is_same_v<Result, QVariant>) {
        QVariantList result;
        for (const T& element : list) {
            QVariant value = function(element);
            if (!value.isNull())
                result.append(std::move(value));
        }
        return result;
    } else if constexpr (std::is_pointer_v<Result>) {
        QList<Result> result;
        for (const T& element : list) {
            if (Result value = function(element))
                result.append(value);
        }
        return result;
    } else {
        QList<typename Result::value_type> result;
        for (const T& element : list) {
            if (Result value = function(element))
                result.append(std::move(*value));
        }
        return result;
    }
}

// Equal counts, and the comparison answers true for every pair at the same index.
template <class T, class U, class F>
bool isEqualToArray(const QList<T>& list, const QList<U>& other, F&& compare)
{
    if (list.size() != other.size())
        return false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!compare(list[i], other[i]))
            return false;
    }
    return true;
}

// The same with a member comparison of the elements (the element is the receiver).
template <class T>
bool isEqualToArray(const QList<T*>& list, const QList<T*>& other, bool (T::*compare)(const T*) const)
{
    return isEqualToArray(list, other, [compare](T* a, T* b) { return (a->*compare)(b); });
}
} // namespace QB

namespace QB {
// Appends the value unless it is null.
inline void addObjectIfNotNull(QVariantList& list, const QVariant& value)
{
    if (!value.isNull())
        list.append(value);
}
} // namespace QB
namespace QB {
template <class T>
void addObjectIfNotNull(QList<T*>& list, T* value)
{
    if (value)
        list.append(value);
}
} // namespace QB

namespace QB {
// A value not among the texts of the list: the value itself when it is free,
// else format (Qt style, "%1 (%2)": %1 the base, %2 a number) with the numbers
// after the starting one until a free text is found. With a pattern that the
// value matches whole (case-insensitive), the base is its first group and the
// starting number the integer of its second ("Account 3" -> "Account 4").
QString uniqueValue(const QStringList& list, const QString& value, const QString& format, const QString& pattern = {});
} // namespace QB

namespace QB {
// The position at which to insert an object so that it keeps the order of a
// reference list of IDs: one past the last element (searched from the end) whose
// ID comes before the object's ID in the reference list, or 0.
template <class T>
qsizetype indexToInsertObject(const QList<T>& list, const T& object, const QStringList& referenceIDs,
                              const std::function<QString(const T&)>& idOf)
{
    const qsizetype position = referenceIDs.indexOf(idOf(object));
    const QStringList before = position < 0 ? referenceIDs : referenceIDs.mid(0, position);
    const QSet<QString> preceding(before.cbegin(), before.cend());
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (preceding.contains(idOf(list[i])))
            return i + 1;
    }
    return 0;
}

// The list reordered: first its elements named in ids, in that order; then each
// other element right after the element that preceded it in the list (at the
// front when it was first).
template <class T>
QList<T> reorderedArrayWithIDs(const QList<T>& list, const QStringList& ids, const std::function<QString(const T&)>& idOf)
{
    QList<qsizetype> order; // positions in list
    QList<bool> placed(list.size(), false);
    QStringList elementIDs;
    elementIDs.reserve(list.size());
    for (const T& element : list)
        elementIDs.append(idOf(element));
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!placed[i] && elementIDs[i] == id) {
                order.append(i);
                placed[i] = true;
            }
        }
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (placed[i])
            continue;
        const qsizetype at = i == 0 ? 0 : order.indexOf(i - 1) + 1;
        order.insert(at, i);
        placed[i] = true;
    }
    QList<T> result;
    result.reserve(list.size());
    for (qsizetype i : order)
        result.append(list[i]);
    return result;
}
} // namespace QB

namespace QB {
// The value every element has at the key path ("self": the element itself), or
// null when the list is empty, the first value is null or any value differs.
QVariant objectsValueForKeyPath(const QVariantList& list, const QString& keyPath);

// The objects of a tree as one list without repeats, each at its first
// appearance. An element is a leaf when its value at leafKeyPath is true, or,
// without a leaf key path, when its value at childrenKeyPath is null; without
// either every element is a leaf. A group's children (a list) follow it; the
// group itself is listed only with includingGroups. Walks stop at cycles.
QVariantList flatArrayWithChildrenKeyPath(const QVariantList& list, const QString& childrenKeyPath,
                                          const QString& leafKeyPath, bool includingGroups = false);

// Object path ("Bank : Checking") to object, for every named object of the tree;
// an element without a name is left out with its subtree, a later element with
// the same path replaces an earlier one. Without a leaf or children key path
// nothing is descended into.
QVariantMap objectPathsMapWithKeyPath(const QVariantList& list, const QString& nameKeyPath,
                                      const QString& childrenKeyPath, const QString& leafKeyPath);
} // namespace QB

// One node of the tree that groupsForKeyPath builds from object paths.
struct QBObjectPathGroup {
    QString name;
    QVariant object; // the element whose path ends here; null for a pure group
    QList<QBObjectPathGroup> subgroups;

    bool hasObject() const { return object.isValid(); }
};
namespace QB {
// Elements placed in a tree by the object path at the key path; groups keep the
// order in which their path was first met, and a later element with the same
// path replaces the earlier one.
QList<QBObjectPathGroup> groupsForKeyPath(const QVariantList& list, const QString& keyPath);

// The same over an object's "ID" (read through key-value coding).
qsizetype indexToInsertObject(const QVariantList& list, const QVariant& object, const QStringList& referenceIDs);
QVariantList reorderedArrayWithIDs(const QVariantList& list, const QStringList& ids);
} // namespace QB
