/*
 * Builds the list's view, a filters bar and a table header over an outline, around a single data
 * source that is created with the controller. loadView connects the parts to that data source, and
 * updateBadges later refreshes the cells in place without reloading rows.
 */
#include "transaction-list/ZVExistingTransactionsController.h"

#include "transaction-list/ZVExistingTransactionsDataSource.h"
#include "transaction-list/ZVImportReviewCell.h"
#include "window/QBFiltersBar.h"
#include "window/QBOutlineView.h"
#include "window/QBTableHeaderView.h"

#include <QVBoxLayout>

ZVExistingTransactionsController::ZVExistingTransactionsController(QObject* parent)
    : QBGroupsController(std::make_unique<ZVExistingTransactionsDataSource>(), parent)
{
}

ZVExistingTransactionsController::~ZVExistingTransactionsController() = default;

ZVExistingTransactionsDataSource* ZVExistingTransactionsController::existingDataSource() const
{
    // The unchecked cast holds because the constructor passes exactly this type to the base class;
    // another master data source would break it.
    return static_cast<ZVExistingTransactionsDataSource*>(masterDataSource());
}

void ZVExistingTransactionsController::loadView()
{
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("existingTransactionsView"));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ZVExistingTransactionsDataSource* list = existingDataSource();
    auto* bar = new QBFiltersBar(container);
    bar->setObjectName(QStringLiteral("filtersBar"));
    layout->addWidget(bar);
    auto* header = new QBTableHeaderView(container);
    layout->addWidget(header);
    auto* outline = new QBOutlineView(container);
    outline->setObjectName(QStringLiteral("existingTransactionsOutline"));
    layout->addWidget(outline, 1);
    // Registers the normal and the small cell in one loop. The factories keep a bare pointer to
    // the data source, so it must live as long as the outline may ask for cells.
    for (const bool small : {false, true})
        outline->registerCellView(small ? ZVExistingTransactionsDataSource::SmallTransactionCellIdentifier
                                        : ZVExistingTransactionsDataSource::TransactionCellIdentifier,
                                  [list, small] { return std::make_unique<ZVImportReviewCell>(list, small, false); });
    setTreeView(outline);
    setView(container);
    list->setTableHeaderView(header);
    loadSections();
    list->updateTableHeader();
    header->setTableView(outline);
    // Installing the bar also fills it from the current window, so a selection made before the
    // view was loaded shows up here.
    list->installFiltersBar(bar);
}

void ZVExistingTransactionsController::updateBadges()
{
    if (!isViewLoaded())
        return;
    // findChildren searches the whole tree below the view, so cells nested in the outline are
    // found too.
    for (ZVImportReviewCell* cell : view()->findChildren<ZVImportReviewCell*>())
        cell->updateBadge();
}
