#pragma once

#include "window/QBColumnsSet.h"
#include "window/QBTableColumn.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>

#include <memory>
#include <vector>

class QBTablePrintView;
class QPainter;

// The column forms of the table print view: splitting columns into sets that fit the
// page width, copies sized to it, and column headers. Copies are sized with 10 points
// between columns, the spacing the print view draws with.
namespace QB {
// Sets of column copies, each fitting the page width (greedy, in order); fewer than two
// columns or no page width: the given columns themselves, as one set.
QList<QBTableColumnList> splitTableColumns(const QBTablePrintView* view, const QBTableColumnList& columns,
                                           bool repeatingFirstTableColumn);
// The twin over a column set's columns: new sets with the set's name and offsets, no
// customisation and no delegate. Fewer than two columns or no page width: a copy of the set.
std::vector<std::unique_ptr<QBColumnsSet>> splitColumnsSet(const QBTablePrintView* view, const QBColumnsSet& set,
                                                           bool repeatingFirstColumn);
// Copies sized to the page width, without a fit test.
QBTableColumnList resizedTableColumns(const QBTablePrintView* view, const QBTableColumnList& columns);
std::unique_ptr<QBColumnsSet> resizedColumnsSet(const QBTablePrintView* view, const QBColumnsSet& set);

// Each shown column's title (and image) at most its width, with its alignment.
void drawHeaderForTableColumns(const QBTablePrintView* view, QPainter* painter, const QBTableColumnList& columns,
                               const QRectF& rect, const QFont& font, const QColor& color);
// Inside the set's offsets, each visible column's menu title.
void drawHeaderForColumnsSet(const QBTablePrintView* view, QPainter* painter, const QBColumnsSet& set,
                             const QRectF& rect, const QFont& font, const QColor& color);
// Called first by every drawing block of a table print view: fields 10 points apart.
void beginTablePrintViewDrawing(const QBTablePrintView* view);
} // namespace QB
