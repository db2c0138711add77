/*
 * Builds the sidebar's screens as records of closures, so that unlike view controllers are driven
 * through one set of callbacks. A builder makes its controller in a shared pointer, connects its
 * data source, and passes it through controllerScreen for the basic callbacks or through
 * listScreen, which adds a command bar. It then fills in the optional callbacks, such as
 * searchedList and print. The copies of the shared pointer in the closures hold the controller,
 * and the raw data source pointers captured beside them rely on that. openSecurity works on a
 * finished screen, found by its name in the library.
 */
#include "ZVSettingsScreens.h"

#include "ZVListCommands.h"
#include "ZVRulesController.h"
#include "ZVSchedulerController.h"
#include "ZVSchedulerDataSource.h"
#include "ZVTaxesDataSource.h"

#include "ZVAccountsDataSource.h"

#include "accounts/ZVAccount.h"
#include "platform/QBUserDefaults.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "invoicing/screens/ZVClientController.h"
#include "invoicing/screens/ZVClientsDataSource.h"
#include "invoicing/screens/ZVCompaniesDataSource.h"
#include "invoicing/screens/ZVCompanyController.h"
#include "invoicing/screens/ZVInvoicesController.h"
#include "invoicing/screens/ZVInvoicesDataSource.h"
#include "invoicing/screens/ZVInvoicingListController.h"
#include "securities/screens/ZVSecuritiesController.h"
#include "securities/screens/ZVSecuritiesDataSource.h"
#include "securities/screens/ZVSecuritiesGraphView.h"
#include "securities/ZVSecurity.h"
#include "window/QBMainViewControllerButton.h"

#include "window/QBSingleDataSourceSectionsController.h"

#include <QMenu>

namespace {

using Command = ZVListCommands::Command;

// A screen made of one view controller, its state kept under stateKey.
template <class Controller>
ZVLibraryController::Screen controllerScreen(std::shared_ptr<Controller> screen, const QString& stateKey)
{
    // Each closure copies the shared pointer, so the controller lives until the last of them is
    // destroyed. Callbacks not named here keep their defaults, so a caller has to test an optional
    // one before calling it, as openSecurity does with searchedList. The designated initializers
    // must follow the order in which Screen declares its members.
    return ZVLibraryController::Screen{
        .target = [screen] { return static_cast<QObject*>(screen.get()); },
        .view = [screen] { return screen->view(); },
        .setDatabaseManager = [screen](QBDatabaseManager* manager) { screen->setDatabaseManager(manager); },
        .encodeState = [screen] {
            // The controller writes into this map by reference; one that has nothing to store
            // yields an empty map.
            QVariantMap state;
            screen->encodeRestorableState(state);
            return state;
        },
        .restoreState = [screen](const QVariantMap& state) { screen->restoreState(state); },
        .stateKey = stateKey};
}

// Adds a ZVListCommands bar to what controllerScreen gives. The controller must already have its
// data source, because dataSource() is read once, here, and handed to the bar.
template <class Controller>
ZVLibraryController::Screen listScreen(std::shared_ptr<Controller> screen, const QString& stateKey,
                                       QList<Command> commands, const QString& emptyHintKey)
{
    // The bar gets the controller as a raw pointer and is itself shared by the three closures
    // below.
    auto bar = std::make_shared<ZVListCommands>(screen.get(), screen->dataSource(), std::move(commands), emptyHintKey);
    ZVLibraryController::Screen made = controllerScreen(screen, stateKey);
    // Replaces the plain view closure. The screen's view is fetched first and the bar's view
    // second, with its result dropped, so whoever asks for the screen's view also gets the bar
    // requested, in that order.
    made.view = [screen, bar] {
        QWidget* view = screen->view();
        bar->barView();
        return view;
    };
    made.barView = [bar] { return bar->barView(); };
    made.commands = [bar] { return bar.get(); };
    return made;
}

} // namespace

namespace ZVSettingsScreens {

ZVLibraryController::Screen schedulerScreen(ZVLibraryController* library)
{
    // This controller supplies its own bar and commands, so the record starts from
    // controllerScreen and not from listScreen, which would add a second bar.
    auto screen = std::make_shared<ZVSchedulerController>();
    // The library is set before the record is returned, so the data source has it by the time the
    // sidebar can call any closure.
    screen->masterDataSource()->setLibraryController(library);
    ZVLibraryController::Screen made = controllerScreen(screen, QStringLiteral("schedulerControllerState"));
    made.barView = [screen] { return screen->barView(); };
    made.commands = [screen] { return screen->commands(); };
    // Searching, printing and the context menu all go to the master list of schedules, not to the
    // planned occurrences beside it.
    made.searchedList = [screen] { return static_cast<QBTreeNodesDataSource*>(screen->masterDataSource()); };
    made.print = [screen](QPagedPaintDevice* device) { return screen->masterDataSource()->print(device); };
    made.menuNeedsUpdate = [screen](QMenu* menu) { screen->masterDataSource()->menuNeedsUpdate(menu); };
    return made;
}

ZVLibraryController::Screen rulesScreen()
{
    // Commands take two forms: a ZVListCommands constant or an action string such as
    // "sortAlphabetically:". The empty braces make a default Command between the adding entries
    // and the sort entry, so keep its position when adding others.
    return listScreen(std::make_shared<ZVRulesController>(), QStringLiteral("rulesControllerState"),
                      {{ZVListCommands::Add, QStringLiteral("NewRule")},
                       {ZVListCommands::AddGroup, QStringLiteral("NewRuleGroup")},
                       {},
                       {QStringLiteral("sortAlphabetically:"), QStringLiteral("SortAlphabetically")}},
                      QStringLiteral("EmptyRules"));
}

ZVLibraryController::Screen taxesScreen()
{
    // Taxes need no controller class of their own: the general one is given a ZVTaxesDataSource.
    // That has to happen before listScreen, which reads the data source at once for its bar.
    auto screen = std::make_shared<QBSingleDataSourceSectionsController>();
    screen->setDataSource(std::make_unique<ZVTaxesDataSource>());
    return listScreen(screen, QStringLiteral("taxesControllerState"), {{ZVListCommands::Add, QStringLiteral("NewTax")}},
                      QStringLiteral("EmptyTaxes"));
}

ZVLibraryController::Screen securitiesScreen(ZVLibraryController* library)
{
    auto screen = std::make_shared<ZVSecuritiesController>();
    screen->securitiesDataSource()->setLibraryController(library);
    // The securities screen brings its own bar (add, remove, quotes).
    ZVLibraryController::Screen made = controllerScreen(screen, ZVSecuritiesController::StateKey);
    made.barView = [screen] { return screen->barView(); };
    // openSecurity also reaches the list through this callback; without it, it would return
    // without selecting anything.
    made.searchedList = [screen] { return static_cast<QBTreeNodesDataSource*>(screen->securitiesDataSource()); };
    made.print = [screen](QPagedPaintDevice* device) { return screen->print(device); };
    return made;
}

ZVLibraryController::Screen companiesScreen()
{
    auto list = std::make_unique<ZVCompaniesDataSource>();
    // The raw pointer is taken before the move, which leaves the unique pointer empty but does not
    // relocate the object. It is valid as long as the screen keeps the list.
    ZVCompaniesDataSource* companies = list.get();
    // A column's first field is a key path, so "currency.code" reads through the company's
    // currency. Each column except the name passes false as its third field, while clientsScreen
    // leaves that field at its default.
    auto screen = std::make_shared<ZVInvoicingListController>(
        std::move(list), std::make_unique<ZVCompanyController>(),
        QList<ZVInvoicingListController::Column>{{QStringLiteral("name"), QStringLiteral("CompanyName")},
                                                 {QStringLiteral("address"), QStringLiteral("CompanyAddress"), false},
                                                 {QStringLiteral("currency.code"), QStringLiteral("CompanyCurrency"), false},
                                                 {QStringLiteral("amountWithoutTaxes"), QStringLiteral("TotalWithoutTaxes"), false},
                                                 {QStringLiteral("progress"), QStringLiteral("InvoiceProgress"), false}});
    ZVInvoicingEditor* editor = screen->editor();
    // The handler captures the bare editor, not the shared screen: the screen owns the list and
    // the list keeps the handler, so a shared pointer here would form a cycle that is never freed.
    // The editor receives the whole selection, not just one object.
    companies->setSelectionHandler([editor](const QList<QBRuntimeObject*>& selected) { editor->setObjects(selected); });
    ZVLibraryController::Screen made = listScreen(screen, QStringLiteral("companiesControllerState"),
                                                  {{ZVListCommands::Add, QStringLiteral("NewCompany")}},
                                                  QStringLiteral("EmptyCompanies"));
    made.searchedList = [companies] { return static_cast<QBTreeNodesDataSource*>(companies); };
    return made;
}

ZVLibraryController::Screen clientsScreen(ZVLibraryController* library)
{
    auto list = std::make_unique<ZVClientsDataSource>();
    ZVClientsDataSource* clients = list.get();
    // The library is set through the raw pointer while the list is still owned here; after the
    // move below, the unique pointer could not be used for it.
    clients->setLibraryController(library);
    auto screen = std::make_shared<ZVInvoicingListController>(
        std::move(list), std::make_unique<ZVClientController>(),
        QList<ZVInvoicingListController::Column>{{QStringLiteral("name"), QStringLiteral("ClientName")},
                                                 {QStringLiteral("address"), QStringLiteral("ClientAddress")},
                                                 {QStringLiteral("mail"), QStringLiteral("ClientMail")},
                                                 {QStringLiteral("phone"), QStringLiteral("ClientPhone")},
                                                 {QStringLiteral("currency.code"), QStringLiteral("ClientCurrency")},
                                                 {QStringLiteral("amount"), QStringLiteral("InvoiceAmount")},
                                                 {QStringLiteral("progress"), QStringLiteral("InvoiceProgress")}});
    ZVInvoicingEditor* editor = screen->editor();
    // As for companies, the bare editor is captured to avoid an ownership cycle through the list.
    clients->setSelectionHandler([editor](const QList<QBRuntimeObject*>& selected) { editor->setObjects(selected); });
    ZVLibraryController::Screen made = listScreen(screen, QStringLiteral("clientsControllerState"),
                                                  {{ZVListCommands::Add, QStringLiteral("NewClient")},
                                                   {ZVListCommands::AddGroup, QStringLiteral("NewClientsGroup")},
                                                   {},
                                                   {QStringLiteral("addFromAddressBook:"), QStringLiteral("NewClientFromAddressBook")},
                                                   {QStringLiteral("import:"), QStringLiteral("ImportClients")}},
                                                  QStringLiteral("EmptyClients"));
    // The bare pointer is enough in these two closures because others in the same record, such as
    // setDatabaseManager, hold the screen that owns the list.
    made.searchedList = [clients] { return static_cast<QBTreeNodesDataSource*>(clients); };
    made.print = [clients](QPagedPaintDevice* device) { return clients->print(device); };
    return made;
}

ZVLibraryController::Screen invoicesScreen(ZVLibraryController* library)
{
    auto screen = std::make_shared<ZVInvoicesController>();
    ZVInvoicesDataSource* invoices = screen->invoicesDataSource();
    invoices->setLibraryController(library);
    // Bookings and payments show in the accounts screen, filtered to those transactions.
    invoices->setTransactionsPresenter([library](const QList<ZVAccount*>& accounts,
                                                 const QList<ZVTransaction*>& transactions) {
        // When the library's accounts list is of another type or absent, nothing happens at all,
        // and the preference below stays untouched as well. Once set, that preference is not put
        // back here, so planned transactions stay visible after this filter is gone.
        auto* tree = dynamic_cast<ZVAccountsDataSource*>(library->accountsDataSource());
        if (!tree)
            return;
        // A booking is planned: the list shows planned transactions, or "only those" would be none.
        QBUserDefaults::standardUserDefaults()->setBool(true, ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
        // The filter is applied before the selection changes and again after it, so these
        // transactions are what the list is limited to at the end, whatever the selection change
        // does to the filter in between.
        tree->showOnly(transactions);
        // A list of ZVAccount pointers does not convert to a list of base pointers, so a new one
        // is built element by element.
        tree->setSelectedObjects(QList<QBRuntimeObject*>(accounts.cbegin(), accounts.cend()));
        tree->showOnly(transactions);
    });
    ZVLibraryController::Screen made = controllerScreen(screen, ZVInvoicesController::StateKey);
    made.barView = [screen] { return screen->barView(); };
    made.searchedList = [screen] { return static_cast<QBTreeNodesDataSource*>(screen->invoicesDataSource()); };
    made.print = [screen](QPagedPaintDevice* device) { return screen->print(device); };
    return made;
}

void openSecurity(ZVLibraryController* library, ZVSecurity* security)
{
    // Both lookups use the same name but give different things: the screen's record, and the
    // sidebar's data source for its row. A null library, a missing screen or row, a screen without
    // searchedList, or a null security ends the call with no selection changed.
    const ZVLibraryController::Screen* screen = library ? library->screenNamed(ZVSecuritiesDataSource::Name) : nullptr;
    QBTreeNodesDataSource* row = library ? library->dataSourceNamed(ZVSecuritiesDataSource::Name) : nullptr;
    if (!screen || !screen->searchedList || !row || !security)
        return;
    // The sidebar row is selected first, so the screen is brought forward before its list is asked
    // for and given the selection.
    row->selectAllNodes();
    if (QBTreeNodesDataSource* list = screen->searchedList())
        list->setSelectedObjects(QList<QBRuntimeObject*>{security});
}

} // namespace ZVSettingsScreens
