/*
 * Narrows a proposed selection in three passes: drop the group rows, choose one anchor row, keep
 * the rows that share the anchor's parent. The kept rows stay in their proposed order.
 */
#include "window/QBGroupRowsSelection.h"

#include <algorithm>

namespace QB {

QList<qint64> selectionWithinOneGroup(const QList<qint64>& proposed, const QList<qint64>& selected,
                                      const std::function<bool(qint64 row)>& isGroupRow,
                                      const std::function<qint64(qint64 row)>& parentRowOf)
{
    QList<qint64> rows;
    for (qint64 row : proposed)
        if (!isGroupRow(row))
            rows.append(row);
    if (rows.isEmpty())
        return {};
    std::optional<qint64> anchor;
    for (qint64 row : std::as_const(rows))
        if (selected.contains(row)) {
            anchor = row;
            break;
        }
    if (!anchor) {
        // The selection may be unsorted, hence the minimum. With 5 and 6 selected, proposing 2, 3
        // anchors at 2, while proposing 8, 9 anchors at 9.
        qint64 firstSelected = selected.isEmpty() ? 0 : *std::min_element(selected.cbegin(), selected.cend());
        anchor = !selected.isEmpty() && rows.first() < firstSelected ? rows.first() : rows.last();
    }
    const qint64 parent = parentRowOf(*anchor);
    QList<qint64> kept;
    for (qint64 row : std::as_const(rows))
        if (parentRowOf(row) == parent)
            kept.append(row);
    return kept;
}

} // namespace QB
