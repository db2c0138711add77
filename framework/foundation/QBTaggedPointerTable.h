#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

// The probing of a table that finds entries by their IDs without a copy of the
// ID: each slot is one word, the entry's address with bits of its ID's hash (a
// tag) in the bits an address leaves clear, or 0 when empty. Linear probing
// over a table of any size: an entry's home slot is the low 32 bits of its hash
// scaled to the table, so that the tags, taken from high bits, still tell apart
// the entries of one run. A removal shifts the run back (no tombstones). The
// caller holds the words, decides when the table grows, and compares IDs: a
// probe reads an entry only when its tag matches.
//
// Traits names the entry and the hash of its ID (the homes of the entries a
// removal moves back are made again from it):
//     using Entry = ...;
//     static quint64 hashOf(const Entry& entry);
//
// Tags sit in the top 16 bits and the 3 that an 8-byte alignment keeps clear.
// Should an address use the top bits (tagged pointers), narrowed() clears them
// in every slot and the alignment bits alone hold tags from then on.
template <class Traits>
class QBTaggedPointerTable {
public:
    using Entry = typename Traits::Entry;
    using Slot = quint64;
    static constexpr Slot TopBits = 0xFFFF000000000000ULL;
    static constexpr Slot AlignmentBits = 7;
    static constexpr Slot WideTags = TopBits | AlignmentBits;

    // The load a caller keeps: at most 80 % full. A table is made 70 % full for its count,
    // so a list can take a seventh more rows before it grows; a full table grows by half,
    // so one more row does not double a long list's table.
    static size_t slotsToHold(qsizetype count) { return std::max<size_t>(16, size_t(double(count) / 0.7) + 1); }
    // The slots a table of `tableSlots` holding `count` entries grows to for one more, or 0 while it has room.
    static size_t slotsToAddOne(size_t tableSlots, qsizetype count)
    {
        if (double(count + 1) <= 0.8 * double(tableSlots))
            return 0;
        return std::max(slotsToHold(count + 1), tableSlots + tableSlots / 2);
    }
    // The slots a table of `tableSlots` grows to for `count` entries, or 0 while it holds them.
    static size_t slotsToReserve(size_t tableSlots, qsizetype count)
    {
        return double(count) > 0.8 * double(tableSlots) ? slotsToHold(count) : 0;
    }

    static size_t homeIn(quint64 hash, size_t size) { return size_t((quint64(quint32(hash)) * quint64(size)) >> 32); }
    static size_t nextIn(size_t index, size_t size) { return index + 1 == size ? 0 : index + 1; }
    // The tag's bits come from hash bits that no table size uses for the home slot.
    static Slot tagOf(quint64 hash, Slot tagMask) { return ((hash & TopBits) | ((hash >> 45) & AlignmentBits)) & tagMask; }
    static Entry* entryIn(Slot slot, Slot tagMask) { return reinterpret_cast<Entry*>(quintptr(slot & ~tagMask)); }
    static Slot slotOf(const Entry* entry, quint64 hash, Slot tagMask)
    {
        return Slot(reinterpret_cast<quintptr>(entry)) | tagOf(hash, tagMask);
    }
    // Whether the entry's address leaves the mask's bits clear.
    static bool fits(const Entry* entry, Slot tagMask) { return (Slot(reinterpret_cast<quintptr>(entry)) & tagMask) == 0; }
    // The mask that remains once an address uses the top bits: the alignment bits alone.
    static Slot narrowed(std::span<Slot> table, Slot tagMask)
    {
        for (Slot& slot : table)
            slot &= ~(tagMask & TopBits);
        return tagMask & AlignmentBits;
    }
    // The mask under which the entry can be held: narrowed (every slot with it) when its
    // address uses the top bits.
    static Slot admitting(std::span<Slot> table, const Entry* entry, Slot tagMask)
    {
        return fits(entry, tagMask & TopBits) ? tagMask : narrowed(table, tagMask);
    }
    // The table made anew with slotCount slots, every entry placed from its home. Any
    // contiguous words whose Table(count) is count zeroed slots (a std::vector of them).
    template <class Table>
    static void rehash(Table& table, size_t slotCount, Slot tagMask)
    {
        const Table old = std::exchange(table, Table(slotCount));
        for (const Slot slot : old)
            if (slot)
                place(table, slot, homeIn(Traits::hashOf(*entryIn(slot, tagMask)), slotCount));
    }

    // The slot of the entry whose ID the probe looks for (found), or the empty
    // slot that ends the run from the hash's home; -1 for a table of no slots.
    // isTheID(entry) compares the entry's ID with the one looked for.
    template <class IsTheID>
    static qsizetype walk(std::span<const Slot> table, quint64 hash, Slot tagMask, IsTheID&& isTheID, bool& found)
    {
        found = false;
        if (table.empty())
            return -1;
        const Slot tag = tagOf(hash, tagMask);
        for (size_t index = homeIn(hash, table.size());; index = nextIn(index, table.size())) {
            const Slot slot = table[index];
            if (!slot)
                return qsizetype(index);
            if ((slot & tagMask) == tag && isTheID(*entryIn(slot, tagMask))) {
                found = true;
                return qsizetype(index);
            }
        }
    }

    // Puts the slot in the first empty one from its entry's home (growth, where
    // no other entry holds its ID); the table has room. Answers the slot's index.
    static size_t place(std::span<Slot> table, Slot slot, size_t home)
    {
        size_t index = home;
        while (table[index])
            index = nextIn(index, table.size());
        table[index] = slot;
        return index;
    }

    // Empties the slot, moving back every later entry of the run that the gap
    // would cut off from its home.
    static void eraseAt(std::span<Slot> table, size_t index, Slot tagMask)
    {
        eraseAt(
            table, index,
            [&](size_t at) { return homeIn(Traits::hashOf(*entryIn(table[at], tagMask)), table.size()); },
            [](size_t, size_t) {});
    }
    // The same for a table that keeps what places its entries beside them: homeAt(index)
    // answers the home of the entry at index, and moved(from, to) follows each move.
    template <class HomeAt, class Moved>
    static void eraseAt(std::span<Slot> table, size_t index, HomeAt homeAt, Moved moved)
    {
        size_t gap = index;
        for (size_t next = nextIn(gap, table.size()); table[next]; next = nextIn(next, table.size())) {
            const size_t home = homeAt(next);
            // An entry whose home lies after the gap, up to the entry, stays: in the gap it would sit before its home.
            const bool stays = gap <= next ? (gap < home && home <= next) : (gap < home || home <= next);
            if (stays)
                continue;
            table[gap] = table[next];
            moved(next, gap);
            gap = next;
        }
        table[gap] = 0;
    }
};
