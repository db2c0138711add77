#pragma once

#include "window/QBColumn.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QBColumnsSetDelegate;

// Where one column lies along a row: the same rule places the tagged
// subviews of cell views (updateView) and painted cells.
struct QBColumnGeometry {
    qint64 tag = 0;
    bool visible = false;
    double x = 0;     // meaningful for visible columns
    double width = 0;
};

// A named, ordered list of columns occupying one header line, with the
// geometry applied to every row of the list: fitting into a width by resize
// priority, separator drags between neighbours, placing tagged subviews,
// hit-testing, and the user's widths, hidden flags and order as a state.
class QBColumnsSet {
public:
    using ColumnPtr = std::shared_ptr<QBColumn>;

    // The set shares the given column objects and makes itself their set.
    QBColumnsSet(const QString& name, const QList<ColumnPtr>& columns, double leftOffset, double rightOffset,
                 double intercolumnSpacing, bool allowsCustomization, QBColumnsSetDelegate* delegate);
    virtual ~QBColumnsSet();
    QBColumnsSet(const QBColumnsSet&) = delete;
    QBColumnsSet& operator=(const QBColumnsSet&) = delete;

    // The same name, offsets, spacing, customization and delegate, with
    // duplicates of the columns and no parent view.
    virtual std::unique_ptr<QBColumnsSet> copy() const;

    bool allowsCustomization() const { return allowsCustomization_; }
    void setAllowsCustomization(bool allows) { allowsCustomization_ = allows; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    const QList<ColumnPtr>& columns() const { return columns_; }
    // The old columns leave the set; none of the column edits fits or redraws.
    void setColumns(const QList<ColumnPtr>& columns);
    void insertColumn(const ColumnPtr& column, qsizetype index);
    void addColumn(const ColumnPtr& column) { insertColumn(column, columns_.size()); }
    void removeColumn(QBColumn* column);
    void replaceColumnAtIndex(qsizetype index, const ColumnPtr& column);
    double leftOffset() const { return leftOffset_; }
    void setLeftOffset(double offset) { leftOffset_ = offset; }
    double rightOffset() const { return rightOffset_; }
    void setRightOffset(double offset) { rightOffset_ = offset; }
    double intercolumnSpacing() const { return intercolumnSpacing_; }
    void setIntercolumnSpacing(double spacing) { intercolumnSpacing_ = spacing; }
    QWidget* parentView() const { return parentView_; }
    void setParentView(QWidget* view) { parentView_ = view; }
    QBColumnsSetDelegate* delegate() const { return delegate_; }
    void setDelegate(QBColumnsSetDelegate* delegate) { delegate_ = delegate; }

    QBColumn* columnNamed(const QString& name) const;
    QBColumn* columnWithTag(qint64 tag) const;
    // The visible column under x (its edges included), or nullptr in a gap,
    // a margin or beyond the last column.
    QBColumn* columnAtOffset(double x) const;

    // Offsets, visible widths and the spacing between visible columns.
    double width() const;
    // Distributes the difference by priority within the limits; false only
    // when the columns were too wide and cannot shrink enough.
    bool sizeToFitWidth(double width);
    // Fits to the parent view's width (0 without one).
    bool sizeToFit();

    // Room for dragging the separator after the column (0 for a column the set lacks).
    double maxOffsetForShrinkingFromColumn(const QBColumn* column) const;
    double maxOffsetForExpandingFromColumn(const QBColumn* column) const;
    // The separator after the column moves left (shrink) or right (expand) by
    // the offset rounded half away from zero and cut to the room; the total
    // width stays the same.
    void shrinkFromColumn(QBColumn* column, double offset);
    void expandFromColumn(QBColumn* column, double offset);

    // Each column's place in a view whose bounds start at originX, visible or
    // not, in the set's order.
    QList<QBColumnGeometry> layout(double originX, double leftOffset) const;
    // Places the descendants of view (or view itself) whose integer property
    // "qbTag" equals a column's tag: hidden unless visible, x and width from
    // layout(), y and height kept.
    void updateView(QWidget* view, double leftOffset) const;

    // {"Columns": names in order, <name>: {"width", "hidden"}}.
    QVariantMap saveState() const;
    // Unknown names, entries that are not maps and values of the wrong type
    // are ignored; widths are clamped.
    void restoreState(const QVariantMap& state);
    // Takes this order; columns it does not name stay just before the column
    // that follows them in the current order. Refits and redraws.
    void updateColumnsOrder(const QList<QBColumn*>& order);

private:
    friend class QBColumn;

    QList<QBColumn*> visibleColumns() const;
    bool holds(const QBColumn* column) const;
    void adopt(const ColumnPtr& column) { column->setColumnsSet(this); }
    void release(const ColumnPtr& column);
    void notifyDidResize();
    void redraw() const;
    static double roundHalfAwayFromZero(double value);

    bool allowsCustomization_;
    QString name_;
    QList<ColumnPtr> columns_;
    double leftOffset_;
    double rightOffset_;
    double intercolumnSpacing_;
    QPointer<QWidget> parentView_;
    QBColumnsSetDelegate* delegate_;
};
