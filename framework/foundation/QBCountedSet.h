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
#include <vector>

// Orders texts case-insensitively in the current locale: -1, 0 or 1.
int QBCountedSetCompareTexts(const QString& a, const QString& b);

// Values ordered by how often they are used, most used first (auto-completion
// of names and payees). Each value also remembers, weakly, the objects that use
// it: an object that is destroyed is no longer returned.
template <class T>
class QBCountedSetOf {
public:
    bool containsObject(const T& object) const { return countForObject(object) > 0; }
    qsizetype countForObject(const T& object) const
    {
        auto it = entries_.constFind(object);
        return it == entries_.cend() ? 0 : it.value().count;
    }

    // How a represented object is remembered. Watched: a destroyed object is
    // no longer returned. OutlivesSet: by plain pointer, for a caller that knows
    // the object outlives the set (a document's stored objects outlive their
    // manager's completion sets); no watch is put on the object, and a copy of
    // the set, which may outlive it, watches it from then on.
    enum class Represented { Watched, OutlivesSet };

    // Room for up to `more` values not counted yet: a table that many of them join at once
    // grows once, not by doubling as they come.
    void reserveMore(qsizetype more)
    {
        if (more > 0)
            entries_.reserve(entries_.size() + more);
    }

    void addObject(const T& object, QBRuntimeObject* representedObject = nullptr,
                   Represented kind = Represented::Watched)
    {
        Entry& entry = entries_[object];
        ++entry.count;
        if (representedObject)
            entry.records.append(Record(representedObject, kind));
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
        Entry& entry = entries_[object];
        entry.count += count;
        if (!representedObjects.isEmpty()) {
            QList<Record>& list = entry.records;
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
        auto it = entries_.find(object);
        if (it != entries_.end()) {
            Entry& entry = it.value();
            if (representedObject && !entry.records.isEmpty()) {
                // Noted now, applied in one pass once they are many: removing the
                // records of many objects sharing a value costs no search each.
                Forgotten& forgotten = forgotten_[object];
                ++forgotten.objects[representedObject];
                if (++forgotten.count * 2 > entry.records.size())
                    compact(object, entry);
            }
            if (entry.count > 0)
                --entry.count;
            if (entry.count == 0 && entry.records.isEmpty()) {
                forgotten_.remove(object);
                entries_.erase(it);
            }
        }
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
        : entries_(other.entries_), forgotten_(other.forgotten_), sorted_(other.sorted_)
    {
        watchAllRepresentedObjects();
    }
    QBCountedSetOf& operator=(const QBCountedSetOf& other)
    {
        if (this == &other)
            return *this;
        entries_ = other.entries_;
        forgotten_ = other.forgotten_;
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
            std::vector<std::pair<qsizetype, const T*>> counted;
            counted.reserve(size_t(entries_.size()));
            for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
                if (it.value().count > 0)
                    counted.emplace_back(it.value().count, &it.key());
            std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
                if (a.first != b.first)
                    return a.first > b.first;
                if constexpr (std::is_same_v<T, QString>) {
                    if (const int order = QBCountedSetCompareTexts(*a.second, *b.second))
                        return order < 0;
                }
                return *a.second < *b.second;
            });
            QList<T> objects;
            objects.reserve(qsizetype(counted.size()));
            for (const auto& [count, object] : counted)
                objects.append(*object);
            sorted_ = std::move(objects);
        }
        return *sorted_;
    }

    // The represented objects recorded for the value that are still alive, in the order added.
    QList<QBRuntimeObject*> representedObjects(const T& object) const
    {
        QList<QBRuntimeObject*> alive;
        auto it = entries_.find(object);
        if (it == entries_.end())
            return alive;
        Entry& entry = it.value();
        compact(object, entry);
        for (const Record& record : std::as_const(entry.records)) {
            if (QBRuntimeObject* represented = record.get())
                alive.append(represented);
        }
        return alive;
    }

    // Each value counted, with its count.
    QHash<T, qsizetype> set() const
    {
        QHash<T, qsizetype> counts;
        counts.reserve(entries_.size());
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
            if (it.value().count > 0)
                counts.insert(it.key(), it.value().count);
        return counts;
    }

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
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            for (Record& record : it.value().records)
                record.watch();
    }

    // A value's count and its records in the order added share one node: one
    // text and one hash node per distinct value, 32 bytes beside the text. A
    // value may keep records at count zero (removed without its object); it is
    // no longer counted nor sorted, and leaves once it has neither.
    struct Entry {
        qsizetype count = 0;
        QList<Record> records;
    };
    // The removals of a value not yet applied to its records (each forgets the
    // first record of its object still there), apart: few values have any.
    struct Forgotten {
        QHash<const QBRuntimeObject*, qsizetype> objects;
        qsizetype count = 0;
    };
    void compact(const T& object, Entry& entry) const
    {
        auto pending = forgotten_.find(object);
        if (pending == forgotten_.end())
            return;
        QHash<const QBRuntimeObject*, qsizetype>& forgotten = pending.value().objects;
        QList<Record> kept;
        kept.reserve(entry.records.size());
        for (auto& record : entry.records) {
            QBRuntimeObject* represented = record.get();
            if (!represented)
                continue; // gone: never returned
            auto it = forgotten.find(represented);
            if (it != forgotten.end() && it.value() > 0) {
                --it.value();
                continue;
            }
            kept.append(std::move(record));
        }
        entry.records = std::move(kept);
        forgotten_.erase(pending);
    }

    mutable QHash<T, Entry> entries_;
    mutable QHash<T, Forgotten> forgotten_;
    mutable std::optional<QList<T>> sorted_;
    std::map<quint64, ChangeObserver> changeObservers_;
    quint64 lastObserverID_ = 0;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0); // each set its own
};

using QBCountedSet = QBCountedSetOf<QString>;
