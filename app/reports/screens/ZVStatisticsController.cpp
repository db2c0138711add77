/*
 * Shows the rows of a data source in a tree view and carries out what the user does with them:
 * copying, dragging, double-clicking, previewing with Space, and printing. The data source is the
 * model of the tree and owns the text of the cells, so screen, clipboard and paper read the same
 * strings. New statistics go only to the data source, whose model reset makes the tree rebuild and
 * expand itself. Printing walks the model instead of the tree, and so depends on neither expansion
 * nor scroll position.
 */
#include "ZVStatisticsController.h"

#include "ZVStatisticsDataSource.h"

#include "controls/QBPopover.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsItem.h"

#include <QAction>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTreeView>

ZVStatisticsController::ZVStatisticsController(std::unique_ptr<ZVStatisticsDataSource> dataSource, QObject* parent)
    : QBViewController(parent)
    , dataSource_(std::move(dataSource))
{
}

ZVStatisticsController::~ZVStatisticsController()
{
    // The block is taken off before closing, so that closing cannot run it on a controller that is
    // already half destroyed.
    if (previewPopover_) {
        previewPopover_->setBlock(nullptr);
        previewPopover_->close();
    }
}

void ZVStatisticsController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBViewController::setDatabaseManager(manager);
    dataSource_->setDatabaseManager(manager);
}

QTreeView* ZVStatisticsController::treeView()
{
    return static_cast<QTreeView*>(view());
}

void ZVStatisticsController::loadView()
{
    auto* tree = new QTreeView;
    tree->setObjectName(QStringLiteral("statisticsTable"));
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setUniformRowHeights(true);
    tree->setModel(dataSource_.get());
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(false);
    // Connected after setModel so that it runs after the tree's own reset handler, as Qt calls
    // slots in the order of their connection. The other way round, the reset would drop the
    // expansion again.
    connect(dataSource_.get(), &QAbstractItemModel::modelReset, tree, &QTreeView::expandAll);
    connect(tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { rowWasDoubleClicked(index); });
    // Rows drag out as a CSV file; Edit ▸ Copy puts them, tab-separated, on the clipboard.
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    auto* copy = new QAction(tree);
    copy->setObjectName(QStringLiteral("copy:"));
    copy->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to the tree having the focus, so that Copy in another field of the
    // window is left to that field.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ZVStatisticsController::copySelection);
    tree->addAction(copy);
    tree->installEventFilter(this);
    dataSource_->setTableView(tree);
    setView(tree);
}

bool ZVStatisticsController::eventFilter(QObject* watched, QEvent* event)
{
    // The tree would otherwise take Space to select the current row.
    if (event->type() == QEvent::KeyPress && watched == view()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so it makes no difference. With Shift, Control or another
        // modifier, Space goes on to the tree and keeps its usual meaning there.
        if (key->key() == Qt::Key_Space && !(key->modifiers() & ~Qt::KeypadModifier)) {
            togglePreviewPopover();
            return true;
        }
    }
    return QBViewController::eventFilter(watched, event);
}

void ZVStatisticsController::togglePreviewPopover()
{
    if (previewPopover_) {
        // The member is cleared before the popover closes, so the state already reads as hidden if
        // closing runs the block. The local pointer keeps the popover within reach for the call.
        QBPopover* popover = previewPopover_;
        previewPopover_ = nullptr;
        popover->close();
        return;
    }
    QTreeView* tree = treeView();
    QList<const ZVStatisticsItem*> items;
    QRect anchor;
    // selectedRows gives one index for each row that is selected in all its columns, so an item is
    // not listed once per cell.
    for (const QModelIndex& index : tree->selectionModel()->selectedRows()) {
        if (const ZVStatisticsItem* item = dataSource_->itemAtIndex(index)) {
            items << item;
            QRect row = tree->visualRect(index);
            // visualRect covers the first cell only, indented by its level. It is widened to the
            // whole viewport, and the union of these strips becomes the area the popover points
            // at.
            row.setLeft(0);
            row.setRight(tree->viewport()->width() - 1);
            anchor = anchor.united(row);
        }
    }
    std::unique_ptr<QBViewController> preview = dataSource_->previewViewControllerForObjects(items);
    if (!preview)
        return;
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(preview));
    previewPopover_ = popover;
    // The popover can outlive this controller, so its block holds a guarded pointer and does
    // nothing once the controller is gone.
    const QPointer<ZVStatisticsController> self(this);
    popover->showRelativeToRect(anchor, tree->viewport(), QBPopover::MinYEdge, [self](QBPopover*) {
        if (self)
            self->previewPopover_ = nullptr;
    });
}

void ZVStatisticsController::setStatistics(std::shared_ptr<ZVStatistics> statistics)
{
    dataSource_->setStatistics(std::move(statistics));
}

namespace {

// Measures in points, 72 to the inch. A page 792 points high has room for 54 rows below its
// header: 24 + 54 * 14 = 780, and one more row would end at 794.
constexpr double RowHeight = 14;
constexpr double HeaderHeight = 24;
constexpr double Indentation = 12;

} // namespace

// Adds each row before its children, so the list is in reading order. The level starts at 0 for
// the top rows and only serves the layout: bold type and indentation.
void ZVStatisticsController::collectRows(const QModelIndex& parent, int level, QList<PrintedRow>& rows) const
{
    for (int row = 0; row < dataSource_->rowCount(parent); ++row) {
        const QModelIndex index = dataSource_->index(row, 0, parent);
        rows.append({dataSource_->itemAtIndex(index), level});
        collectRows(index, level + 1, rows);
    }
}

void ZVStatisticsController::drawRow(QPainter& painter, const PrintedRow& row, const QRectF& line) const
{
    QFont font;
    font.setPointSizeF(9);
    font.setBold(row.level == 0 && dataSource_->shouldHighlightTopItems());
    painter.setFont(font);
    const QStringList& columns = dataSource_->columns();
    // The title takes a third of the line, the amounts share the rest.
    const double titleWidth = line.width() / 3;
    const double amountWidth = columns.size() > 1 ? (line.width() - titleWidth) / double(columns.size() - 1) : 0;
    double x = line.left();
    for (const QString& column : columns) {
        const bool title = column == ZVStatisticsDataSource::TitleColumn;
        const double width = title ? titleWidth : amountWidth;
        QRectF cell(x, line.top(), width, line.height());
        // Only the left edge of the cell moves, by 24 at level 2. The position x still advances by
        // the full width, so the amounts stay aligned across levels.
        if (title)
            cell.setLeft(cell.left() + Indentation * row.level);
        painter.setPen(ZVStatisticsDataSource::isRatioColumn(column) ? Qt::darkGray : Qt::black);
        painter.drawText(cell, int(title ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                         dataSource_->textOfItem(row.item, column));
        x += width;
    }
}

bool ZVStatisticsController::print(QPagedPaintDevice* device) const
{
    // The rows are collected before the painter begins, so an empty table returns without having
    // started a document on the device.
    QList<PrintedRow> rows;
    collectRows({}, 0, rows);
    if (!device || rows.isEmpty())
        return false;
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const QRectF page(0, 0, device->width(), device->height());
    // From here on the layout is in points at any resolution. At 144 dpi the scale is 2, and a
    // device 1190 pixels wide gives an area 595 wide.
    const double scale = device->logicalDpiY() / 72.0;
    painter.scale(scale, scale);
    const QRectF area(0, 0, page.width() / scale, page.height() / scale);
    const QString header = dataSource_->fileNameForExporting();
    double y = area.bottom();
    for (const PrintedRow& row : std::as_const(rows)) {
        if (y + RowHeight > area.bottom()) {
            if (y != area.bottom())
                device->newPage();
            QFont font;
            font.setPointSizeF(11);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(area.left(), area.top(), area.width(), HeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, header);
            y = area.top() + HeaderHeight;
        }
        drawRow(painter, row, QRectF(area.left(), y, area.width(), RowHeight));
        y += RowHeight;
    }
    return painter.end();
}

void ZVStatisticsController::rowWasDoubleClicked(const QModelIndex& index) const
{
    const ZVStatisticsItem* item = dataSource_->itemAtIndex(index);
    if (item && showTransactions_)
        showTransactions_(item->transactions());
}

void ZVStatisticsController::copySelection()
{
    // The list stays empty without a view or a selection, and CSVData takes an empty list to mean
    // all rows.
    QList<const ZVStatisticsItem*> items;
    if (treeView())
        for (const QModelIndex& index : treeView()->selectionModel()->selectedRows())
            if (const ZVStatisticsItem* item = dataSource_->itemAtIndex(index))
                items << item;
    QGuiApplication::clipboard()->setText(dataSource_->CSVData(items, QStringLiteral("\t")));
}
