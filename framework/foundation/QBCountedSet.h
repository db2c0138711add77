#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

// Orders texts case-insensitively in the current locale: -1, 0 or 1.
int QBCountedSetCompareTexts(const QString& a, const QString& b);

// Values ordered by how often they are used, most used first (auto-completion
// of names and payees). Each value also remembers the objects that use it.
// Represented objects are weak: an object that goes away calls
// forgetRepresentedObject() (its entries are then no longer returned).
template <class T>
class QBCountedSetOf {
public:
    bool containsObject(const T& object) const { return counts_.value(object) > 0; }
    qsizetype countForObject(const T& object) const { return counts_.value(object); }

    void addObject(const T& object, const void* representedObject = nullptr)
    {
        ++counts_[object];
        if (representedObject)
            representedObjects_[object].append(representedObject);
        sorted_.reset();
    }

    // Forgets the first record of the represented object (by identity), then
    // counts the value once less; a value counted down to zero leaves the set.
    void removeObject(const T& object, const void* representedObject = nullptr)
    {
        if (representedObject) {
            auto it = representedObjects_.find(object);
            if (it != representedObjects_.end()) {
                it->removeOne(representedObject);
                if (it->isEmpty())
                    representedObjects_.erase(it);
            }
        }
        auto count = counts_.find(object);
        if (count != counts_.end() && --count.value() <= 0)
            counts_.erase(count);
        sorted_.reset();
    }

    void forgetRepresentedObject(const void* representedObject)
    {
        for (auto it = representedObjects_.begin(); it != representedObjects_.end();) {
            it->removeAll(representedObject);
            it = it->isEmpty() ? representedObjects_.erase(it) : std::next(it);
        }
    }

    // Higher counts first; equal counts by case-insensitive order (texts) or by
    // the values' own order, then by exact order so that the result is stable.
    const QList<T>& sortedObjects() const
    {
        if (!sorted_) {
            QList<T> objects = counts_.keys();
            std::sort(objects.begin(), objects.end(), [this](const T& a, const T& b) {
                const qsizetype ca = counts_.value(a), cb = counts_.value(b);
                if (ca != cb)
                    return ca > cb;
                if constexpr (std::is_same_v<T, QString>) {
                    if (const int order = QBCountedSetCompareTexts(a, b))
                        return order < 0;
                }
                return a < b;
            });
            sorted_ = std::move(objects);
        }
        return *sorted_;
    }

    // The represented objects recorded for the value, in the order added.
    QList<const void*> representedObjects(const T& object) const { return representedObjects_.value(object); }

    const QHash<T, qsizetype>& set() const { return counts_; }
    const QHash<T, QList<const void*>>& representedObjects() const { return representedObjects_; }

private:
    QHash<T, qsizetype> counts_;
    QHash<T, QList<const void*>> representedObjects_;
    mutable std::optional<QList<T>> sorted_;
};

using QBCountedSet = QBCountedSetOf<QString>;
