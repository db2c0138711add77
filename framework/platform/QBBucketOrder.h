#pragma once

#include "platform/QBStableRadixSort.h"

#include <QHash>
#include <QSet>

#include <bit>
#include <vector>

namespace QB {

// The set's pointers in address order (QB::sortByAddress), for a pass over many objects
// that would wait on a miss for each in the set's order. Sized from the set: a range
// constructor would walk the set's spans twice.
template <class T>
std::vector<T*> inAddressOrder(const QSet<T*>& set)
{
    std::vector<T*> ordered;
    ordered.reserve(size_t(set.size()));
    for (T* item : set)
        ordered.push_back(item);
    QB::sortByAddress(ordered);
    return ordered;
}

// Adds many pointers to a set in the order of the buckets they land in, not the order
// they come in. A large set outgrows the caches, and an insertion in arrival order
// waits on a miss for its bucket's span and another for the span's entries; in bucket
// order the spans are visited once each, front to back. The buckets are placed as
// QHash places them (the pointer's hash under the global seed, masked to twice the
// capacity); were that to change, the pointers would still all be added, only in an
// order that saves nothing. The vector comes back sorted that way.
template <class T>
void insertInBucketOrder(QSet<T*>& set, std::vector<T*>& added)
{
    if (added.empty())
        return;
    set.reserve(set.size() + qsizetype(added.size()));
    const size_t buckets = std::bit_ceil(size_t(set.capacity()) * 2);
    const size_t seed = QHashSeed::globalSeed();
    QB::stableRadixSort(added, std::bit_width(buckets - 1),
                        [&](T* item) { return quint64(qHash(item, seed) & (buckets - 1)); });
    for (T* item : added)
        set.insert(item);
}

} // namespace QB
