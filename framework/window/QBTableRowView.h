#pragma once

#include <QColor>
#include <QRect>

class QBTreeNode;
class QPainter;

// The drawing of one row of an outline view: it carries the row's node,
// keeps the node's selection flag equal to the row's and paints a custom
// background colour in place of the standard one. Rows are painted, so one
// row view serves every row in turn.
class QBTableRowView {
public:
    QBTreeNode* node() const { return node_; }
    // A different node takes the row's selection state.
    void setNode(QBTreeNode* node);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QColor customBackgroundColor() const { return customBackgroundColor_; }
    void setCustomBackgroundColor(const QColor& color) { customBackgroundColor_ = color; }
    // Fills the rectangle with the custom colour when there is one; true when it did.
    bool drawBackgroundInRect(QPainter& painter, const QRect& rect) const;

private:
    QBTreeNode* node_ = nullptr;
    bool selected_ = false;
    QColor customBackgroundColor_;
};
