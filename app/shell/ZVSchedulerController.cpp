/*
 * Builds the scheduler screen in code: a splitter with the filters bar, header and schedule list
 * on one side and the planned occurrences on the other. The data source is created in the
 * constructor and handed to the base class, while the widgets and commands come into being in
 * loadView. The bar and command getters therefore ask for the view first. The planned list belongs
 * to a second controller owned by the data source, which feeds it from the selection.
 */
#include "ZVSchedulerController.h"

#include "ZVListCommands.h"
#include "ZVScheduledTransactionCell.h"
#include "ZVTransactionAmountCell.h"
#include "ZVSchedulerDataSource.h"

#include "window/QBBottomPanel.h"
#include "window/QBBottomPanelLabel.h"
#include "window/QBBottomPanelTitleBar.h"
#include "window/QBFiltersBar.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "platform/QBLocalizedString.h"
#include "window/QBTableColumn.h"
#include "window/QBTableHeaderView.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The planned occurrences by date, name and amount under their titled bar; the
// amount cell shows each in its account's currency and writes a typed amount
// through to linked transfers.
QWidget* plannedView(QBSingleDataSourceSectionsController* planned)
{
    // The panel is created without a parent; the splitter in loadView takes ownership when it is
    // added.
    auto* panel = new QBBottomPanel;
    panel->setObjectName(QStringLiteral("plannedTransactionsPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleBar = new QBBottomPanelTitleBar(panel);
    auto* titleLayout = new QHBoxLayout(titleBar);
    auto* title = new QBBottomPanelLabel(titleBar);
    title->setObjectName(QStringLiteral("title"));
    title->setStringValue(QBLocalizedString(QStringLiteral("PlannedTransactions")));
    titleLayout->addWidget(title, 1);
    layout->addWidget(titleBar);
    QWidget* view = planned->view();
    layout->addWidget(view, 1);
    if (QBOutlineView* outline = planned->treeView())
        outline->registerCellView(ZVSchedulerController::AmountColumn, [] { return std::make_unique<ZVTransactionAmountCell>(); });
    QBTableColumnList columns;
    // The second string completes the localization key, so "date" gets the title stored under
    // "Columns.Transactions.Date". The first is the column identifier, and "amount" has to stay
    // equal to AmountColumn for the registered cell to be used.
    for (const auto& [identifier, title] : {std::pair{"date", "Date"}, {"name", "Name"}, {"amount", "Amount"}})
        columns.append(std::make_shared<QBTableColumn>(
            QString::fromLatin1(identifier), QBLocalizedString(QStringLiteral("Columns.Transactions.") + QLatin1String(title))));
    planned->setTableColumns(columns);
    // Made in code, the panel follows later interface sizes; this one applies now.
    panel->userInterfaceSizeDidChange();
    return panel;
}

} // namespace

ZVSchedulerController::ZVSchedulerController(QObject* parent)
    : QBGroupsController(std::make_unique<ZVSchedulerDataSource>(), parent)
{
}

ZVSchedulerController::~ZVSchedulerController()
{
    // A bar placed in a window is deleted by its parent widget, so just a parentless one is
    // deleted here. The QPointer is null if the bar has already gone.
    if (barView_ && !barView_->parentWidget())
        delete barView_.data();
}

ZVSchedulerDataSource* ZVSchedulerController::masterDataSource() const
{
    // The unchecked cast holds because the constructor gives the base class a
    // ZVSchedulerDataSource.
    return static_cast<ZVSchedulerDataSource*>(QBGroupsController::masterDataSource());
}

QWidget* ZVSchedulerController::barView()
{
    // loadView fills barView_, so the view is requested before the pointer is read. filtersBar()
    // does not do this and returns null until the view is loaded.
    view();
    return barView_;
}

ZVListCommands* ZVSchedulerController::commands()
{
    view();
    return commands_.get();
}

void ZVSchedulerController::loadSections()
{
    QBGroupsController::loadSections();
    // The header is refreshed after the base class has loaded the sections, on each reload as well
    // as the first load.
    masterDataSource()->updateTableHeader();
}

void ZVSchedulerController::loadView()
{
    ZVSchedulerDataSource* list = masterDataSource();
    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* listPane = new QWidget(splitter);
    auto* layout = new QVBoxLayout(listPane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    filtersBar_ = new QBFiltersBar(listPane);
    layout->addWidget(filtersBar_);
    auto* header = new QBTableHeaderView(listPane);
    layout->addWidget(header);
    auto* outline = new QBOutlineView(listPane);
    layout->addWidget(outline, 1);
    // The full-width table style is this platform's default look.
    for (const bool small : {false, true})
        outline->registerCellView(small ? ZVSchedulerDataSource::SmallTransactionCellIdentifier
                                        : ZVSchedulerDataSource::TransactionCellIdentifier,
                                  [list, small] { return std::make_unique<ZVScheduledTransactionCell>(list, small); });
    splitter->addWidget(listPane);
    splitter->addWidget(plannedView(list->plannedTransactionsController()));
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    setTreeView(outline);
    setView(splitter);
    // The header and filters bar are handed over before loadSections, because that call ends by
    // updating the table header through the data source.
    list->setTableHeaderView(header);
    list->setFiltersBar(filtersBar_);
    loadSections();
    header->setTableView(outline);
    // Add is the one command offered, and it reaches the data source as a new schedule. The
    // commands object is kept as a member because commands() hands out a plain pointer to it.
    commands_ = std::make_unique<ZVListCommands>(this, list, QList<ZVListCommands::Command>{{ZVListCommands::Add, QStringLiteral("NewSchedule")}},
                                                 QStringLiteral("EmptyScheduler"));
    barView_ = commands_->barView();
}
