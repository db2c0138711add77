/*
 * Keeps a column's width within its limits, copies lists of columns and shrinks a list to a given
 * width. Shrinking changes the very columns it is handed, because the list holds shared pointers,
 * so a caller that must keep the current widths duplicates the list first and shrinks the copies.
 */
#include "window/QBTableColumn.h"

#include <algorithm>
#include <cmath>

QBTableColumn::QBTableColumn(const QString& identifier, const QString& title)
    : identifier_(identifier)
    , title_(title)
{
}

QBTableColumn::~QBTableColumn() = default;

// Duplication creates its copies through this method, so a subclass that does not override it is
// copied as a plain QBTableColumn.
std::shared_ptr<QBTableColumn> QBTableColumn::makeColumn(const QString& identifier) const
{
    return std::make_shared<QBTableColumn>(identifier, QString());
}

void QBTableColumn::setWidth(double width)
{
    // The lower limit is applied last and wins if the limits cross: with a minimum of 10 and a
    // maximum of 5, the width becomes 10.
    width_ = std::max(minWidth_, std::min(width, maxWidth_));
}

void QBTableColumn::setMinWidth(double width)
{
    minWidth_ = width;
    if (width_ < minWidth_)
        width_ = minWidth_;
}

void QBTableColumn::setMaxWidth(double width)
{
    maxWidth_ = width;
    if (width_ > maxWidth_)
        width_ = maxWidth_;
}

QBTableColumnList duplicatedTableColumns(const QBTableColumnList& columns)
{
    QBTableColumnList copies;
    copies.reserve(columns.size());
    for (const std::shared_ptr<QBTableColumn>& column : columns) {
        std::shared_ptr<QBTableColumn> copy = column->makeColumn(column->identifier());
        copy->setWidth(column->width());
        copy->setMinWidth(column->minWidth());
        copy->setMaxWidth(column->maxWidth());
        copy->setResizingMask(column->resizingMask());
        copy->setTitle(column->title());
        copy->setAlignment(column->alignment());
        copy->setEditable(column->isEditable());
        copy->setSortDescriptorPrototype(column->sortDescriptorPrototype());
        copy->setHidden(column->isHidden());
        copy->setHeaderToolTip(column->headerToolTip());
        copy->setRepresentedObject(column->representedObject());
        copies.append(copy);
    }
    return copies;
}

bool sizeTableColumnsToFitWidth(const QBTableColumnList& columns, double width, double intercolumnSpacing)
{
    QBTableColumnList visible;
    for (const std::shared_ptr<QBTableColumn>& column : columns)
        if (!column->isHidden())
            visible.append(column);

    double total = 0;
    qsizetype shrinkable = 0;
    double minRoom = 0;
    for (const std::shared_ptr<QBTableColumn>& column : std::as_const(visible)) {
        // Spacing counts only between visible columns, since hidden ones were dropped above.
        if (total > 0)
            total += intercolumnSpacing;
        total += column->width();
        if (column->width() > column->minWidth()) {
            const double room = column->width() - column->minWidth();
            minRoom = shrinkable == 0 ? room : std::min(minRoom, room);
            ++shrinkable;
        }
    }
    // Each pass either reaches the width or brings the column with the least room to its minimum,
    // which takes it out of the next pass. Two columns of 100 with minimums 90 and 10, spacing 10
    // and a target of 150 start at 210: the first pass cuts 10 from both, the second cuts 40 from
    // the other one, leaving 90 and 50.
    while (total > width && minRoom > 0 && shrinkable > 0) {
        const double step = std::min(std::ceil((total - width) / double(shrinkable)), minRoom);
        minRoom = 0;
        shrinkable = 0;
        for (const std::shared_ptr<QBTableColumn>& column : std::as_const(visible)) {
            if (column->width() <= column->minWidth())
                continue;
            // The step is rounded up, so the last columns may get a smaller cut or none: an excess
            // of 20 over three columns gives a step of 7 and cuts of 7, 7 and 6.
            const double cut = std::min(total - width, step);
            if (cut > 0) {
                total -= cut;
                column->setWidth(column->width() - cut);
            }
            if (column->width() > column->minWidth()) {
                ++shrinkable;
                const double room = column->width() - column->minWidth();
                // Zero stands for no room measured yet in this pass, so the first column found
                // sets the value.
                minRoom = minRoom < 0.000001 ? room : std::min(minRoom, room);
            }
        }
    }
    return total <= width;
}
