/*
 * Asks the view for a cell at the start of each override and either hands the work to that cell or
 * falls back to QStyledItemDelegate. Because painting, size and editing all ask cellViewForIndex
 * the same question, a row must get the same answer each time, or its editor and its drawing would
 * come from different sides. A cell serves many rows, so the row's object is read from the index
 * and passed along on each call.
 */
#include "window/QBOutlineViewItemDelegate.h"

#include "platform/QBKeyValueCoding.h"
#include "window/QBOutlineModel.h"
#include "window/QBOutlineView.h"
#include "window/QBOutlineViewDelegate.h"
#include "window/QBTableCellView.h"

#include <QPainter>

namespace {

QBRuntimeObject* objectOf(const QModelIndex& index)
{
    return qbUnwrap(index.data(QBRepresentedObjectRole));
}

} // namespace

QBOutlineViewItemDelegate::QBOutlineViewItemDelegate(QBOutlineView* view) : QStyledItemDelegate(view), view_(view) {}

void QBOutlineViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QBTableCellView* cell = view_->cellViewForIndex(index);
    if (!cell) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    // The standard paint is skipped for cells, so the highlight is filled here, before the cell
    // draws over it. Focus picks the active or the inactive shade.
    if (selected)
        painter->fillRect(option.rect, option.palette.color(view_->hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                            QPalette::Highlight));
    cell->drawInRect(painter, option.rect, objectOf(index), selected, view_->hasFocus());
}

QSize QBOutlineViewItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QBTableCellView* cell = view_->cellViewForIndex(index);
    if (!cell)
        return QStyledItemDelegate::sizeHint(option, index);
    // Rounded up so that a fractional height is not cut off: 20.25 gives a row of 21.
    return QSize(cell->width(), int(std::ceil(cell->rowHeight())));
}

QWidget* QBOutlineViewItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
    if (QBTableCellView* cell = view_->cellViewForIndex(index))
        return cell->createEditor(parent, objectOf(index));
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void QBOutlineViewItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // A cell's editor is bound to the object already.
    if (!view_->cellViewForIndex(index))
        QStyledItemDelegate::setEditorData(editor, index);
}

void QBOutlineViewItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The standard version would write the editor's value into the model; with a cell nothing goes
    // through the model here.
    if (!view_->cellViewForIndex(index))
        QStyledItemDelegate::setModelData(editor, model, index);
}
