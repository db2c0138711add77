#pragma once

#include "foundation/QBHugePageMemory.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

class QBDatabaseObject;

// The manager's stored objects by ID, with blocks waiting for IDs that have no
// object yet (answered in the order they were queued when the object comes).
//
// An entry's key is its object's own ID: no copy of the text is kept, so an
// object leaves the registry before its ID changes. Each slot holds a hash of
// the ID's UTF-8 bytes beside the object: a probe compares texts only when the
// hashes agree, and the bytes of a stored row find their object without being
// made into a QString first. The hash is seeded per process (QHashSeed), so a
// document cannot choose IDs that collide.
//
// A slot is one 64-bit word: the object's address with bits of the ID's hash
// (a tag) in the bits an address leaves free, the top 16 and the 3 its
// alignment keeps clear. A probe compares texts only when the tags agree (one
// in half a million otherwise). Beside the slots lie the low 32 bits of each
// entry's hash, which place it in a table of any size: growth and removal move
// entries without reading their objects (scattered through the heap, a
// growth's reads of them had cost more than the rest of it). Should an address
// use the top bits (tagged pointers), the tags shrink to the alignment bits.
// The probing itself is QBTaggedPointerTable's, shared with the list's node table.
class QBObjectRegistry {
public:
    using Block = std::function<void(QBDatabaseObject*)>;

    QBObjectRegistry() = default;
    // Tags in the alignment bits only, as after an address used the top bits.
    struct NarrowTags {};
    explicit QBObjectRegistry(NarrowTags) : tagMask_(alignmentBits) {}

    qsizetype count() const { return count_; }
    void reserve(qsizetype size);
    // The bytes of a large table, mapped apart from the heap (0 for a table in the heap).
    size_t mappedBytes() const { return slots_.mappedBytes(); }

    QBDatabaseObject* objectForKey(QStringView ID) const;
    QBDatabaseObject* objectForKey(const QString& ID) const { return objectForKey(QStringView(ID)); }
    QBDatabaseObject* objectForKey(QUtf8StringView ID) const;

    // Where an ID is, or would be, stored: a lookup and then an insertion of
    // the same ID (loading a row) hash it once and walk the table once. Valid
    // for the registry and ID it was made for until the registry changes; an
    // older place still saves the hashing.
    class Place {
    public:
        Place() = default;

    private:
        friend class QBObjectRegistry;
        const QBObjectRegistry* registry_ = nullptr;
        quint64 hash_ = 0;
        qsizetype index_ = -1; // the ID's slot, or the empty slot that ends its run
        quint64 version_ = 0;
    };
    // The object under the ID (nullptr when none), and its place.
    QBDatabaseObject* objectForKey(QStringView ID, Place& place) const;
    // The object under the ID, found with the hash a place made for the same ID in any
    // registry carries (all hash alike): a copy looks an ID up in two registries.
    QBDatabaseObject* objectForKeyHashedAs(QStringView ID, const Place& place) const;

    // Stores the object under its ID when no object holds it, answering the
    // ID's waiting blocks; false (nothing stored) when the ID is held already.
    bool addObject(QBDatabaseObject* object);
    // The same for an object whose ID is the one the place was made for: no
    // second hash, and no second walk while the place is current.
    bool addObject(QBDatabaseObject* object, const Place& place);
    // Stores the object under its ID in place of any other, then answers the
    // ID's waiting blocks.
    void setObject(QBDatabaseObject* object);
    // Removes the entry under the object's ID when it is this object's.
    void removeObject(QBDatabaseObject* object);

    // Starts fetching the memory where the ID would be stored, so that a
    // registration of it soon after waits less for it; the place carries the
    // ID's hash to that registration.
    Place prefetch(QStringView ID) const;
    // The same from a stored row's UTF-8 bytes, before the ID's text is made
    // from them. Bytes other than plain ASCII give the place no hash: invalid
    // UTF-8 made into text would hash otherwise.
    Place prefetch(QUtf8StringView ID) const;

    bool hasRequestsForKey(const QString& ID) const;
    // Runs the block now when the ID is empty or has an object (with that
    // object, or nullptr); otherwise queues it for the ID.
    void requestObjectForKey(const QString& ID, Block block);
    // Answers every waiting block with nullptr, then drops them all.
    void removeAllRequests();

    // The registered objects, in no particular order.
    class Iterator;
    Iterator begin() const;
    Iterator end() const;

    // The hash of an ID's UTF-8 bytes (both forms of one ID hash alike).
    static quint64 hashOf(QStringView ID);
    static quint64 hashOf(QUtf8StringView ID);
    // Whether a stored ID and a row's UTF-8 bytes are one text (shared with the tests).
    static bool sameID(QStringView stored, QUtf8StringView ID);
    static bool sameID(QStringView stored, QStringView ID) { return stored == ID; }

private:
    using Slot = quint64;
    static constexpr quint64 topBits = 0xFFFF000000000000ULL;
    static constexpr quint64 alignmentBits = 7;

    static QBDatabaseObject* objectIn(Slot slot, quint64 tagMask)
    {
        return reinterpret_cast<QBDatabaseObject*>(quintptr(slot & ~tagMask));
    }
    QBDatabaseObject* objectIn(Slot slot) const { return objectIn(slot, tagMask_); }
    // The slot of the object under the hash; narrows the tags first when its address needs the top bits.
    Slot slotFor(QBDatabaseObject* object, quint64 hash);
    void narrowTags();

    // The ID's slot (found) or the empty slot that ends its run (-1 for an empty table).
    template <class Key>
    qsizetype walk(const Key& ID, quint64 hash, bool& found) const;
    template <class Key>
    qsizetype find(const Key& ID, quint64 hash) const;
    bool isCurrent(const Place& place) const { return place.registry_ == this && place.version_ == version_; }
    bool needsGrowthFor(qsizetype size) const { return size > qsizetype(slots_.size()) / 4 * 3; }
    void insertAt(qsizetype index, quint64 hash, QBDatabaseObject* object);
    void eraseAt(qsizetype index);
    void growFor(qsizetype size);
    size_t homeAt(size_t index) const;
    void prefetchHome(quint64 hash) const;
    void answerRequests(QBDatabaseObject* object);

    // Zeroed slots, each with its entry's home bits (the hash's low 32) in a
    // second array after them. A large table is read at random while a
    // document opens (a million IDs fill 24 MB), so it lies on huge pages
    // (QBHugePageMemory); a mapped table's slots fill its whole small pages.
    class Slots {
    public:
        Slots() = default;
        explicit Slots(size_t size)
            : memory_(size * bytesPerSlot)
            , size_(memory_.mappedBytes() ? memory_.bytes() / bytesPerSlot : size)
        {
        }
        void swap(Slots& other) noexcept
        {
            memory_.swap(other.memory_);
            std::swap(size_, other.size_);
        }
        Slot& operator[](size_t index) { return data()[index]; }
        const Slot& operator[](size_t index) const { return data()[index]; }
        quint32& homeBits(size_t index) { return homes()[index]; }
        const quint32& homeBits(size_t index) const { return homes()[index]; }
        Slot* data() { return static_cast<Slot*>(memory_.data()); }
        const Slot* data() const { return static_cast<const Slot*>(memory_.data()); }
        size_t size() const { return size_; }
        size_t mappedBytes() const { return memory_.mappedBytes(); }
        bool empty() const { return size_ == 0; }
        Slot* begin() { return data(); }
        Slot* end() { return data() + size_; }

    private:
        static constexpr size_t bytesPerSlot = sizeof(Slot) + sizeof(quint32);
        quint32* homes() const { return reinterpret_cast<quint32*>(static_cast<Slot*>(memory_.data()) + size_); }
        QBHugePageMemory memory_;
        size_t size_ = 0;
    };

    // Open addressing with linear probing, at most three quarters full, emptied
    // by shifting entries back (no tombstones); an empty slot is 0. Of any size:
    // an ID's home slot is its hash scaled to the table, so a reserved table
    // holds no more than a quarter of room.
    Slots slots_;
    qsizetype count_ = 0;
    quint64 tagMask_ = topBits | alignmentBits;
    // Changes with every insertion, removal and growth: a place made before is stale.
    quint64 version_ = 0;
    QHash<QString, std::shared_ptr<QList<Block>>> requests_;
};

class QBObjectRegistry::Iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QBDatabaseObject*;
    using difference_type = std::ptrdiff_t;
    using pointer = QBDatabaseObject* const*;
    using reference = QBDatabaseObject*;

    QBDatabaseObject* operator*() const { return QBObjectRegistry::objectIn(*slot_, tagMask_); }
    Iterator& operator++()
    {
        ++slot_;
        skipEmpty();
        return *this;
    }
    bool operator==(const Iterator& other) const { return slot_ == other.slot_; }
    bool operator!=(const Iterator& other) const { return slot_ != other.slot_; }

private:
    friend class QBObjectRegistry;
    Iterator(const Slot* slot, const Slot* end, quint64 tagMask) : slot_(slot), end_(end), tagMask_(tagMask)
    {
        skipEmpty();
    }
    void skipEmpty()
    {
        while (slot_ != end_ && *slot_ == 0)
            ++slot_;
    }
    const Slot* slot_;
    const Slot* end_;
    quint64 tagMask_;
};

inline QBObjectRegistry::Iterator QBObjectRegistry::begin() const
{
    return Iterator(slots_.data(), slots_.data() + slots_.size(), tagMask_);
}

inline QBObjectRegistry::Iterator QBObjectRegistry::end() const
{
    return Iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size(), tagMask_);
}
