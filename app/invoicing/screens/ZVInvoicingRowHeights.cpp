/*
 * Computes row heights from the wrapped text of chosen columns and has the outline measure its
 * rows again when one of these columns is resized. The header's signal leads to noteChanged, which
 * merges a run of resizes into one buffered call. The controller is looked up through the list
 * each time, so without it the height is simply the base. The shared alive_ flag tells delayed
 * callbacks that this object is gone.
 */
#include "ZVInvoicingRowHeights.h"

#include "foundation/QBBufferedCaller.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"
#include "window/QBStandardTableCellView.h"
#include "window/QBTableColumn.h"
#include "window/QBTreeNodesDataSource.h"

#include <QHeaderView>

#include <algorithm>

namespace {

// Limits the size given to the text measurement, not the row itself, since the inset is added
// afterwards.
constexpr double MaxTextHeight = 1000;

} // namespace

ZVInvoicingRowHeights::ZVInvoicingRowHeights(QBTreeNodesDataSource* list, QStringList columns, double inset)
    : list_(list), columns_(std::move(columns)), inset_(inset)
{
}

ZVInvoicingRowHeights::~ZVInvoicingRowHeights()
{
    *alive_ = false;
    // The connection's context is the outline, which can outlive this object, so it has to be cut
    // here.
    QObject::disconnect(resized_);
}

QBSectionsController* ZVInvoicingRowHeights::sections() const
{
    return list_ ? dynamic_cast<QBSectionsController*>(list_->controller()) : nullptr;
}

void ZVInvoicingRowHeights::attach(QBSectionsController* controller)
{
    // Dropping the former connection first allows repeated calls, and a null controller simply
    // detaches.
    QObject::disconnect(resized_);
    QBOutlineView* outline = controller ? controller->treeView() : nullptr;
    if (!outline || !outline->header())
        return;
    std::weak_ptr<bool> alive = alive_;
    resized_ = QObject::connect(outline->header(), &QHeaderView::sectionResized, outline,
                                [this, alive](int logicalIndex, int, int) {
                                    // The flag is tested before sections() reads a member, as the
                                    // captured this may no longer exist.
                                    QBSectionsController* current =
                                        alive.expired() || !*alive.lock() ? nullptr : sections();
                                    if (!current)
                                        return;
                                    const QBTableColumnList& columns = current->tableColumns();
                                    // Logical indexes do not change when the user moves columns,
                                    // so they can index the controller's column list directly.
                                    if (logicalIndex >= 0 && logicalIndex < columns.size() &&
                                        columns_.contains(columns.at(logicalIndex)->identifier()))
                                        noteChanged();
                                });
}

double ZVInvoicingRowHeights::columnWidth(const QString& identifier) const
{
    // A result of -1 means no usable width: no controller, an unknown identifier or a hidden
    // column. The height calculation then skips that column.
    QBSectionsController* controller = sections();
    if (!controller)
        return -1;
    const QBTableColumnList& columns = controller->tableColumns();
    for (qsizetype index = 0; index < columns.size(); ++index) {
        const QBTableColumn* column = columns.at(index).get();
        if (column->identifier() != identifier)
            continue;
        const QBOutlineView* outline = controller->treeView();
        const QHeaderView* header = outline ? outline->header() : nullptr;
        if (column->isHidden() || (header && index < header->count() && header->isSectionHidden(int(index))))
            return -1;
        // The header holds the width the user dragged to.
        return header && index < header->count() ? header->sectionSize(int(index)) : column->width();
    }
    return -1;
}

double ZVInvoicingRowHeights::textHeight(const QString& text, double columnWidth, double inset)
{
    if (text.isEmpty() || columnWidth < 0)
        return 0;
    QFont font;
    font.setPointSizeF(QBStandardTableCellView::fontSize());
    // The inset narrows the text and is added to its height: at a column width of 200 and an inset
    // of 4, text wraps at 196, and 30 of text gives 34. The minimum of 1 covers columns narrower
    // than the inset.
    const double width = std::max(1.0, columnWidth - inset);
    return QB::multiLinesSizeWithFont(text, font, QSizeF(width, MaxTextHeight)).height() + inset;
}

double ZVInvoicingRowHeights::height(double base, const std::function<QString(const QString& column)>& textOfColumn) const
{
    // The base is the least height: with a base of 17 and texts of 34 and 20, the row gets 34.
    double height = base;
    for (const QString& column : columns_) {
        const double width = columnWidth(column);
        if (width >= 0)
            height = std::max(height, textHeight(textOfColumn(column), width, inset_));
    }
    return height;
}

void ZVInvoicingRowHeights::noteChanged()
{
    // While a call is waiting, further resizes add nothing, so a long drag does not queue one call
    // per signal.
    if (pending_ || !list_)
        return;
    pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    QBBufferedCaller::forTarget(list_).send(QStringLiteral("noteHeightOfRowsChanged"), [this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // Cleared before the outline is told, so a resize that follows from the new heights can
        // queue another call.
        pending_ = false;
        ++noted_;
        if (QBSectionsController* controller = sections(); controller && controller->treeView())
            controller->treeView()->noteHeightOfRowsChanged();
    });
}
