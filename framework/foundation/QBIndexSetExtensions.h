#pragma once

#include <QList>

// Index sets are ascending lists of distinct positions (as in QBKeyValueChange).

namespace QB {
// The indexes with those from start on moved by delta: a positive delta opens
// a gap at start; a negative delta closes one, dropping the indexes in
// [start + delta, start) that the moved ones land on. The input is unchanged.
QList<qsizetype> indexSetByShiftingIndexesStartingAtIndex(const QList<qsizetype>& indexes, qsizetype start,
                                                          qsizetype delta);
} // namespace QB
