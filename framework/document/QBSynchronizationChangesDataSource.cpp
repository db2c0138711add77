/*
 * Serves the list as a two-level tree model: groups at the top, their changes as leaves. The level
 * and the owning group are packed into the internal id of each index, so no node objects are
 * needed to get from a row to its parent. setGroups() replaces the list inside a model reset and
 * notes where each change sits. When a change later signals a new choice, that note leads back to
 * its index, and dataChanged() goes out for this row alone. data() asks groupForIndex() first and
 * changeForIndex() second, and at most one of them answers for a given index.
 */
#include "document/QBSynchronizationChangesDataSource.h"

#include "window/QBOutlineView.h"
#include "window/QBStandardTableCellView.h"

#include <QFontMetrics>

#include <cmath>

namespace {

// Change rows carry their group's row + 1; group rows carry 0.
constexpr quintptr GroupRowsID = 0;

} // namespace

QBSynchronizationChangesDataSource::QBSynchronizationChangesDataSource(QObject* parent) : QAbstractItemModel(parent) {}

QBSynchronizationChangesDataSource::~QBSynchronizationChangesDataSource()
{
    // QObject would drop these connections too, but only after the members used by the handler are
    // gone.
    for (const QMetaObject::Connection& connection : std::as_const(connections_))
        disconnect(connection);
}

void QBSynchronizationChangesDataSource::setGroups(const QList<QBSynchronizationChangesGroupPtr>& groups)
{
    // Indexes handed out earlier encode old rows, so the swap has to stay between the begin and
    // end of the reset.
    beginResetModel();
    for (const QMetaObject::Connection& connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    positions_.clear();
    groups_ = groups;
    for (int groupRow = 0; groupRow < groups_.size(); ++groupRow) {
        const QBSynchronizationChangeList& changes = groups_[groupRow]->changes();
        for (int row = 0; row < changes.size(); ++row) {
            const QBSynchronizationChange* change = changes[row].get();
            positions_.insert(change, {groupRow, row});
            // The captured pointer serves only as a lookup key in positions_; the handler does not
            // dereference it.
            connections_ << connect(change, &QBSynchronizationChange::keepOtherChanged, this,
                                    [this, change] { keepOtherDidChange(change); });
        }
    }
    endResetModel();
}

void QBSynchronizationChangesDataSource::keepOtherDidChange(const QBSynchronizationChange* change)
{
    const QModelIndex index = indexOfChange(change);
    if (index.isValid())
        Q_EMIT dataChanged(index, index);
}

QBSynchronizationChangesGroupPtr QBSynchronizationChangesDataSource::groupForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() != GroupRowsID || index.row() >= groups_.size())
        return nullptr;
    return groups_[index.row()];
}

QBSynchronizationChangePtr QBSynchronizationChangesDataSource::changeForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == GroupRowsID)
        return nullptr;
    // Undoes the offset of one: id 3 means the group in row 2.
    const qsizetype groupRow = qsizetype(index.internalId() - 1);
    if (groupRow >= groups_.size() || index.row() >= groups_[groupRow]->changes().size())
        return nullptr;
    return groups_[groupRow]->changes()[index.row()];
}

QModelIndex QBSynchronizationChangesDataSource::indexOfChange(const QBSynchronizationChange* change) const
{
    const auto found = positions_.constFind(change);
    if (found == positions_.constEnd())
        return {};
    // A change stored as {2, 5} becomes row 5 with id 3, the same index that index(5, 0, group 2)
    // gives.
    return createIndex(found->second, 0, quintptr(found->first + 1));
}

int QBSynchronizationChangesDataSource::heightOfGroupTitle(const QString& title, int width)
{
    // Must stay the font that data() returns for Qt::FontRole, or the measured height would not
    // fit the drawn title.
    QFont font(QStringLiteral("HelveticaNeue-Light"));
    font.setPointSizeF(QBStandardTableCellView::fontSize());
    // A width of 400 wraps at 384; widths below 17 still leave one pixel to wrap in.
    const QRect bounds(0, 0, qMax(1, width - 16), 1000);
    const QRect used = QFontMetrics(font).boundingRect(bounds, Qt::TextWordWrap, title);
    return qMin(used.height(), 1000) + 6;
}

QModelIndex QBSynchronizationChangesDataSource::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < groups_.size() ? createIndex(row, 0, GroupRowsID) : QModelIndex();
    // Only group rows have children, so a change as parent yields no index.
    if (parent.internalId() != GroupRowsID || parent.row() >= groups_.size()
        || row >= groups_[parent.row()]->changes().size())
        return {};
    return createIndex(row, 0, quintptr(parent.row() + 1));
}

QModelIndex QBSynchronizationChangesDataSource::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == GroupRowsID)
        return {};
    // A change with id 3 has the group in row 2 as its parent; groups themselves hang from the
    // root.
    return createIndex(int(child.internalId() - 1), 0, GroupRowsID);
}

int QBSynchronizationChangesDataSource::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(groups_.size());
    if (parent.internalId() != GroupRowsID || parent.row() >= groups_.size())
        return 0;
    return int(groups_[parent.row()]->changes().size());
}

int QBSynchronizationChangesDataSource::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant QBSynchronizationChangesDataSource::data(const QModelIndex& index, int role) const
{
    if (const QBSynchronizationChangesGroupPtr group = groupForIndex(index)) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return group->title();
        if (role == Qt::SizeHintRole) {
            // Without a list, or once it is destroyed and the QPointer is null, titles wrap for a
            // width of 400.
            const int width = outlineView_ ? outlineView_->viewport()->width() : 400;
            return QSize(width, heightOfGroupTitle(group->title(), width));
        }
        if (role == Qt::FontRole) {
            QFont font(QStringLiteral("HelveticaNeue-Light"));
            font.setPointSizeF(QBStandardTableCellView::fontSize());
            return font;
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap);
        return {};
    }
    if (const QBSynchronizationChangePtr change = changeForIndex(index)) {
        if (role == Qt::DisplayRole)
            return change->title();
        // The variant carries a bare QObject pointer, which does not keep the change alive.
        if (role == ChangeRole)
            return QVariant::fromValue(static_cast<QObject*>(change.get()));
    }
    return {};
}

Qt::ItemFlags QBSynchronizationChangesDataSource::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Said of the leaves, so that opening every group does not also mark each change
    // open: the view keeps one persistent index per open row.
    if (index.internalId() != GroupRowsID)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
