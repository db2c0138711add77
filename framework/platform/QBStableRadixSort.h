#pragma once

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace QB {

// Sorts entries by the low bits of their keys, equal keys in the order they came: a
// least significant digit radix sort of at most 11 bits a pass, the bits spread evenly
// over the passes (smaller counts stay in the nearest cache). One read of the entries
// counts the digits of every pass and tells whether the keys are in order already, when
// nothing moves; a pass in which every entry has one digit would change nothing and is
// skipped.
template <typename Entry, typename KeyOf>
void stableRadixSort(std::vector<Entry>& entries, int bits, KeyOf keyOf)
{
    constexpr int mostDigitBits = 11;
    if (bits <= 0 || entries.size() < 2)
        return;
    const int spread = (bits + mostDigitBits - 1) / mostDigitBits;
    const int digitBits = (bits + spread - 1) / spread;
    const int passes = (bits + digitBits - 1) / digitBits;
    const size_t digits = size_t(1) << digitBits;
    std::vector<size_t> counts(size_t(passes) * digits);
    bool inOrder = true;
    quint64 previous = 0;
    for (const Entry& entry : entries) {
        const quint64 key = keyOf(entry);
        inOrder = inOrder && key >= previous;
        previous = key;
        for (int pass = 0; pass < passes; ++pass)
            ++counts[size_t(pass) * digits + ((key >> (pass * digitBits)) & (digits - 1))];
    }
    if (inOrder)
        return;
    std::vector<Entry> sorted(entries.size());
    for (int pass = 0; pass < passes; ++pass) {
        const std::span<size_t> start(counts.data() + size_t(pass) * digits, digits);
        if (std::find(start.begin(), start.end(), entries.size()) != start.end())
            continue;
        size_t before = 0;
        for (size_t& count : start)
            before += std::exchange(count, before);
        const int shift = pass * digitBits;
        for (const Entry& entry : entries)
            sorted[start[(keyOf(entry) >> shift) & (digits - 1)]++] = entry;
        entries.swap(sorted);
    }
}

// Sorts pointers to objects of one type by address. Two never start within an object's size
// of each other, so the addresses' offsets from the lowest, without the bits below that size,
// are distinct keys of a few radix passes. Objects made one after another lie mostly in that
// order: a pass over many scattered ones then reads memory front to back.
template <typename T>
void sortByAddress(std::vector<T*>& objects)
{
    if (objects.size() < 2)
        return;
    const auto address = [](const T* object) { return quintptr(object); };
    const auto [lowest, highest] = std::minmax_element(
        objects.cbegin(), objects.cend(), [&](const T* a, const T* b) { return address(a) < address(b); });
    constexpr int shift = std::bit_width(sizeof(T)) - 1;
    const quintptr base = address(*lowest);
    const int bits = std::bit_width((address(*highest) - base) >> shift);
    stableRadixSort(objects, bits, [&](const T* object) { return quint64((address(object) - base) >> shift); });
}

} // namespace QB
