/*
 * Puts an outline list and a scrollable editor form into one splitter and gives both the same
 * database manager. The base class takes over the list's data source, while the editor stays owned
 * here. When the view loads, the widgets come first, then the columns and sections, and the data
 * source learns of its controller last.
 */
#include "ZVInvoicingListController.h"

#include "ZVInvoicingEditor.h"

#include "platform/QBLocalizedString.h"
#include "window/QBOutlineView.h"
#include "window/QBTableColumn.h"
#include "window/QBTreeNodesDataSource.h"

#include <QScrollArea>
#include <QSplitter>

ZVInvoicingListController::ZVInvoicingListController(std::unique_ptr<QBTreeNodesDataSource> list,
                                                     std::unique_ptr<ZVInvoicingEditor> editor, QList<Column> columns,
                                                     QObject* parent)
    : QBSingleDataSourceSectionsController(parent), editor_(std::move(editor)), columns_(std::move(columns))
{
    setDataSource(std::move(list));
}

// The editor's view belongs to this controller's view, which goes with the base.
ZVInvoicingListController::~ZVInvoicingListController() = default;

void ZVInvoicingListController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBSingleDataSourceSectionsController::setDatabaseManager(manager);
    editor_->setDatabaseManager(manager);
    // Skipped when the data source already holds this manager, so it is not set a second time.
    if (dataSource() && dataSource()->databaseManager() != manager)
        dataSource()->setDatabaseManager(manager);
}

void ZVInvoicingListController::loadView()
{
    auto* splitter = new QSplitter(orientation_);
    splitter->setObjectName(dataSource()->name() + QStringLiteral("Screen"));
    auto* outline = new QBOutlineView(splitter);
    outline->setObjectName(dataSource()->name() + QStringLiteral("List"));
    auto* area = new QScrollArea(splitter);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(editor_->view());
    splitter->addWidget(outline);
    splitter->addWidget(area);
    // Extra space is shared two to one in favour of the list.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    setTreeView(outline);
    setView(splitter);
    QBTableColumnList columns;
    for (const Column& column : std::as_const(columns_)) {
        // Titles are looked up here, when the view loads; until then the columns hold only their
        // keys.
        auto made = std::make_shared<QBTableColumn>(column.identifier, QBLocalizedString(column.titleKey));
        made->setEditable(column.editable);
        columns << made;
    }
    setTableColumns(columns);
    loadSections();
    // Comes after the tree view, columns and sections are set, so a data source that reaches back
    // through its controller finds them in place.
    dataSource()->setController(this);
}
