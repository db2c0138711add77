/*
 * Builds a new list in which the indexes from a start position on are moved, then puts it in
 * ascending order without duplicates.
 */
#include "foundation/QBIndexSetExtensions.h"

#include <algorithm>

namespace QB {
QList<qsizetype> indexSetByShiftingIndexesStartingAtIndex(const QList<qsizetype>& indexes, qsizetype start,
                                                          qsizetype delta)
{
    QList<qsizetype> shifted;
    shifted.reserve(indexes.size());
    const qsizetype removedFrom = delta < 0 ? std::max<qsizetype>(0, start + delta) : start;
    for (const qsizetype index : indexes) {
        if (index < start) {
            if (delta < 0 && index >= removedFrom)
                continue; // covered by the indexes moving down
            shifted.append(index);
        } else {
            // With start 5 and delta -2, {1, 3, 5, 6} becomes {1, 3, 4}: 3 is dropped, 5 and 6
            // move down. Indexes that would fall below 0 vanish.
            const qsizetype moved = index + delta;
            if (moved >= 0)
                shifted.append(moved);
        }
    }
    std::sort(shifted.begin(), shifted.end());
    shifted.erase(std::unique(shifted.begin(), shifted.end()), shifted.end());
    return shifted;
}
} // namespace QB
