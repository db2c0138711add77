/*
 * Builds the sidebar and decides what the main area shows for the selected row. The constructor
 * fills a table of named screens, each a bundle of optional callbacks for view, bar, searched
 * list, printing and state; createSections() later makes the rows. A new selection is turned into
 * a name, then into a screen, whose view and bar go to the main view controller. The accounts and
 * reports callbacks look their screens up when called, because those trees come with the sections.
 * Shared data, defaults and the user's connections show or hide rows and sections.
 */
#include "shell/ZVLibraryController.h"

#include "import/screens/ZVImportBrowserDelegate.h"
#include "shell/ZVImportExportCommands.h"

#include "shell/ZVDocument.h"
#include "shell/ZVAbstractAccountController.h"
#include "shell/ZVAbstractReportController.h"
#include "shell/ZVReportController.h"
#include "shell/ZVAccountsDataSource.h"
#include "shell/ZVAllAccountsView.h"
#include "shell/ZVBankStatementsController.h"
#include "shell/ZVCategoriesControllerView.h"
#include "shell/ZVCategoriesDataSource.h"
#include "shell/ZVCurrenciesDataSource.h"
#include "shell/ZVSettingsScreens.h"
#include "shell/ZVSharedDataManager.h"
#include "shell/ZVSituationsController.h"
#include "shell/ZVSynchronizationController.h"
#include "shell/ZVUnclassifiedTransactionsController.h"

#include "accounts/ZVAbstractAccount.h"
#include "bank/ZVLinxoConnection.h"
#include "bank/ZVUser.h"
#include "library/screens/ZVSidebarTrees.h"
#include "controls/QBAlert.h"
#include "reports/ZVAbstractReport.h"
#include "budgets/screens/ZVBudgetPeriodsController.h"
#include "budgets/screens/ZVBudgetsDataSource.h"
#include "reports/screens/ZVInlineReportController.h"
#include "reports/screens/ZVReportGraphController.h"
#include "reports/screens/ZVReportsDataSource.h"
#include "securities/screens/ZVSecurityInfosController.h"
#include "securities/screens/ZVSecurityInfosDataSource.h"
#include "transactions/ZVTransaction.h"
#include "controls/QBBadgeView.h"
#include "document/QBLibraryCell.h"
#include "store/QBDatabaseManager.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "document/QBLibrarySectionCell.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBAnalytics.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "library/screens/ZVTransactionsPreviews.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transaction-list/ZVTransactionsPreviewController.h"
#include "transaction-list/ZVTransactionsScreenProtocols.h"
#include "window/QBSection.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The screens below the transactions screen's library (reports, budgets, invoices) preview
// with its list of transactions, made here where both are in reach.
const int previewsRegistered = ZVTransactionsPreviews::setFactory([](QBDatabaseManager* manager,
                                                                     const QSet<ZVTransaction*>& transactions) {
    // Runs each time a screen asks for a preview. The registration itself is a side effect of
    // initialising the constant, so no start-up call is needed for it.
    auto preview = std::make_unique<ZVTransactionsPreviewController>();
    preview->setDatabaseManager(manager);
    preview->setTransactions(transactions);
    return std::unique_ptr<QBViewController>(std::move(preview));
});

// Each name is the key of a screen in the table and also the name of the row's data source.
// Routing goes from one to the other by this string, so both must keep the same spelling.
const QString UnclassifiedTransactions = QStringLiteral("UnclassifiedTransactions");
const QString Scheduler = QStringLiteral("Scheduler");
const QString Synchronization = QStringLiteral("Synchronization");
const QString ImportDataProviders = QStringLiteral("ImportDataProviders");
const QString Securities = QStringLiteral("Securities");
const QString Invoices = QStringLiteral("Invoices");
const QString Companies = QStringLiteral("Companies");
// The trees are routed by identity; their screens are registered under these names.
const QString AccountsTree = QStringLiteral("Accounts");
const QString ReportsTree = QStringLiteral("Reports");
const QString BudgetsTree = QStringLiteral("Budgets");

// Serves the plain rows through the registered cell view and the badge rows through
// giveOwnRowView(). The height is the text field's hint plus 4, but at least 22: a hint of 16
// gives 20 and is raised to 22, a hint of 24 gives 28.
std::unique_ptr<QBLibraryCell> makeItemCell()
{
    auto cell = std::make_unique<QBLibraryCell>();
    cell->setValueKeyPath(QStringLiteral("name"));
    cell->setImageKeyPath(QStringLiteral("image"));
    // The row is as high as the cell: its text with some air.
    cell->resize(200, std::max(22, cell->textField()->sizeHint().height() + 4));
    return cell;
}

// Packs a screen's state into one byte array, so that the window state carries it as a single
// value under the screen's key.
QByteArray archivedState(const QVariantMap& state)
{
    return QBKeyedArchiver::archivedData(state);
}

// The way back from archivedState(). Missing bytes, or an archive whose root is not a map, give an
// empty map, which restoreState() takes as nothing to restore. No class is named for decoding,
// since a state is expected to consist of plain values.
QVariantMap unarchivedState(const QVariant& bytes)
{
    const QByteArray data = bytes.toByteArray();
    if (data.isEmpty())
        return {};
    return QBKeyedUnarchiver::unarchivedObject(data, {}, nullptr).toMap();
}

} // namespace

ZVLibraryController::ZVLibraryController(QBUserDefaults* defaults, ZVSharedDataManager* sharedData, ZVUser* user,
                                         QObject* parent)
    : QBLibraryController(parent),
      defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults()),
      sharedData_(sharedData ? sharedData : ZVSharedDataManager::sharedManager()),
      user_(user ? user : ZVUser::currentUser())
{
    // The screens are registered before anything else, because createSections() asks the table
    // which of the optional rows to add. The count is read once by hand, as the signal connected
    // below tells of later changes and not of transactions that are already there.
    registerScreens();
    unclassifiedCount_ = int(sharedData_->unclassifiedTransactions().size());
    unclassifiedConnection_ = connect(sharedData_, &ZVSharedDataManager::unclassifiedTransactionsChanged, this,
                                      &ZVLibraryController::unclassifiedTransactionsDidChange);
    // The blocks capture this, so the tokens are kept for the destructor to remove the observers.
    defaultsTokens_ << defaults_->addObserver(ZVEnableSecurities, [this](const QVariant&) { updateSecuritiesRow(); });
    defaultsTokens_ << defaults_->addObserver(ZVEnableProFeatures, [this](const QVariant&) { updateProSection(); });
    connectionsObservation_ = user_->observe(QStringLiteral("linxoConnectionsNeedingUserAction"),
                                             [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                 updateImportDataProvidersCell();
                                             });
    // The reports tree's "graphController" is observed once that tree is part of this build.
}

ZVLibraryController::~ZVLibraryController()
{
    // The shared data, the defaults and the user can outlive this controller. Their notifications
    // are cut before the screens are deleted, so that none reaches a half-destroyed controller.
    disconnect(unclassifiedConnection_);
    for (int token : std::as_const(defaultsTokens_))
        defaults_->removeObserver(token);
    connectionsObservation_.reset();
    // Screens and the bar not taken by a window are this controller's.
    if (unclassifiedTransactionsController_ && !unclassifiedTransactionsController_->parentWidget())
        delete unclassifiedTransactionsController_.data();
    if (barView_ && !barView_->parentWidget())
        delete barView_.data();
    // The cells are held by QPointer: one that has already been deleted elsewhere reads as null,
    // and deleting null does nothing.
    for (const QPointer<QWidget>& cell : std::as_const(rowViews_))
        delete cell.data();
}

// Screens ---------------------------------------------------------------------------------------

void ZVLibraryController::registerScreens()
{
    // Made without a parent: a window that shows the screen takes it over, otherwise the
    // destructor deletes it. The callbacks read the QPointer at each call and so return null once
    // the screen is gone.
    unclassifiedTransactionsController_ = new ZVUnclassifiedTransactionsController(sharedData_, defaults_);
    screens_.insert(UnclassifiedTransactions,
                    Screen{.target = [this] { return static_cast<QObject*>(unclassifiedTransactionsController_.data()); },
                           .view = [this] { return static_cast<QWidget*>(unclassifiedTransactionsController_.data()); },
                           .stateKey = QStringLiteral("unclassifiedTransactionsControllerState")});

    // The accounts tree's screen: the transactions screen it owns.
    screens_.insert(AccountsTree,
                    Screen{.target = [this] { return static_cast<QObject*>(transactionsController()); },
                           .view = [this]() -> QWidget* {
                               // Looked up at each call. The accounts tree owns this screen and
                               // does not exist yet when the table is filled, so a pointer taken
                               // at registration would be null for good.
                               ZVTransactionsController* screen = transactionsController();
                               ZVBankStatementsController::placeInScreen(screen);
                               return screen ? screen->view() : nullptr;
                           },
                           .barView = [this] { return transactionsController() ? transactionsController()->barView() : nullptr; },
                           .searchedList = [this] {
                               return transactionsController()
                                   ? static_cast<QBTreeNodesDataSource*>(transactionsController()->masterDataSource())
                                   : nullptr;
                           },
                           .encodeState = [this] {
                               QVariantMap state;
                               if (ZVTransactionsController* screen = transactionsController())
                                   screen->encodeScreenState(state);
                               return state;
                           },
                           .restoreState = [this](const QVariantMap& state) {
                               if (ZVTransactionsController* screen = transactionsController())
                                   screen->restoreScreenState(state);
                           },
                           .print = [this](QPagedPaintDevice* device) {
                               QBTreeNodesDataSource* list = transactionsMasterDataSource();
                               return list && list->print(device);
                           },
                           .menuNeedsUpdate = [this](QMenu* menu) {
                               if (ZVTransactionsController* screen = transactionsController())
                                   if (ZVTransactionsDataSource* list = screen->masterDataSource())
                                       list->menuNeedsUpdate(menu);
                           },
                           .stateKey = QStringLiteral("transactionsControllerState")});
    // Answers false while any link of the chain is missing, as it is before the accounts tree
    // exists.
    reconciling_ = [this] {
        ZVTransactionsController* screen = transactionsController();
        return screen && screen->bankStatementsController() && screen->bankStatementsController()->isReconciling();
    };

    // The returned controllers are kept as members because the table's callbacks refer to them by
    // raw pointer.
    currenciesController_ = makeListScreen(std::make_unique<ZVCurrenciesDataSource>(),
                                           {{ZVListCommands::Add, QStringLiteral("NewCurrency")}},
                                           QStringLiteral("EmptyCurrencies"), QStringLiteral("Currencies"),
                                           QStringLiteral("currenciesControllerState"), false);
    categoriesController_ = makeListScreen(std::make_unique<ZVCategoriesDataSource>(),
                                           {{ZVListCommands::Add, QStringLiteral("NewCategory")},
                                            {ZVListCommands::AddChild, QStringLiteral("NewSubcategory")},
                                            {},
                                            {QStringLiteral("merge:"), QStringLiteral("MergeCategories")},
                                            {QStringLiteral("clearIcon:"), QStringLiteral("ClearIcon")},
                                            {QStringLiteral("sortAlphabetically:"), QStringLiteral("SortAlphabetically")}},
                                           QStringLiteral("EmptyCategories"), QStringLiteral("Categories"),
                                           QStringLiteral("categoriesControllerState"), true);

    synchronizationController_ = std::make_unique<ZVSynchronizationController>();
    screens_.insert(Synchronization,
                    Screen{.target = [this] { return static_cast<QObject*>(synchronizationController_.get()); },
                           .view = [this] { return synchronizationController_->view(); },
                           .setDatabaseManager = [this](QBDatabaseManager* manager) {
                               // The manager may come before the row's cell exists;
                               // createSections() then gives the handlers to the new cell itself.
                               // A null manager passes an empty list, so the cell does not keep
                               // handlers of the former document.
                               synchronizationController_->setDatabaseManager(manager);
                               if (synchronizationStatusCell_)
                                   synchronizationStatusCell_->setSynchronizationHandlers(
                                       manager ? manager->synchronizationHandlers()
                                               : QList<QBDocumentSynchronizationHandler*>());
                           },
                           .stateKey = QStringLiteral("synchronizationControllerState")});

    registerScreen(Scheduler, ZVSettingsScreens::schedulerScreen(this));
    registerScreen(Securities, ZVSettingsScreens::securitiesScreen(this));
    registerScreen(QStringLiteral("Rules"), ZVSettingsScreens::rulesScreen());
    registerScreen(QStringLiteral("Taxes"), ZVSettingsScreens::taxesScreen());
    registerScreen(Companies, ZVSettingsScreens::companiesScreen());
    registerScreen(QStringLiteral("Clients"), ZVSettingsScreens::clientsScreen(this));
    registerScreen(Invoices, ZVSettingsScreens::invoicesScreen(this));
    // The reports tree is null until createSections(), and its graph controller is replaced when
    // another kind of report is shown, so each callback asks for the current one. The static cast
    // holds because createSections() sets the pointer from a ZVReportsDataSource.
    const auto reportScreen = [this] {
        auto* reports = static_cast<ZVReportsDataSource*>(reportsDataSource_);
        return reports ? reports->graphController() : nullptr;
    };
    registerScreen(ReportsTree, Screen{.target = [reportScreen] { return static_cast<QObject*>(reportScreen()); },
                                       .view = [reportScreen] { return reportScreen() ? reportScreen()->view() : nullptr; },
                                       .barView = [reportScreen] { return reportScreen() ? reportScreen()->barView() : nullptr; },
                                       .searchedList = [this] { return reportsDataSource_; },
                                       .print = [reportScreen](QPagedPaintDevice* device) {
                                           return reportScreen() && reportScreen()->print(device);
                                       }});
    // The tree is made here but stays with budgetsTree_ until createSections() moves it into its
    // section. The raw pointer remains valid across that move and is what selectedName() compares
    // with.
    budgetsDataSource_ = registerFeatureTree(BudgetsSection, BudgetsTree, budgetsTree_);
}

// Asks the sidebar trees for the one of this section and registers its callbacks as a screen. If
// there is none, no screen is registered and the null result keeps createSections() from adding
// the section.
QBTreeNodesDataSource* ZVLibraryController::registerFeatureTree(const QString& section, const QString& screenName,
                                                                std::unique_ptr<QBTreeNodesDataSource>& owner)
{
    ZVSidebarTree tree = ZVSidebarTrees::make(section);
    if (!tree.dataSource)
        return nullptr;
    // The owner takes the tree before the screen is built, because the searched-list callback
    // below captures owner.get().
    owner = std::move(tree.dataSource);
    registerScreen(screenName, Screen{.target = std::move(tree.target),
                                      .view = std::move(tree.view),
                                      .searchedList = [list = owner.get()] { return list; },
                                      .setDatabaseManager = std::move(tree.setDatabaseManager),
                                      .encodeState = std::move(tree.encodeState),
                                      .restoreState = std::move(tree.restoreState),
                                      .print = std::move(tree.print),
                                      .stateKey = tree.stateKey});
    return owner.get();
}

// Wraps a data source in a sections controller with a command bar and registers both as a screen.
// The callbacks share ownership of the bar but hold the controller by raw pointer, so the caller
// must keep the returned controller for as long as the table entry is used.
std::unique_ptr<QBSingleDataSourceSectionsController> ZVLibraryController::makeListScreen(
    std::unique_ptr<QBTreeNodesDataSource> list, QList<ZVListCommands::Command> commands, const QString& emptyHintKey,
    const QString& name, const QString& stateKey, bool categoriesView)
{
    auto controller = std::make_unique<QBSingleDataSourceSectionsController>();
    controller->setDataSource(std::move(list));
    QBSingleDataSourceSectionsController* screen = controller.get();
    auto bar = std::make_shared<ZVListCommands>(screen, screen->dataSource(), std::move(commands), emptyHintKey);
    // The categories screen's root view closes the shared colour panel when it leaves.
    auto view = [screen, bar, categoriesView, root = QPointer<QWidget>()]() mutable -> QWidget* {
        bar->barView();
        if (!categoriesView)
            return screen->view();
        // The wrapping view is built at the first request and given back by later ones, so that
        // showing the categories again does not lay out the list in a second root.
        if (!root) {
            root = new ZVCategoriesControllerView;
            auto* layout = new QVBoxLayout(root);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(screen->view());
        }
        return root;
    };
    screens_.insert(name, Screen{.target = [screen] { return static_cast<QObject*>(screen); },
                                 .view = view,
                                 .barView = [bar] { return bar->barView(); },
                                 .commands = [bar] { return bar.get(); },
                                 .setDatabaseManager = [screen](QBDatabaseManager* manager) {
                                     screen->setDatabaseManager(manager);
                                 },
                                 .encodeState = [screen] {
                                     // State goes straight to and from the sections controller,
                                     // under the key that the caller chose for this list.
                                     QVariantMap state;
                                     screen->encodeRestorableState(state);
                                     return state;
                                 },
                                 .restoreState = [screen](const QVariantMap& state) { screen->restoreState(state); },
                                 .stateKey = stateKey});
    return controller;
}

// The accounts tree owns the transactions screen, so the way to it leads through the tree. Null
// until createSections() has made that tree; callers must check.
ZVTransactionsController* ZVLibraryController::transactionsController() const
{
    auto* accounts = dynamic_cast<ZVAccountsDataSource*>(accountsDataSource_);
    return accounts ? accounts->transactionsController() : nullptr;
}

void ZVLibraryController::cleanTransactions()
{
    // With no account in the screen there is nothing to clean, and the command is dropped.
    if (ZVTransactionsController* screen = transactionsController(); screen && !screen->accounts().isEmpty())
        screen->cleanTransactions();
}

const ZVLibraryController::Screen* ZVLibraryController::screenNamed(const QString& name) const
{
    // The result points into the table. Use it at once and do not keep it over a later insertion,
    // which may move the entries.
    auto it = screens_.constFind(name);
    return it == screens_.constEnd() ? nullptr : &it.value();
}

ZVUnclassifiedTransactionsController* ZVLibraryController::unclassifiedTransactionsController() const
{
    return unclassifiedTransactionsController_;
}

QBTreeNodesDataSource* ZVLibraryController::transactionsMasterDataSource() const
{
    // The searched list of the accounts entry is the transactions list, not the accounts tree,
    // which is why this can double as the way to what print() needs.
    const Screen* screen = screenNamed(AccountsTree);
    return screen && screen->searchedList ? screen->searchedList() : nullptr;
}

// Sections ---------------------------------------------------------------------------------------

void ZVLibraryController::addItem(QBSection* section, const QString& identifier)
{
    section->addDataSource(createDataSourceForItemWithID(identifier));
}

// Adds the sections in display order: download, accounts, reports, budgets, settings, pro. Each
// tree or row gets its handlers, and pointers that routing needs later are kept as members. Rows
// are hidden rather than left out when a setting or a count rules them out, so that a later change
// has just to show them again; rows without a registered screen are not added.
void ZVLibraryController::createSections()
{
    QBLibraryController::createSections();
    // Stays set until the tree is complete, so that hiding a whole section on the way runs with
    // the view's updates off.
    building_ = true;

    QBSection* download = addSectionNamed(DownloadSection);
    std::unique_ptr<QBTreeNodesDataSource> providers = createDataSourceForItemWithID(ImportDataProviders);
    // This row stands for an action and not for a screen: it takes no selection, and a double
    // click or a click on its badge opens the credentials of a connection.
    providers->setCanSelect(false);
    providersBadge_ = giveOwnRowView(providers.get(), QBLocalizedString(QStringLiteral("ActionRequired")));
    if (providersBadge_)
        providersBadge_->setAction([weakThisBadge = QPointer<ZVLibraryController>(this)](QBBadgeView*) {
            if (weakThisBadge)
                weakThisBadge->handleLinxoConnectionsNeedingUserAction();
        });
    // The handlers below are stored in objects that this controller does not control, so they hold
    // it weakly and do nothing once it is gone.
    QPointer<ZVLibraryController> weakThis(this);
    providers->setDoubleClickHandler([weakThis](QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject*) {
        if (weakThis)
            weakThis->handleLinxoConnectionsNeedingUserAction();
    });
    // The handlers and the badge are set before this line, because the move leaves providers
    // empty.
    download->addDataSource(std::move(providers));

    QBSection* accounts = addSectionNamed(AccountsSection);
    auto accountsTree = std::make_unique<ZVAccountsDataSource>(defaults_);
    accountsTree->setSharedDataManager(sharedData_);
    // The reconciliation pane plugs into the transactions screen's slot.
    ZVBankStatementsController::attach(accountsTree->transactionsController());
    // The section takes ownership and returns the pointer that routing compares with. From here on
    // transactionsController() finds the screen, which the positions and inline-report panes below
    // rely on.
    accountsDataSource_ = accounts->addDataSource(std::move(accountsTree));
    // A double click edits the node in a sheet on the sidebar's window; persons
    // selected show their debts above the transactions.
    accountsDataSource_->setDoubleClickHandler([weakThis](QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject* object) {
        if (auto* node = dynamic_cast<ZVAbstractAccount*>(object); node && weakThis)
            ZVAbstractAccountController::editNode(node, weakThis->view()->window());
    });
    ZVSituationsController::attach(transactionsController());
    attachPositionsPane();
    attachInlineReport();
    // The browser's statements go to the document's import sheet.
    if (document_ && document_->importExportCommands())
        transactionsController()->setBrowserDelegate(document_->importExportCommands()->browserDelegate());
    addItem(accounts, UnclassifiedTransactions);
    // The badge starts with the count read in the constructor or by a later signal. With a count
    // of 0 the row is added but hidden, and unclassifiedTransactionsDidChange() shows it as soon
    // as there is a transaction.
    unclassifiedBadge_ = giveOwnRowView(accounts->dataSourceNamed(UnclassifiedTransactions), QString::number(unclassifiedCount_));
    setHiddenWithoutUpdates(accounts, accounts->dataSourceNamed(UnclassifiedTransactions), unclassifiedCount_ == 0);
    if (hasScreen(Scheduler))
        addItem(accounts, Scheduler);

    auto reportsTree = std::make_unique<ZVReportsDataSource>();
    reportsTree->setAnalytics(analytics_);
    // Another kind of report: its screen and bar replace the shown ones.
    reportsTree->setGraphControllerObserver([weakThis] {
        // A change of graph controller counts just while the reports tree is selected; otherwise
        // it would replace the screen of another row. The next selection of the reports tree
        // fetches the new controller anyway.
        if (weakThis && weakThis->reportsDataSource_ && weakThis->selectedDataSource() == weakThis->reportsDataSource_)
            weakThis->routeSelection();
    });
    // A double-clicked row: the transactions screen lists just its transactions, their accounts selected.
    reportsTree->setShowTransactions([weakThis](const QSet<ZVTransaction*>& transactions) {
        if (weakThis)
            weakThis->showOnlyTransactions(transactions);
    });
    reportsDataSource_ = addSectionNamed(ReportsSection)->addDataSource(std::move(reportsTree));
    // A double click edits the report (or group) in a sheet on the sidebar's window.
    reportsDataSource_->setDoubleClickHandler([weakThis](QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject* object) {
        if (auto* node = dynamic_cast<ZVAbstractReport*>(object); node && weakThis)
            ZVAbstractReportController::editNode(node, weakThis->view()->window());
    });
    // A double-clicked tile: its displayed periods' transactions, as a report row's.
    if (auto* budgetsTree = dynamic_cast<ZVBudgetsDataSource*>(budgetsDataSource_))
        budgetsTree->budgetPeriodsController()->setShowTransactions([weakThis](const QSet<ZVTransaction*>& transactions) {
            if (weakThis)
                weakThis->showOnlyTransactions(transactions);
        });
    if (budgetsDataSource_) {
        QBSection* budgets = addSectionNamed(BudgetsSection);
        if (budgetsTree_)
            budgets->addDataSource(std::move(budgetsTree_));
    }

    QBSection* settings = addSectionNamed(SettingsSection);
    // The list fixes the order of the rows. An item whose screen was not registered is skipped,
    // because selecting it would have nothing to show.
    for (const QString& item : {Synchronization, QStringLiteral("Currencies"), QStringLiteral("Categories"), Securities,
                                QStringLiteral("Rules")}) {
        if (hasScreen(item))
            addItem(settings, item);
    }
    // The cell is attached to the row's first node, so a data source without nodes gets none and
    // synchronizationStatusCell_ stays unset.
    if (QBTreeNodesDataSource* row = settings->dataSourceNamed(Synchronization); row && !row->nodes().isEmpty()) {
        // The row's own cell: its badge and bar follow the document's handlers.
        auto* cell = new QBSynchronizationStatusCell;
        cell->setValueKeyPath(QStringLiteral("name"));
        cell->setImageKeyPath(QStringLiteral("image"));
        cell->resize(200, std::max(22, cell->textField()->sizeHint().height() + 4));
        QBTreeNode* node = row->nodes().first();
        // The node brings its own cell and uses its own ID as view identifier, which keeps it
        // apart from the rows that share ItemViewIdentifier.
        node->setView(cell);
        node->setViewIdentifier(node->ID());
        rowViews_.append(cell);
        QPointer<ZVLibraryController> self(this);
        // Repaints the tree when the cell's status changes. update() posts the repaint, so several
        // changes in one event-loop pass are merged into one.
        connect(cell, &QBSynchronizationStatusCell::didUpdate, this, [self] {
            if (self && self->treeView())
                self->treeView()->viewport()->update();
        });
        synchronizationStatusCell_ = cell;
        if (databaseManager())
            cell->setSynchronizationHandlers(databaseManager()->synchronizationHandlers());
    }
    // The section had to exist before its rows could be tried; if no item had a screen it is
    // removed again, so that no heading stands alone.
    if (settings->dataSources().isEmpty())
        removeSectionNamed(SettingsSection);
    else
        updateSecuritiesRow();

    // The names are collected first, so that the section is made just when at least one of its
    // screens exists. Its visibility then depends on the setting alone.
    QStringList proItems;
    for (const QString& item : {QStringLiteral("Taxes"), Companies, QStringLiteral("Clients"), Invoices})
        if (hasScreen(item))
            proItems << item;
    if (!proItems.isEmpty()) {
        QBSection* pro = addSectionNamed(ProSection);
        for (const QString& item : std::as_const(proItems))
            addItem(pro, item);
        updateProSection();
    }
    updateImportDataProvidersCell();
    // The section headers draw with the sidebar's section cell.
    for (QBSection* section : sections()) {
        // Header cells are also listed in rowViews_, where the destructor finds those that nobody
        // has deleted.
        auto* cell = new QBLibrarySectionCell;
        cell->setTitle(section->title());
        section->setView(cell);
        rowViews_.append(cell);
    }
    building_ = false;
    // Comes after the last section has been added, since the names of all sections make up the
    // initial list.
    seedExpandedItems();
}

// Gives the item's first node a cell of its own with a badge and returns the badge for later
// updates. Null if the item is missing or has no node, so callers check before they use it.
QBBadgeView* ZVLibraryController::giveOwnRowView(QBTreeNodesDataSource* item, const QString& badgeText)
{
    if (!item || item->nodes().isEmpty())
        return nullptr;
    // Released from its unique_ptr because the node takes a plain pointer. The entry in rowViews_
    // makes the destructor delete the cell if it is still alive then.
    QBLibraryCell* cell = makeItemCell().release();
    auto* badge = new QBBadgeView(cell);
    badge->setText(badgeText);
    cell->setBadgeView(badge);
    QBTreeNode* node = item->nodes().first();
    node->setView(cell);
    node->setViewIdentifier(node->ID());
    rowViews_.append(cell);
    return badge;
}

// Makes the sections start expanded: if nothing is stored under the view's autosave key, the names
// of all sections are written there. It uses the standard defaults, even when the constructor was
// given others.
void ZVLibraryController::seedExpandedItems()
{
    if (!treeView())
        return;
    const QString key = treeView()->expandedItemsDefaultsKey();
    const QVariant saved = QBUserDefaults::standardUserDefaults()->objectForKey(key);
    // A stored list, even an empty one, records which items were left open and must not be
    // overwritten. A list of strings can come back as either of these two types.
    if (saved.metaType().id() == QMetaType::QStringList || saved.metaType().id() == QMetaType::QVariantList)
        return;
    QStringList names;
    for (QBSection* section : sections())
        names << section->name();
    QBUserDefaults::standardUserDefaults()->setObject(names, key);
}

// Hides or shows one row, or the whole section when the data source is null. A row is always
// changed with the section's tree updates off; a section is changed that way just while building_
// is set.
void ZVLibraryController::setHiddenWithoutUpdates(QBSection* section, QBTreeNodesDataSource* dataSource, bool hidden)
{
    if (!section)
        return;
    // A row's data source reloads its rows itself; a whole section is told to the
    // view only once the sections are built.
    if (!dataSource && !building_) {
        section->setHidden(hidden);
        return;
    }
    // Paired with the enable call at the end. A return between the two would leave the section's
    // updates off.
    section->disableTreeViewUpdates();
    if (dataSource)
        dataSource->setHidden(hidden);
    else
        section->setHidden(hidden);
    section->enableTreeViewUpdates();
}

void ZVLibraryController::loadView()
{
    auto* view = new QBOutlineView;
    view->setAutosaveName(AutosaveName);
    view->setAutosaveExpandedItems(true);
    view->setHeaderHidden(true);
    view->registerCellView(ItemViewIdentifier, [] { return makeItemCell(); });
    // Set before the sections are loaded, because seedExpandedItems() returns at once when there
    // is no tree view, and nothing would be seeded.
    setTreeView(view);
    // The seeding must see the view's autosave name, so the sections come after it.
    loadSections();
    // Has no parent yet: the window that shows the bar takes it over, and the destructor deletes
    // it if none did.
    barView_ = new QWidget;
    barView_->setObjectName(QStringLiteral("ZVLibraryBar"));
    auto* barLayout = new QVBoxLayout(barView_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    // The accounts' totals strip sits under the tree.
    if (auto* accounts = dynamic_cast<ZVAccountsDataSource*>(accountsDataSource_); accounts && accounts->allAccountsView())
        barLayout->addWidget(accounts->allAccountsView());
    if (auto* accounts = dynamic_cast<ZVAccountsDataSource*>(accountsDataSource_))
        barLayout->addWidget(makeAccountsAddButton(accounts), 0, Qt::AlignLeft);
    // Repeats the check made while the sections were built. It changes something just when the
    // section's visibility no longer fits the user's connections.
    updateImportDataProvidersCell();
}

QToolButton* ZVLibraryController::makeAccountsAddButton(ZVAccountsDataSource* accounts)
{
    auto* button = new QToolButton(barView_);
    button->setObjectName(QStringLiteral("addAccountsNode"));
    button->setText(QStringLiteral("+"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    // Pairs each localisation key with what its menu item does. The functions hold the accounts
    // tree by raw pointer, so the tree must live as long as the button can be used.
    const struct {
        const char* key;
        std::function<void()> run;
    } items[] = {
        {"NewAccount", [accounts] { accounts->add(); }},
        {"NewAccountsGroup", [accounts] { accounts->addGroup(); }},
        {"NewPerson", [accounts] { accounts->performAction(QStringLiteral("addPerson:")); }},
        {"NewPersonFromAddressBook", [accounts] { accounts->performAction(QStringLiteral("addPersonFromAddressBook:")); }},
    };
    // connect() copies the function, so the local array may go out of scope. With the button as
    // context, the connections end when it is deleted.
    for (const auto& item : items)
        connect(menu->addAction(QBLocalizedString(QString::fromLatin1(item.key))), &QAction::triggered, button, item.run);
    button->setMenu(menu);
    // The people picker opens under this button.
    accounts->setAddButton(button);
    return button;
}

void ZVLibraryController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBLibraryController::setDatabaseManager(manager);
    // Waits for the synchronization status cell: the row view gets the manager's handlers.
    static const QStringList order = {UnclassifiedTransactions, Scheduler, Synchronization, QStringLiteral("Currencies"),
                                      QStringLiteral("Categories"), Securities, QStringLiteral("Rules"),
                                      QStringLiteral("Taxes"), Companies, QStringLiteral("Clients"), Invoices};
    // Hands the manager to the screens in this fixed order, not in the order of the table. A name
    // without a screen, or a screen without the callback, is passed over.
    for (const QString& name : order)
        if (const Screen* screen = screenNamed(name); screen && screen->setDatabaseManager)
            screen->setDatabaseManager(manager);
    // The panes in the transactions screen's slots have no entry in the table, so they get the
    // manager here. The casts skip an empty slot or one that holds another kind of controller; a
    // pane attached later takes the manager in its attach method.
    if (ZVTransactionsController* screen = transactionsController())
        if (auto* positions = dynamic_cast<ZVSecurityInfosController*>(screen->positionsController()))
            positions->setDatabaseManager(manager);
    if (ZVTransactionsController* screen = transactionsController())
        if (auto* report = dynamic_cast<ZVInlineReportController*>(screen->inlineReportController()))
            report->setDatabaseManager(manager);
}

// Visibility ---------------------------------------------------------------------------------------

void ZVLibraryController::unclassifiedTransactionsDidChange()
{
    // The count is stored even when there is no badge yet, because createSections() starts the
    // badge and the row's visibility from it.
    unclassifiedCount_ = int(sharedData_->unclassifiedTransactions().size());
    if (unclassifiedBadge_)
        unclassifiedBadge_->setText(QString::number(unclassifiedCount_));
    QBSection* accounts = sectionNamed(AccountsSection);
    if (accounts)
        setHiddenWithoutUpdates(accounts, accounts->dataSourceNamed(UnclassifiedTransactions), unclassifiedCount_ == 0);
}

// One setting governs two places: the securities row and the positions pane of the transactions
// screen. Either can be missing, the row when its screen is not registered and the pane's screen
// before the accounts tree exists, so each is checked on its own.
void ZVLibraryController::updateSecuritiesRow()
{
    QBSection* settings = sectionNamed(SettingsSection);
    if (QBTreeNodesDataSource* row = settings ? settings->dataSourceNamed(Securities) : nullptr)
        setHiddenWithoutUpdates(settings, row, !defaults_->boolForKey(ZVEnableSecurities));
    if (ZVTransactionsController* screen = transactionsController())
        screen->setPositionsAvailable(defaults_->boolForKey(ZVEnableSecurities));
}

void ZVLibraryController::attachPositionsPane()
{
    ZVTransactionsController* screen = transactionsController();
    // A slot that is already filled keeps its controller, so a repeated call does not make a
    // second pane.
    if (!screen || screen->positionsController())
        return;
    // The pane belongs to the screen; a double-clicked security opens in the securities screen.
    auto* pane = new ZVSecurityInfosController(screen);
    QPointer<ZVLibraryController> weakThis(this);
    pane->securityInfosDataSource()->setOpenSecurityHandler([weakThis](ZVSecurity* security) {
        if (weakThis)
            ZVSettingsScreens::openSecurity(weakThis, security);
    });
    // The sections can be built after the manager has been set. If it has not come yet,
    // setDatabaseManager() finds the pane in its slot and passes it on.
    if (databaseManager())
        pane->setDatabaseManager(databaseManager());
    screen->setPositionsController(pane);
    // Applied here too, because createSections() skips updateSecuritiesRow() when the settings
    // section turns out empty.
    screen->setPositionsAvailable(defaults_->boolForKey(ZVEnableSecurities));
}

void ZVLibraryController::attachInlineReport()
{
    ZVTransactionsController* screen = transactionsController();
    // As with the positions pane, an occupied slot is left alone.
    if (!screen || screen->inlineReportController())
        return;
    // The pane belongs to the screen; its edit button opens the report editor's popover.
    auto* pane = new ZVInlineReportController(screen);
    pane->setEditHandler([](ZVReport* report, QWidget* sender) { ZVReportController::editInlineReport(report, sender); });
    // Sections can be built after the document's manager came.
    if (databaseManager())
        pane->setDatabaseManager(databaseManager());
    screen->setInlineReportController(pane);
}

// The null data source stands for the section as a whole. If the section does not exist nothing
// happens, and createSections() calls this again after adding it.
void ZVLibraryController::updateProSection()
{
    // No touch bar to discard on this platform.
    if (QBSection* pro = sectionNamed(ProSection))
        setHiddenWithoutUpdates(pro, nullptr, !defaults_->boolForKey(ZVEnableProFeatures));
}

void ZVLibraryController::updateImportDataProvidersCell()
{
    // Both a null pointer and an empty list of connections count as nothing to do for the user.
    const auto& connections = user_->linxoConnectionsNeedingUserAction();
    const bool needed = connections && !connections->isEmpty();
    // The two values are equal just when the section is in the wrong state. If action is needed
    // and the section is hidden, both are true and it is shown; if action is needed and it is
    // visible, they differ and nothing is touched, which spares the tree a needless reload.
    if (QBSection* download = sectionNamed(DownloadSection); download && download->isHidden() == needed)
        setHiddenWithoutUpdates(download, nullptr, !needed);
}

namespace {
// One presenter serves all controllers. As a function-local static it is made at first use, so it
// can be set before any controller exists. Until it is set it is an empty function, which must not
// be called.
ZVLibraryController::CredentialsWindowPresenter& credentialsPresenter()
{
    static ZVLibraryController::CredentialsWindowPresenter presenter;
    return presenter;
}
} // namespace

void ZVLibraryController::setCredentialsWindowPresenter(CredentialsWindowPresenter presenter)
{
    credentialsPresenter() = std::move(presenter);
}

// Accepts an https address whose host is in the aggregator list or is the host of the configured
// service. The host must match in full, apart from letter case: with a.b in the list, A.B passes
// and c.a.b does not. Port and path play no part.
bool ZVLibraryController::isAllowedCredentialsURL(const QUrl& url, QBUserDefaults* defaults)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    QStringList hosts = defaults->objectForKey(ZVAggregatorHostsKey).toStringList();
    const QUrl service(defaults->stringForKey(ZVUser::ServiceURLDefaultsKey));
    // An unset service address has no host and adds nothing, so an empty configuration accepts no
    // address at all.
    if (!service.host().isEmpty())
        hosts << service.host();
    for (const QString& host : std::as_const(hosts))
        if (!host.isEmpty() && url.host().compare(host, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ZVLibraryController::showErrorAlert(const QString& message)
{
    // Without a loaded tree there is no window to attach to, and null is passed for it.
    QWidget* window = treeView() ? treeView()->window() : nullptr;
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Error")), message, QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window);
    // No pointer to the alert is kept, so it has to delete itself when closed. The empty handler
    // means that the answer has no effect.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(window, {});
}

void ZVLibraryController::handleLinxoConnectionsNeedingUserAction()
{
    const auto& connections = user_->linxoConnectionsNeedingUserAction();
    // Handles one connection per call, the first of the list. A badge click can come after the
    // last connection has been dealt with, so an empty list or a null entry ends the call quietly.
    if (!connections || connections->isEmpty() || !connections->first())
        return;
    QPointer<ZVLibraryController> weakThis(this);
    user_->createLinxoWidgetSessionForEditingCredentials(
        *connections->first(), [weakThis](const ZVUser::WidgetSession& session, const QString& error) {
            // The session arrives later, when the document may have been closed; nothing is left
            // to show then.
            if (!weakThis)
                return;
            if (!error.isEmpty()) {
                weakThis->showErrorAlert(error);
                return;
            }
            QBUserDefaults* defaults = weakThis->defaults_;
            // The pages loaded (the session and the reload address) come from known hosts only;
            // the redirect address is only recognised, never loaded.
            for (const QUrl& url : {session.widgetURL, session.callbackURL})
                if ((url == session.widgetURL || !url.isEmpty()) && !isAllowedCredentialsURL(url, defaults)) {
                    // Any refused address stops here, before a window is opened. An empty widget
                    // address is refused, as there would be no page to show, while an empty
                    // callback address is skipped as not given.
                    weakThis->showErrorAlert(QBLocalizedString(QStringLiteral("CredentialsAddressRefused")));
                    return;
                }
            // Calling an empty std::function would throw, so without a presenter the session is
            // dropped.
            if (!credentialsPresenter())
                return;
            // The block holds the user and not the controller, so that the connections are checked
            // again even if the controller has gone while the credentials window was open.
            ZVUser* user = weakThis->user_;
            credentialsPresenter()(QBLocalizedString(QStringLiteral("EditCredentials")), session.widgetURL,
                                   session.closeURL, session.callbackURL, [user] { user->checkLinxoConnections(); });
        },
        [](QBURLConnection*) {});
}

void ZVLibraryController::showOnlyTransactions(const QSet<ZVTransaction*>& transactions)
{
    auto* accounts = dynamic_cast<ZVAccountsDataSource*>(accountsDataSource_);
    if (!accounts)
        return;
    // Lists each account once, however many of the transactions belong to it. A transaction
    // without an account adds no owner but is still among those handed to showOnly().
    QList<QBRuntimeObject*> owners;
    for (ZVTransaction* transaction : transactions)
        if (ZVAbstractAccount* account = transaction->account(); account && !owners.contains(account))
            owners << account;
    // Selecting accounts resets the list's filters: the predicate comes after.
    accounts->setSelectedObjects(owners);
    accounts->showOnly(QList<ZVTransaction*>(transactions.cbegin(), transactions.cend()));
}

// Routing ---------------------------------------------------------------------------------------

QString ZVLibraryController::selectedName() const
{
    // The accounts, reports and budgets trees are recognised by address, so their data sources may
    // be called anything. For other rows the data source's name is the screen's name. An empty
    // string means that nothing is selected.
    QBTreeNodesDataSource* selected = selectedDataSource();
    if (!selected)
        return {};
    if (selected == accountsDataSource_)
        return AccountsTree;
    if (selected == reportsDataSource_)
        return ReportsTree;
    if (selected == budgetsDataSource_)
        return BudgetsTree;
    return selected->name();
}

const ZVLibraryController::Screen* ZVLibraryController::selectedScreen() const
{
    // Null both when nothing is selected and when the selected row has no screen, so callers need
    // one check.
    const QString name = selectedName();
    return name.isEmpty() ? nullptr : screenNamed(name);
}

QBAnalytics* ZVLibraryController::analytics() const
{
    return analytics_ ? analytics_ : QBAnalytics::sharedInstance();
}

void ZVLibraryController::setSelectedDataSource(QBTreeNodesDataSource* dataSource)
{
    // Compared before the base class is called, because that call changes what
    // selectedDataSource() returns; afterwards the two would always be equal.
    const bool changed = dataSource != selectedDataSource();
    QBLibraryController::setSelectedDataSource(dataSource);
    // Selecting the same row again ends here, so that it is not tracked twice and its view is not
    // set anew.
    if (!changed)
        return;
    // A cleared selection has no name to track, and the accounts and reports trees are left out of
    // this event.
    if (dataSource && dataSource != accountsDataSource_ && dataSource != reportsDataSource_)
        analytics()->track(QStringLiteral("View"), {{QStringLiteral("name"), dataSource->name()}});
    // Routes after the base class has stored the selection, since routeSelection() reads it back.
    // The document's actions are validated last, when the new screen is already in place.
    routeSelection();
    if (document_)
        document_->updateValidatedActions();
}

void ZVLibraryController::routeSelection()
{
    // Each callback is optional, and so is the screen itself. Whatever is missing becomes null,
    // and a null view or bar is still passed on, so that the main area does not keep that of the
    // row selected before.
    const Screen* screen = selectedScreen();
    QWidget* view = screen && screen->view ? screen->view() : nullptr;
    QWidget* bar = screen && screen->barView ? screen->barView() : nullptr;
    QBTreeNodesDataSource* searched = screen && screen->searchedList ? screen->searchedList() : nullptr;
    // "Companies" shows its list's bar but keeps the searched list as it is.
    if (selectedName() == Companies)
        searched = nullptr;
    if (QBMainViewController* main = mainViewController()) {
        main->setContentBarView(bar);
        main->setContentView(view);
    }
    // The search field moves to the new screen's list just while it is empty. With text in it, the
    // search stays with the list it was typed for; a screen without a list also leaves it where it
    // was.
    if (searched && document_ && document_->searchField() && document_->searchField()->text().isEmpty())
        document_->setSearchedDataSource(searched);
}

void ZVLibraryController::transactionsMenuNeedsUpdate(QMenu* menu)
{
    // The menu is filled for the accounts tree and the scheduler. With any other row selected it
    // is left as it is.
    const QString name = selectedName();
    if (name != AccountsTree && name != Scheduler)
        return;
    if (const Screen* screen = screenNamed(name); screen && screen->menuNeedsUpdate)
        screen->menuNeedsUpdate(menu);
}

QObject* ZVLibraryController::supplementalTarget(const QString& action) const
{
    const Screen* screen = selectedScreen();
    QObject* candidate = screen && screen->target ? screen->target() : nullptr;
    if (!candidate)
        return nullptr;
    // Makes the signature of a method without arguments from the action's name: "merge:" becomes
    // "merge()". The colon of the action does not stand for a parameter here.
    const QByteArray slot = QMetaObject::normalizedSignature(QString(action).remove(QLatin1Char(':')).toLatin1() + "()");
    // indexOfMethod() knows just the methods declared to the meta-object, such as slots and
    // invokables. A command that a screen is to answer must therefore be declared as one of these;
    // otherwise the screen is not offered as a target.
    return candidate->metaObject()->indexOfMethod(slot) >= 0 ? candidate : nullptr;
}

bool ZVLibraryController::print(QPagedPaintDevice* device)
{
    // No selection is treated like the accounts tree. The node check then decides between two
    // lists: with an account selected the transactions print, with none the accounts themselves.
    QBTreeNodesDataSource* selected = selectedDataSource();
    if (!selected || selected == accountsDataSource_) {
        // An account row selected: its transactions; otherwise the accounts list.
        if (accountsDataSource_ && !accountsDataSource_->selectedNodes().isEmpty()) {
            QBTreeNodesDataSource* transactions = transactionsMasterDataSource();
            return transactions && transactions->print(device);
        }
        return accountsDataSource_ && accountsDataSource_->print(device);
    }
    const Screen* screen = selectedScreen();
    // A print callback alone is not enough: the row must also be named here. Printing for a new
    // screen needs both, or this method answers false.
    static const QStringList printing = {Scheduler, ReportsTree, BudgetsTree, QStringLiteral("Clients"), Invoices};
    if (screen && screen->print && printing.contains(selectedName()))
        return screen->print(device);
    return false;
}

QString ZVLibraryController::currentPrintInfoName() const
{
    // Gives the name Invoices when that row is selected and at least one invoice is selected in
    // its list, and an empty string otherwise.
    if (selectedName() != Invoices)
        return {};
    const Screen* screen = selectedScreen();
    QBTreeNodesDataSource* invoices = screen && screen->searchedList ? screen->searchedList() : nullptr;
    return invoices && !invoices->selectedNodes().isEmpty() ? Invoices : QString();
}

// Restorable state ---------------------------------------------------------------------------------

void ZVLibraryController::encodeRestorableState(QVariantMap& state) const
{
    QBLibraryController::encodeRestorableState(state);
    const Screen* screen = selectedScreen();
    if (!screen || screen->stateKey.isEmpty() || selectedName() == ReportsTree)
        return;
    // Just the selected screen is saved, under its own key. A screen with a key but no encodeState
    // callback stores an archived empty map, which reads back as nothing to restore.
    state.insert(screen->stateKey, archivedState(screen->encodeState ? screen->encodeState() : QVariantMap()));
}

void ZVLibraryController::restoreState(const QVariantMap& state)
{
    // The selection first: the screen's state follows the restored selection.
    QBLibraryController::restoreState(state);
    const Screen* screen = selectedScreen();
    if (!screen || screen->stateKey.isEmpty() || !screen->restoreState)
        return;
    // A missing key, as when the saved state belongs to another screen, gives an empty map, and
    // the screen then keeps the state it has.
    const QVariantMap screenState = unarchivedState(state.value(screen->stateKey));
    if (!screenState.isEmpty())
        screen->restoreState(screenState);
}

// Reconciliation guard -----------------------------------------------------------------------------

std::optional<QList<qint64>> ZVLibraryController::selectionIndexesForProposedSelection(QBOutlineView* view,
                                                                                       const QList<qint64>& proposed)
{
    // The base class answers first, and its answer is either passed on or replaced by the rows
    // selected now; the guard does not add rows of its own.
    std::optional<QList<qint64>> answer = QBLibraryController::selectionIndexesForProposedSelection(view, proposed);
    const QList<qint64> current = view->acceptedSelectedRowIndexes();
    // No question is needed when the change has just been confirmed, when nothing is being
    // reconciled, when the base class gave no answer, or when the selection would stay the same.
    if (applyingConfirmedSelection_ || !isReconciling() || !answer || *answer == current)
        return answer;
    // One alert at a time: while it is open, further proposals just get the current rows back, and
    // the rows asked for first remain those that Continue selects.
    if (!reconciliationAlert_) {
        // Copied for the block below, which runs after this method has returned.
        const QList<qint64> wanted = *answer;
        QWidget* window = view->window();
        auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Warning")),
                                  QBLocalizedString(QStringLiteral("ReconciliationInProgress")),
                                  QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                                  {QBFrameworkLocalizedString(QStringLiteral("Continue"))}, window);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // Return must not continue a reconciliation by accident.
        if (QPushButton* proceed = alert->buttons().value(0)) {
            proceed->setAutoDefault(false);
            proceed->setDefault(false);
        }
        reconciliationAlert_ = alert;
        // The view and the controller can both be gone by the time the sheet is answered, so the
        // block holds them weakly.
        QPointer<QBOutlineView> guardedView(view);
        QPointer<ZVLibraryController> weakThis(this);
        auto block = [weakThis, guardedView, wanted](QBAlert*, qint64 index) {
            // Only the confirming button continues; cancel and a dismissed sheet keep the row.
            if (index != 0 || !guardedView || !weakThis)
                return;
            // selectRowIndexes() leads back into this method while the reconciliation is still
            // going on. The flag lets that one call through; without it the alert would appear
            // again. It is cleared right after, so that the next change is questioned as before.
            weakThis->applyingConfirmedSelection_ = true;
            guardedView->selectRowIndexes(wanted);
            weakThis->applyingConfirmedSelection_ = false;
        };
        if (document_)
            alert->showInWindow(window, document_->activities(), block);
        else
            alert->showInWindow(window, block);
    }
    // The sheet is answered later, so for now the selection stays. With row 3 selected and row 5
    // proposed, 3 is returned here, and 5 is selected by the block if the user continues.
    return current;
}
