#include "store/QBObjectRegistry.h"

#include <QAnyStringView>
#include <QHashFunctions>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/QBTaggedPointerTable.h"
#include "store/QBASCIINarrowing.h"
#include "store/QBDatabaseObject.h"

namespace {

quint64 fold(quint64 a, quint64 b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return quint64(product) ^ quint64(product >> 64);
}

constexpr quint64 wordFactor = 0x9E3779B97F4A7C15ULL;
constexpr quint64 tailFactor = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 finalFactor = 0x165667B19E3779F9ULL;

quint64 processSeed()
{
    static const quint64 seed = fold(quint64(QHashSeed::globalSeed()) ^ 0xA0761D6478BD642FULL, wordFactor);
    return seed;
}

// The last size (< 8) bytes as a little-endian word, zero above them. Behind a word
// already read, the last eight bytes are loaded and shifted down: no copy of a variable
// length, which is a call to memcpy.
quint64 tailOf(const char* bytes, size_t size, size_t read)
{
    if (size == 0)
        return 0;
    if (read > 0) {
        quint64 word;
        std::memcpy(&word, bytes + size - 8, 8);
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the tail is read as a little-endian word");
        return word >> (8 * (8 - size));
    }
    quint64 tail = 0;
    for (size_t i = 0; i < size; ++i)
        tail |= quint64(quint8(bytes[i])) << (8 * i);
    return tail;
}

// Eight bytes per multiplication; the length and the seed go in first. Every
// byte is or-ed into seen too (bit 0x80 of one of its bytes tells non-ASCII).
quint64 hashBytes(const char* bytes, size_t size, quint64& seen)
{
    const size_t read = size & ~size_t(7);
    quint64 hash = processSeed() ^ fold(quint64(size), tailFactor);
    seen = 0;
    for (; size >= 8; bytes += 8, size -= 8) {
        quint64 word;
        std::memcpy(&word, bytes, 8);
        seen |= word;
        hash = fold(hash ^ word, wordFactor);
    }
    const quint64 tail = tailOf(bytes, size, read);
    seen |= tail;
    hash = fold(hash ^ tail, tailFactor);
    return fold(hash, finalFactor);
}

quint64 hashBytes(const char* bytes, size_t size)
{
    quint64 seen;
    return hashBytes(bytes, size, seen);
}

constexpr quint64 highBits = 0x8080808080808080ULL;

constexpr qsizetype shortID = 128;

} // namespace

quint64 QBObjectRegistry::hashOf(QUtf8StringView ID)
{
    return hashBytes(ID.data(), size_t(ID.size()));
}

quint64 QBObjectRegistry::hashOf(QStringView ID)
{
    // The stored IDs are ASCII: narrowed on the stack, they are their UTF-8 bytes.
    if (ID.size() <= shortID) {
        char narrow[shortID];
        if (QB::narrowASCII(ID.utf16(), size_t(ID.size()), narrow))
            return hashBytes(narrow, size_t(ID.size()));
    }
    const QByteArray bytes = ID.toUtf8();
    return hashBytes(bytes.constData(), size_t(bytes.size()));
}

namespace {

// No hashOf: the registry keeps each entry's home bits, and never makes a hash
// again from an object.
struct RegisteredObjects {
    using Entry = QBDatabaseObject;
};
using Table = QBTaggedPointerTable<RegisteredObjects>;

template <class Slots>
auto allOf(Slots& table)
{
    return std::span(table.begin(), table.size());
}

template <class Slots>
auto allOf(const Slots& table)
{
    return std::span(table.data(), table.size());
}

} // namespace

void QBObjectRegistry::reserve(qsizetype size)
{
    if (size > count_)
        growFor(size);
}

static_assert(alignof(QBDatabaseObject) > 7, "the tags use an object's three alignment bits");

QBObjectRegistry::Slot QBObjectRegistry::slotFor(QBDatabaseObject* object, quint64 hash)
{
    static_assert(topBits == Table::TopBits && alignmentBits == Table::AlignmentBits, "the tags the iterator strips");
    if (!Table::fits(object, tagMask_ & topBits))
        narrowTags();
    return Table::slotOf(object, hash, tagMask_);
}

void QBObjectRegistry::narrowTags()
{
    // The addresses so far left the top bits clear: dropping their tags there leaves the addresses.
    tagMask_ = Table::narrowed(allOf(slots_), tagMask_);
}

size_t QBObjectRegistry::homeAt(size_t index) const
{
    return Table::homeIn(slots_.homeBits(index), slots_.size());
}

void QBObjectRegistry::growFor(qsizetype size)
{
    // At most three quarters full (needsGrowthFor), in whole cache lines.
    const qsizetype capacity = std::max<qsizetype>(16, ((size + 2) / 3 * 4 + 7) / 8 * 8);
    if (capacity <= qsizetype(slots_.size()))
        return;
    ++version_;
    Slots old(static_cast<size_t>(capacity));
    old.swap(slots_);
    // The old table is read in order; each entry's new home is fetched a few
    // entries ahead of its placement (the homes are anywhere in the table).
    constexpr size_t ahead = 8;
    struct Moved {
        Slot slot;
        quint32 homeBits;
        size_t home;
    };
    Moved ring[ahead];
    size_t taken = 0;
    const size_t newSize = slots_.size();
    auto place = [this](const Moved& moved) {
        slots_.homeBits(Table::place(allOf(slots_), moved.slot, moved.home)) = moved.homeBits;
    };
    for (size_t i = 0; i < old.size(); ++i) {
        if (!old[i])
            continue;
        const Moved moved{old[i], old.homeBits(i), Table::homeIn(old.homeBits(i), newSize)};
        __builtin_prefetch(&slots_[moved.home], 1);
        __builtin_prefetch(&slots_.homeBits(moved.home), 1);
        if (taken >= ahead)
            place(ring[taken % ahead]);
        ring[taken % ahead] = moved;
        ++taken;
    }
    for (size_t i = taken > ahead ? taken - ahead : 0; i < taken; ++i)
        place(ring[i % ahead]);
}

bool QBObjectRegistry::sameID(QStringView stored, QUtf8StringView ID)
{
    // A stored row's ID is ASCII nearly always: then its bytes are its UTF-16
    // units, compared sixteen at a time (the general comparison decodes UTF-8
    // one character at a time).
    if (stored.size() == ID.size()) {
        const char16_t* units = stored.utf16();
        const auto* bytes = reinterpret_cast<const unsigned char*>(ID.data());
        const qsizetype size = ID.size();
        qsizetype i = 0;
        unsigned all = 0;
        bool differ = false;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= size; i += 16) {
            const __m128i narrow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            all |= unsigned(_mm_movemask_epi8(narrow));
            const __m128i low = _mm_cmpeq_epi16(_mm_unpacklo_epi8(narrow, zero),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)));
            const __m128i high = _mm_cmpeq_epi16(_mm_unpackhi_epi8(narrow, zero),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8)));
            differ |= _mm_movemask_epi8(_mm_and_si128(low, high)) != 0xFFFF;
        }
        all = all ? 0x80 : 0;
#endif
        for (; i < size; ++i) {
            all |= bytes[i];
            differ |= char16_t(bytes[i]) != units[i];
        }
        if (all < 0x80)
            return !differ;
    }
    return QAnyStringView::equal(stored, ID);
}

template <class Key>
qsizetype QBObjectRegistry::walk(const Key& ID, quint64 hash, bool& found) const
{
    return Table::walk(
        allOf(slots_), hash, tagMask_, [&ID](const QBDatabaseObject& object) { return sameID(QStringView(object.ID()), ID); },
        found);
}

template <class Key>
qsizetype QBObjectRegistry::find(const Key& ID, quint64 hash) const
{
    bool found = false;
    const qsizetype index = walk(ID, hash, found);
    return found ? index : -1;
}

QBDatabaseObject* QBObjectRegistry::objectForKey(QStringView ID) const
{
    const qsizetype index = find(ID, hashOf(ID));
    return index < 0 ? nullptr : objectIn(slots_[size_t(index)]);
}

QBDatabaseObject* QBObjectRegistry::objectForKey(QUtf8StringView ID) const
{
    const qsizetype index = find(ID, hashOf(ID));
    return index < 0 ? nullptr : objectIn(slots_[size_t(index)]);
}

QBDatabaseObject* QBObjectRegistry::objectForKey(QStringView ID, Place& place) const
{
    place.registry_ = this;
    place.hash_ = hashOf(ID);
    place.version_ = version_;
    bool found = false;
    place.index_ = walk(ID, place.hash_, found);
    return found ? objectIn(slots_[size_t(place.index_)]) : nullptr;
}

QBDatabaseObject* QBObjectRegistry::objectForKeyHashedAs(QStringView ID, const Place& place) const
{
    // A default place, or one from bytes that were not plain ASCII, carries no hash.
    const quint64 hash = place.registry_ ? place.hash_ : hashOf(ID);
    Q_ASSERT(hash == hashOf(ID));
    const qsizetype index = find(ID, hash);
    return index < 0 ? nullptr : objectIn(slots_[size_t(index)]);
}

void QBObjectRegistry::prefetchHome(quint64 hash) const
{
    if (slots_.empty())
        return;
    const size_t home = Table::homeIn(hash, slots_.size());
    __builtin_prefetch(&slots_[home]);
    __builtin_prefetch(&slots_.homeBits(home)); // written by the registration
}

QBObjectRegistry::Place QBObjectRegistry::prefetch(QStringView ID) const
{
    Place place;
    place.registry_ = this;
    place.hash_ = hashOf(ID);
    prefetchHome(place.hash_);
    return place; // no slot: the registration walks the table once
}

QBObjectRegistry::Place QBObjectRegistry::prefetch(QUtf8StringView ID) const
{
    quint64 seen = 0;
    const quint64 hash = hashBytes(ID.data(), size_t(ID.size()), seen);
    prefetchHome(hash);
    Place place;
    // Plain ASCII bytes are the UTF-8 of the text made from them; other bytes
    // may not be (invalid UTF-8 reads as replacement characters).
    if ((seen & highBits) == 0) {
        place.registry_ = this;
        place.hash_ = hash;
    }
    return place;
}

void QBObjectRegistry::insertAt(qsizetype index, quint64 hash, QBDatabaseObject* object)
{
    slots_[size_t(index)] = slotFor(object, hash);
    slots_.homeBits(size_t(index)) = quint32(hash);
    ++count_;
    ++version_;
}

bool QBObjectRegistry::addObject(QBDatabaseObject* object)
{
    Place place;
    place.registry_ = this;
    place.hash_ = hashOf(object->ID());
    return addObject(object, place);
}

bool QBObjectRegistry::addObject(QBDatabaseObject* object, const Place& place)
{
    const QStringView ID = object->ID();
    // A default place carries no hash.
    const quint64 hash = place.registry_ == this ? place.hash_ : hashOf(ID);
    Q_ASSERT(hash == hashOf(ID));
    qsizetype index = place.index_;
    if (!isCurrent(place) || index < 0 || needsGrowthFor(count_ + 1)) {
        bool found = false;
        index = walk(ID, hash, found);
        if (found)
            return false;
        if (index < 0 || needsGrowthFor(count_ + 1)) {
            growFor(std::max(count_ + 1, count_ * 2)); // doubling: additions one by one cost constant time
            index = walk(ID, hash, found);
        }
    } else if (slots_[size_t(index)]) {
        return false; // the place found the ID held
    }
    insertAt(index, hash, object);
    answerRequests(object);
    return true;
}

void QBObjectRegistry::setObject(QBDatabaseObject* object)
{
    const QStringView ID = object->ID();
    const qsizetype held = find(ID, hashOf(ID));
    if (held >= 0) {
        slots_[size_t(held)] = slotFor(object, hashOf(ID));
        ++version_;
        answerRequests(object);
        return;
    }
    addObject(object);
}

void QBObjectRegistry::removeObject(QBDatabaseObject* object)
{
    const QStringView ID = object->ID();
    const qsizetype index = find(ID, hashOf(ID));
    if (index >= 0 && objectIn(slots_[size_t(index)]) == object)
        eraseAt(index);
}

void QBObjectRegistry::eraseAt(qsizetype index)
{
    // Each entry's home from its kept bits; the bits move with their entry.
    Table::eraseAt(
        allOf(slots_), size_t(index), [this](size_t at) { return homeAt(at); },
        [this](size_t from, size_t to) { slots_.homeBits(to) = slots_.homeBits(from); });
    --count_;
    ++version_;
}

bool QBObjectRegistry::hasRequestsForKey(const QString& ID) const
{
    const auto found = requests_.constFind(ID);
    return found != requests_.cend() && !found.value()->isEmpty();
}

void QBObjectRegistry::requestObjectForKey(const QString& ID, Block block)
{
    if (!block)
        return;
    if (ID.isEmpty()) {
        block(nullptr);
        return;
    }
    if (QBDatabaseObject* object = objectForKey(QStringView(ID))) {
        block(object);
        return;
    }
    std::shared_ptr<QList<Block>>& blocks = requests_[ID];
    if (!blocks)
        blocks = std::make_shared<QList<Block>>();
    blocks->append(std::move(block));
}

void QBObjectRegistry::removeAllRequests()
{
    while (!requests_.isEmpty()) {
        auto pending = std::move(requests_);
        requests_.clear();
        for (const auto& blocks : std::as_const(pending)) {
            for (const Block& block : *blocks)
                block(nullptr);
        }
    }
}

void QBObjectRegistry::answerRequests(QBDatabaseObject* object)
{
    if (requests_.isEmpty())
        return;
    const auto found = requests_.find(object->ID());
    if (found == requests_.end())
        return;
    // Take the list first: a block may queue new requests for this ID.
    std::shared_ptr<QList<Block>> blocks = found.value();
    requests_.erase(found);
    for (const Block& block : *blocks)
        block(object);
}
