#pragma once

#include "platform/QBWeakPointer.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// Orders texts case-insensitively in the current locale: -1, 0 or 1.
int QBCountedSetCompareTexts(const QString& a, const QString& b);

// Values ordered by how often they are used, most used first (auto-completion
// of names and payees). Each value also remembers, weakly, the objects that use
// it: an object that is destroyed is no longer returned.
template <class T>
class QBCountedSetOf {
public:
    bool containsObject(const T& object) const { return counts_.value(object) > 0; }
    qsizetype countForObject(const T& object) const { return counts_.value(object); }

    // How a represented object is remembered. Watched: a destroyed object is
    // no longer returned. OutlivesSet: by plain pointer, for a caller that knows
    // the object outlives the set (a document's stored objects outlive their
    // manager's completion sets); no watch is put on the object, and a copy of
    // the set, which may outlive it, watches it from then on.
    enum class Represented { Watched, OutlivesSet };

    void addObject(const T& object, QBRuntimeObject* representedObject = nullptr,
                   Represented kind = Represented::Watched)
    {
        ++counts_[object];
        if (representedObject)
            representedObjects_[object].list.append(Record(representedObject, kind));
        sorted_.reset();
        notifyChangeObservers();
    }

    // Counts the value count times at once, recording the represented objects
    // in the order given: what as many calls of addObject would leave, with
    // one lookup and one notice.
    void addObjectCount(const T& object, qsizetype count, const QList<QBRuntimeObject*>& representedObjects = {},
                        Represented kind = Represented::Watched)
    {
        if (count <= 0)
            return;
        counts_[object] += count;
        if (!representedObjects.isEmpty()) {
            QList<Record>& list = representedObjects_[object].list;
            list.reserve(list.size() + representedObjects.size());
            for (QBRuntimeObject* represented : representedObjects)
                list.append(Record(represented, kind));
        }
        sorted_.reset();
        notifyChangeObservers();
    }

    // Forgets the first record of the represented object (by identity), then
    // counts the value once less; a value counted down to zero leaves the set.
    void removeObject(const T& object, const QBRuntimeObject* representedObject = nullptr)
    {
        if (representedObject) {
            auto it = representedObjects_.find(object);
            if (it != representedObjects_.end()) {
                // Noted now, applied in one pass once they are many: removing the
                // records of many objects sharing a value costs no search each.
                Records& records = it.value();
                ++records.forgotten[representedObject];
                if (++records.forgottenCount * 2 > records.list.size())
                    records.compact();
                if (records.list.isEmpty())
                    representedObjects_.erase(it);
            }
        }
        auto count = counts_.find(object);
        if (count != counts_.end() && --count.value() <= 0)
            counts_.erase(count);
        sorted_.reset();
        notifyChangeObservers();
    }

    // Observers of sortedObjects(): called after every change of the set. An observer must
    // be removed before it goes away; the set forgets its observers when copied.
    using ChangeObserver = std::function<void()>;
    quint64 addChangeObserver(ChangeObserver observer)
    {
        changeObservers_.emplace(++lastObserverID_, std::move(observer));
        return lastObserverID_;
    }
    void removeChangeObserver(quint64 observerID) { changeObservers_.erase(observerID); }
    // Expires when the set is destroyed: an observer that may outlive the set checks it.
    std::weak_ptr<const int> lifetime() const { return lifetime_; }

    QBCountedSetOf() = default;
    QBCountedSetOf(const QBCountedSetOf& other)
        : counts_(other.counts_), representedObjects_(other.representedObjects_), sorted_(other.sorted_)
    {
        watchAllRepresentedObjects();
    }
    QBCountedSetOf& operator=(const QBCountedSetOf& other)
    {
        if (this == &other)
            return *this;
        counts_ = other.counts_;
        representedObjects_ = other.representedObjects_;
        sorted_ = other.sorted_;
        watchAllRepresentedObjects();
        notifyChangeObservers();
        return *this;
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

    // The represented objects recorded for the value that are still alive, in the order added.
    QList<QBRuntimeObject*> representedObjects(const T& object) const
    {
        QList<QBRuntimeObject*> alive;
        auto it = representedObjects_.find(object);
        if (it == representedObjects_.end())
            return alive;
        it.value().compact();
        for (const Record& record : std::as_const(it.value().list)) {
            if (QBRuntimeObject* represented = record.get())
                alive.append(represented);
        }
        return alive;
    }

    const QHash<T, qsizetype>& set() const { return counts_; }

private:
    void notifyChangeObservers()
    {
        if (changeObservers_.empty())
            return;
        const auto observers = changeObservers_; // an observer may remove itself
        for (const auto& [id, observer] : observers)
            if (changeObservers_.count(id))
                observer();
    }

    // One represented object: watched, or by plain pointer when it outlives the
    // set. One word: the plain pointer, or (bit 0 set) the address of its watch,
    // which lives apart since few records are watched (every loaded row's is plain).
    class Record {
    public:
        Record(QBRuntimeObject* object, Represented kind)
            : bits_(kind == Represented::OutlivesSet || !object ? quintptr(object) : watching(Watch(object)))
        {
        }
        // A copy of a watched record shares its watch, as copies of a QBWeakPointer do.
        Record(const Record& other) : bits_(other.isWatched() ? watching(*other.held()) : other.bits_) {}
        Record(Record&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
        Record& operator=(Record other) noexcept
        {
            std::swap(bits_, other.bits_);
            return *this;
        }
        ~Record()
        {
            if (isWatched())
                delete held();
        }
        QBRuntimeObject* get() const
        {
            return isWatched() ? held()->get() : reinterpret_cast<QBRuntimeObject*>(bits_);
        }
        void watch()
        {
            if (!isWatched() && bits_)
                bits_ = watching(Watch(reinterpret_cast<QBRuntimeObject*>(bits_)));
        }

    private:
        using Watch = QBWeakPointer<QBRuntimeObject>;
        static_assert(alignof(QBRuntimeObject) > 1 && alignof(Watch) > 1, "bit 0 of a record tells a watch");
        static quintptr watching(const Watch& watch) { return quintptr(new Watch(watch)) | 1; }
        bool isWatched() const { return bits_ & 1; }
        Watch* held() const { return reinterpret_cast<Watch*>(bits_ & ~quintptr(1)); }
        quintptr bits_;
    };

    void watchAllRepresentedObjects()
    {
        for (auto it = representedObjects_.begin(); it != representedObjects_.end(); ++it)
            for (Record& record : it.value().list)
                record.watch();
    }

    // The records of one value in the order added, and the removals not yet applied
    // (each forgets the first record of its object still there).
    struct Records {
        QList<Record> list;
        QHash<const QBRuntimeObject*, qsizetype> forgotten;
        qsizetype forgottenCount = 0;

        void compact()
        {
            if (forgottenCount == 0)
                return;
            QList<Record> kept;
            kept.reserve(list.size());
            for (auto& pointer : list) {
                QBRuntimeObject* represented = pointer.get();
                if (!represented)
                    continue; // gone: never returned
                auto it = forgotten.find(represented);
                if (it != forgotten.end() && it.value() > 0) {
                    --it.value();
                    continue;
                }
                kept.append(std::move(pointer));
            }
            list = std::move(kept);
            forgotten.clear();
            forgottenCount = 0;
        }
    };

    QHash<T, qsizetype> counts_;
    mutable QHash<T, Records> representedObjects_;
    mutable std::optional<QList<T>> sorted_;
    std::map<quint64, ChangeObserver> changeObservers_;
    quint64 lastObserverID_ = 0;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0); // each set its own
};

using QBCountedSet = QBCountedSetOf<QString>;
