/*
 * Prepares table columns and column sets for printing: splits them into groups that fit the page
 * width, or sizes them all to one page, and draws their header titles. Resizing is done on
 * duplicates, so the widths of the columns passed in stay as they are. The print view supplies the
 * page width and proposes the groups, asking a callback here whether a group fits. Sizing and
 * drawing share one spacing value.
 */
#include "window/QBTablePrintViewColumns.h"

#include "controls/QBTablePrintView.h"
#include "window/QBGraphicsDrawing.h"

namespace {

// Used both when sizing and as the drawing margin; the two must agree for titles to be drawn with
// the gaps the sizing counted.
constexpr double printSpacing = 10;

QBTextAlignment alignmentOf(qint64 alignment)
{
    if (alignment & Qt::AlignRight)
        return QBTextAlignment::Right;
    if (alignment & Qt::AlignHCenter)
        return QBTextAlignment::Center;
    return QBTextAlignment::Left;
}

// The result shares the original columns, so it must be duplicated before its widths change.
// Indexes must be valid for the list; they may repeat from one group to the next, as a repeated
// first column does.
QBTableColumnList pick(const QBTableColumnList& columns, const QList<qsizetype>& indexes)
{
    QBTableColumnList picked;
    for (qsizetype index : indexes)
        picked.append(columns.at(index));
    return picked;
}

// The copies are returned even when they do not fit, shrunk as far as their minimums allow;
// callers that care pass the flag.
QBTableColumnList sizedCopies(const QBTableColumnList& columns, double width, bool* fits = nullptr)
{
    QBTableColumnList copies = duplicatedTableColumns(columns);
    const bool fit = sizeTableColumnsToFitWidth(copies, width, printSpacing);
    if (fits)
        *fits = fit;
    return copies;
}

std::unique_ptr<QBColumnsSet> sizedSet(const QBColumnsSet& set, const QList<QBColumnsSet::ColumnPtr>& columns,
                                       double width, bool* fits = nullptr)
{
    QList<QBColumnsSet::ColumnPtr> copies;
    for (const auto& column : columns)
        copies.append(column->duplicate());
    // The new set takes the name and offsets of the original but uses the print spacing in place
    // of its own.
    auto sized = std::make_unique<QBColumnsSet>(set.name(), copies, set.leftOffset(), set.rightOffset(), printSpacing,
                                                false, nullptr);
    const bool fit = sized->sizeToFitWidth(width);
    if (fits)
        *fits = fit;
    return sized;
}

} // namespace

namespace QB {

QList<QBTableColumnList> splitTableColumns(const QBTablePrintView* view, const QBTableColumnList& columns,
                                           bool repeatingFirstTableColumn)
{
    const double width = view->pageWidth();
    // A single column cannot be split and a page without width cannot be filled, so the list comes
    // back as it is, holding the original columns rather than copies.
    if (columns.size() < 2 || width <= 0)
        return {columns};
    const auto fits = [&](const QList<qsizetype>& indexes) {
        bool fit = false;
        // A trial run: the sized copies are thrown away and only the answer is kept, so testing
        // one group cannot affect the widths of another.
        sizedCopies(pick(columns, indexes), width, &fit);
        return fit;
    };
    QList<QBTableColumnList> sets;
    // Each accepted group is sized again from the original widths, so a column repeated in several
    // groups is a separate copy with its own width in each.
    for (const QList<qsizetype>& indexes : view->splitColumns(columns.size(), repeatingFirstTableColumn, fits))
        sets.append(sizedCopies(pick(columns, indexes), width));
    return sets;
}

std::vector<std::unique_ptr<QBColumnsSet>> splitColumnsSet(const QBTablePrintView* view, const QBColumnsSet& set,
                                                           bool repeatingFirstColumn)
{
    const double width = view->pageWidth();
    const QList<QBColumnsSet::ColumnPtr>& columns = set.columns();
    std::vector<std::unique_ptr<QBColumnsSet>> sets;
    if (columns.size() < 2 || width <= 0) {
        // Unlike the table-column variant, this returns a copy, because the caller receives
        // ownership of every set in the result.
        sets.push_back(set.copy());
        return sets;
    }
    const auto pickColumns = [&](const QList<qsizetype>& indexes) {
        QList<QBColumnsSet::ColumnPtr> picked;
        for (qsizetype index : indexes)
            picked.append(columns.at(index));
        return picked;
    };
    const auto fits = [&](const QList<qsizetype>& indexes) {
        bool fit = false;
        sizedSet(set, pickColumns(indexes), width, &fit);
        return fit;
    };
    for (const QList<qsizetype>& indexes : view->splitColumns(columns.size(), repeatingFirstColumn, fits))
        sets.push_back(sizedSet(set, pickColumns(indexes), width));
    return sets;
}

// Puts all columns on one page. Whether they fit is not reported, so at their minimum widths they
// can still be wider than the page.
QBTableColumnList resizedTableColumns(const QBTablePrintView* view, const QBTableColumnList& columns)
{
    return sizedCopies(columns, view->pageWidth());
}

std::unique_ptr<QBColumnsSet> resizedColumnsSet(const QBTablePrintView* view, const QBColumnsSet& set)
{
    return sizedSet(set, set.columns(), view->pageWidth());
}

void drawHeaderForTableColumns(const QBTablePrintView* view, QPainter* painter, const QBTableColumnList& columns,
                               const QRectF& rect, const QFont& font, const QColor& color)
{
    Q_UNUSED(view);
    QRectF rest = rect;
    // Each call returns the rectangle left for the next column, so the columns must be drawn in
    // order, and hidden ones use up no room.
    for (const auto& column : columns)
        if (!column->isHidden())
            rest = QBGraphicsDrawImageAndText(painter, QImage(), column->title(), font, color,
                                              alignmentOf(column->alignment()), QSizeF(), column->width(), rest);
}

void drawHeaderForColumnsSet(const QBTablePrintView* view, QPainter* painter, const QBColumnsSet& set,
                             const QRectF& rect, const QFont& font, const QColor& color)
{
    Q_UNUSED(view);
    // The set's offsets are taken off both sides first, so that the titles start where its columns
    // do.
    QRectF rest = rect.adjusted(set.leftOffset(), 0, -set.rightOffset(), 0);
    for (const auto& column : set.columns())
        if (column->isVisible())
            rest = QBGraphicsDrawText(painter, column->menuTitle(), font, color, alignmentOf(column->alignment()),
                                      column->width(), rest);
}

// To be called before the headers are drawn, so that the margin matches the spacing the columns
// were sized with.
void beginTablePrintViewDrawing(const QBTablePrintView* view)
{
    Q_UNUSED(view);
    QBGraphicsSetMargin(printSpacing);
}

} // namespace QB
