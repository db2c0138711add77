#pragma once

#include <QStyledItemDelegate>

class QBOutlineView;

// Paints each row with the cell view its outline delegate gives for it (one
// cell per view identifier serves every row) and lets that cell make the
// editor; rows without a cell get the standard drawing.
class QBOutlineViewItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QBOutlineViewItemDelegate(QBOutlineView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QBOutlineView* view_;
};
