#pragma once

#include "foundation/QBArrayExtensions.h"
#include "platform/QBRuntimeObject.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <type_traits>

// Difference, mapping and tree operations of sets. The tree operations hand
// the set's elements, in the set's own order, to the list operations of the
// same names (QBArrayExtensions.h).

namespace QB {
template <class T>
QSet<T> setByRemovingObjectsInSet(const QSet<T>& set, const QSet<T>& removed)
{
    return QSet<T>(set).subtract(removed);
}

template <class T>
QSet<T> setByRemovingObjectsInArray(const QSet<T>& set, const QList<T>& removed)
{
    QSet<T> result = set;
    for (const T& element : removed)
        result.remove(element);
    return result;
}

// The function's results as a set; empty results (nullopt, nullptr or a null
// QVariant) are left out.
template <class T, class F>
auto transformUsingBlock(const QSet<T>& set, F&& function)
{
    using Result = std::decay_t<decltype(function(*set.cbegin()))>;
    if constexpr (std::is_pointer_v<Result>) {
        QSet<Result> result;
        for (const T& element : set)
            if (Result value = function(element))
                result.insert(value);
        return result;
    } else if constexpr (std::is_same_v<Result, QVariant>) {
        QVariantList values; // QVariant has no hash: the results are kept once each, in order
        for (const T& element : set) {
            QVariant value = function(element);
            if (!value.isNull() && !values.contains(value))
                values.append(std::move(value));
        }
        return values;
    } else {
        QSet<typename Result::value_type> result;
        for (const T& element : set)
            if (Result value = function(element))
                result.insert(std::move(*value));
        return result;
    }
}
} // namespace QB

template <class T>
QVariantList qbWrapSet(const QSet<T*>& set)
{
    QVariantList list;
    list.reserve(set.size());
    for (T* element : set)
        list.append(qbWrap(element));
    return list;
}

namespace QB {
template <class T>
QVariantList flatArrayWithChildrenKeyPath(const QSet<T*>& set, const QString& childrenKeyPath,
                                          const QString& leafKeyPath, bool includingGroups = false)
{
    return flatArrayWithChildrenKeyPath(qbWrapSet(set), childrenKeyPath, leafKeyPath, includingGroups);
}

template <class T>
QVariantMap objectPathsMapWithKeyPath(const QSet<T*>& set, const QString& nameKeyPath, const QString& childrenKeyPath,
                                      const QString& leafKeyPath)
{
    return objectPathsMapWithKeyPath(qbWrapSet(set), nameKeyPath, childrenKeyPath, leafKeyPath);
}
} // namespace QB
