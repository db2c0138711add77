#pragma once

#include <QAbstractItemModel>

// An item model of titled groups, each holding a flat list of rows, in one column.
// A group row's internal id is 0; a child row's is its group's number plus one.
class QBTwoLevelItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

    static bool isGroupRow(const QModelIndex& index);
    // The group of a child row; -1 for a group row or none.
    static int groupOfRow(const QModelIndex& index);

protected:
    virtual int groupCount() const = 0;
    virtual int childCount(int group) const = 0;
};
