#include "window/QBTableRowView.h"

#include "window/QBTreeNode.h"

#include <QPainter>

void QBTableRowView::setNode(QBTreeNode* node)
{
    if (node_ == node)
        return;
    node_ = node;
    if (node_)
        node_->setSelected(selected_);
}

void QBTableRowView::setSelected(bool selected)
{
    selected_ = selected;
    if (node_ && node_->isSelected() != selected)
        node_->setSelected(selected);
}

bool QBTableRowView::drawBackgroundInRect(QPainter& painter, const QRect& rect) const
{
    if (!customBackgroundColor_.isValid())
        return false;
    painter.fillRect(rect, customBackgroundColor_);
    return true;
}
