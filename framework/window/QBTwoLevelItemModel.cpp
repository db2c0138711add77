/*
 * Presents groups and their rows to Qt as a two-level tree without storing any nodes. index()
 * packs the group into the internal id, parent() reads it back, and the counts come from the
 * subclass.
 */
#include "window/QBTwoLevelItemModel.h"

namespace {

constexpr quintptr groupRowId = 0;

} // namespace

bool QBTwoLevelItemModel::isGroupRow(const QModelIndex& index)
{
    return index.isValid() && index.internalId() == groupRowId;
}

int QBTwoLevelItemModel::groupOfRow(const QModelIndex& index)
{
    return index.isValid() && index.internalId() != groupRowId ? int(index.internalId()) - 1 : -1;
}

QModelIndex QBTwoLevelItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, groupRowId);
    // A row under group 2 gets id 3, from which groupOfRow() returns 2. A child row as parent
    // gives no index, so nesting stops there.
    return isGroupRow(parent) ? createIndex(row, column, quintptr(parent.row() + 1)) : QModelIndex();
}

QModelIndex QBTwoLevelItemModel::parent(const QModelIndex& child) const
{
    const int group = groupOfRow(child);
    return group < 0 ? QModelIndex() : createIndex(group, 0, groupRowId);
}

int QBTwoLevelItemModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return groupCount();
    return isGroupRow(parent) ? childCount(parent.row()) : 0;
}

int QBTwoLevelItemModel::columnCount(const QModelIndex&) const
{
    return 1;
}
