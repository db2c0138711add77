#pragma once

#include <QList>

#include <functional>
#include <optional>

// The selection rule of the small editors whose rows sit under group rows: group rows
// are never selected and a selection never spans two groups. The anchor is the first
// proposed row already selected; else, with a selection, the first proposed row when
// it lies above the selection; else the last proposed row. The proposed rows under
// the anchor's parent stay.
namespace QB {
QList<qint64> selectionWithinOneGroup(const QList<qint64>& proposed, const QList<qint64>& selected,
                                      const std::function<bool(qint64 row)>& isGroupRow,
                                      const std::function<qint64(qint64 row)>& parentRowOf);
} // namespace QB
