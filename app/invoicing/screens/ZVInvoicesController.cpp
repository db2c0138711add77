/*
 * Builds the invoices screen and forwards its commands to the data sources. loadView() puts the
 * filters bar and the invoices list above the pane of invoice lines in a splitter, and makes the
 * bottom bar as a separate widget. The two data sources are then handed the controllers, buttons
 * and label they work with. Menu commands are known by names ending in a colon, which serve both
 * as object names of the actions and as keys for validateMenuItem().
 */
#include "ZVInvoicesController.h"

#include "ZVInvoiceItemsDataSource.h"
#include "ZVInvoicesDataSource.h"

#include "controls/QBBottomBar.h"
#include "platform/QBLocalizedString.h"
#include "document/QBDocument.h"
#include "store/QBDatabaseManager.h"
#include "window/QBFiltersBar.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBOutlineView.h"
#include "window/QBStandardTableCellView.h"
#include "window/QBTableColumn.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// The title is a key for localization, while the identifier names the value shown, such as
// "company.name". Columns can be edited unless the last argument is false.
std::shared_ptr<QBTableColumn> column(const QString& identifier, const QString& titleKey, bool editable = true)
{
    auto made = std::make_shared<QBTableColumn>(identifier, QBLocalizedString(titleKey));
    made->setEditable(editable);
    return made;
}

// Columns without a cell of their own (number, title) are drawn in the list's font:
// at the cells' size a row reads in one size. The header keeps its own font.
void useCellFontSize(QBOutlineView* outline)
{
    QFont font = outline->font();
    font.setPointSizeF(QBStandardTableCellView::fontSize());
    outline->setFont(font);
}

// The header's font is fixed before the list's changes. The other way round, header()->font()
// would already carry the size inherited from the list.
void drawTextColumnsInCellFont(QBOutlineView* outline)
{
    QFont header = outline->header()->font();
    header.setPointSizeF(header.pointSizeF()); // set, not inherited: the list's size stays out
    outline->header()->setFont(header);
    useCellFontSize(outline);
}

// One name serves as object name and as autosave name, so renaming a button also changes the key
// of its saved state. All the buttons made here share the tag of the right pane.
QBMainViewControllerButton* paneButton(QWidget* bar, const QString& name, const QString& titleKey)
{
    auto* button = new QBMainViewControllerButton(bar);
    button->setObjectName(name);
    button->setTag(QBMainViewControllerButton::RightPaneTag);
    button->setTitle(QBLocalizedString(titleKey));
    button->setAutosaveName(name);
    return button;
}

} // namespace

ZVInvoicesController::ZVInvoicesController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    // The data source exists from construction on, before any view: the commands and
    // invoicesDataSource() depend on it.
    setDataSource(std::make_unique<ZVInvoicesDataSource>());
}

ZVInvoicesController::~ZVInvoicesController()
{
    // The bar is made without a parent. Once placed in a window it belongs to its parent widget;
    // if that never happened, nobody else would delete it. When a parent has already deleted it,
    // barView_ is null and nothing is done.
    if (barView_ && !barView_->parentWidget())
        delete barView_.data();
}

ZVInvoicesDataSource* ZVInvoicesController::invoicesDataSource() const
{
    // The cast is unchecked and holds because the constructor installs a ZVInvoicesDataSource;
    // setting a data source of another class would break every forwarded command.
    return static_cast<ZVInvoicesDataSource*>(dataSource());
}

QWidget* ZVInvoicesController::barView()
{
    // view() is called for its effect: the bar, like the buttons and menus behind the accessors
    // below, is made in loadView() and is null before it has run.
    view();
    return barView_;
}

QToolButton* ZVInvoicesController::addButton()
{
    view();
    return addButton_;
}

QMenu* ZVInvoicesController::actionsMenu()
{
    view();
    return actionsMenu_;
}

QMenu* ZVInvoicesController::itemsMenu()
{
    view();
    return itemsMenu_;
}

QBMainViewControllerButton* ZVInvoicesController::invoiceControllerButton()
{
    view();
    return invoiceControllerButton_;
}

QBMainViewControllerButton* ZVInvoicesController::itemControllerButton()
{
    view();
    return itemControllerButton_;
}

QBMainViewControllerButton* ZVInvoicesController::templatesButton()
{
    view();
    return templatesButton_;
}

bool ZVInvoicesController::print(QPagedPaintDevice* device)
{
    return invoicesDataSource()->print(device);
}

bool ZVInvoicesController::validateMenuItem(const QString& command) const
{
    // Commands are accepted with or without the final colon: "print" and "print:" both become
    // "print:" for the comparison.
    const QString action = command.endsWith(QLatin1Char(':')) ? command : command + QLatin1Char(':');
    if (action == QStringLiteral("print:") || action == QStringLiteral("mail:") ||
        action == QStringLiteral("saveAsHTML:") || action == QStringLiteral("createTransaction:"))
        return invoicesDataSource()->validateMenuItem(action);
    // Other commands, "importInvoices:" among them, go to the base class in the form they came in,
    // without an added colon.
    return QBSingleDataSourceSectionsController::validateMenuItem(command);
}

void ZVInvoicesController::mail()
{
    invoicesDataSource()->mail();
}

void ZVInvoicesController::saveAsHTML()
{
    invoicesDataSource()->saveAsHTML();
}

void ZVInvoicesController::createTransaction()
{
    invoicesDataSource()->createTransaction();
}

void ZVInvoicesController::importInvoices()
{
    invoicesDataSource()->import();
}

void ZVInvoicesController::addInvoiceItem()
{
    // canAdd() is asked at each click because the button itself is not disabled when no line can
    // be added.
    ZVInvoiceItemsDataSource* items = invoicesDataSource()->itemsDataSource();
    if (items->canAdd())
        items->add();
}

void ZVInvoicesController::sortAlphabetically()
{
    invoicesDataSource()->itemsDataSource()->sortAlphabetically();
}

// Called from loadView() before the screen's own view is set, so it works on the data sources and
// members directly. The list, the pane and the columns go to the items controller before its
// sections load, and the data source gets that controller only afterwards.
QWidget* ZVInvoicesController::makeItemsPane(QWidget* parent)
{
    ZVInvoiceItemsDataSource* items = invoicesDataSource()->itemsDataSource();
    QBSingleDataSourceSectionsController* itemsController = invoicesDataSource()->itemsController();
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outline = new QBOutlineView(pane);
    outline->setObjectName(QStringLiteral("ZVInvoiceItemsList"));
    drawTextColumnsInCellFont(outline);
    outline->setRootIsDecorated(false); // lines never nest
    layout->addWidget(outline, 1);
    itemsController->setTreeView(outline);
    itemsController->setView(pane);
    itemsController->setTableColumns({column(QStringLiteral("title"), QStringLiteral("InvoiceItemTitle")),
                                      column(QStringLiteral("details"), QStringLiteral("InvoiceItemDetails")),
                                      column(QStringLiteral("quantity"), QStringLiteral("InvoiceItemQuantity")),
                                      column(QStringLiteral("amount"), QStringLiteral("InvoiceItemAmount")),
                                      column(QStringLiteral("taxesTitle"), QStringLiteral("InvoiceItemTaxes")),
                                      column(QStringLiteral("category.fullName"), QStringLiteral("InvoiceItemCategory")),
                                      column(QStringLiteral("total"), QStringLiteral("InvoiceItemTotal"), false)});
    itemsController->loadSections();
    items->setController(itemsController);
    items->observedObjectsDidChange();

    auto* bar = new QWidget(pane);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, 4, 0);
    auto* add = new QToolButton(bar);
    add->setObjectName(QStringLiteral("addInvoiceItem"));
    add->setText(QStringLiteral("+"));
    connect(add, &QToolButton::clicked, this, &ZVInvoicesController::addInvoiceItem);
    barLayout->addWidget(add);
    // The earlier items: a search field as the fixed first entry, then the most used titles.
    auto* earlier = new QToolButton(bar);
    earlier->setObjectName(QStringLiteral("earlierInvoiceItems"));
    earlier->setText(QBLocalizedString(QStringLiteral("EarlierInvoiceItems")));
    earlier->setPopupMode(QToolButton::InstantPopup);
    itemsMenu_ = new QMenu(earlier);
    itemsMenu_->setObjectName(QStringLiteral("ZVEarlierInvoiceItemsMenu"));
    // The field needs no parent here: setDefaultWidget() below gives it to the action, which
    // belongs to the menu.
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("earlierInvoiceItemsSearch"));
    search->setClearButtonEnabled(true);
    auto* searchItem = new QWidgetAction(itemsMenu_);
    searchItem->setDefaultWidget(search);
    // The search must be the menu's first entry, as updateItemsMenu() keeps that one and rebuilds
    // what follows.
    itemsMenu_->addAction(searchItem);
    // Each opening starts from an empty search. clear() emits textChanged only if there was text,
    // so with a field already empty the titles would stay those of the last opening; the explicit
    // update covers that case.
    connect(itemsMenu_, &QMenu::aboutToShow, this, [this, items, search] {
        search->clear();
        items->updateItemsMenu(itemsMenu_, QString());
        // aboutToShow comes before the menu is on screen, so the focus waits for the next turn of
        // the event loop. With the field as context, the call is dropped if the field is deleted
        // first.
        QTimer::singleShot(0, search, [search] { search->setFocus(Qt::PopupFocusReason); });
    });
    // Typing rebuilds the entries while the menu stays open, the search field itself being left in
    // place.
    connect(search, &QLineEdit::textChanged, this,
            [this, items](const QString& text) { items->updateItemsMenu(itemsMenu_, text); });
    earlier->setMenu(itemsMenu_);
    barLayout->addWidget(earlier);
    barLayout->addStretch(1);
    itemControllerButton_ = paneButton(bar, QStringLiteral("invoiceItemControllerButton"), QStringLiteral("InvoiceItems"));
    barLayout->addWidget(itemControllerButton_);
    layout->addWidget(bar);
    // The items data source ties this button to its item editor, so the button has to exist first.
    items->setItemControllerButton(itemControllerButton_);
    return pane;
}

void ZVInvoicesController::makeBar()
{
    ZVInvoicesDataSource* list = invoicesDataSource();
    // Made without a parent, as the bar is not part of the splitter; whoever asks for barView()
    // places it.
    barView_ = new QBBottomBar;
    barView_->setObjectName(QStringLiteral("ZVInvoicesBar"));
    auto* layout = new QHBoxLayout(barView_);
    layout->setContentsMargins(4, 0, 4, 0);
    addButton_ = new QToolButton(barView_);
    addButton_->setObjectName(QStringLiteral("add:"));
    addButton_->setText(QStringLiteral("+"));
    addButton_->setPopupMode(QToolButton::InstantPopup);
    auto* companies = new QMenu(addButton_);
    companies->setObjectName(QStringLiteral("ZVInvoiceCompanyMenu"));
    // The companies as they stand when the menu opens.
    connect(companies, &QMenu::aboutToShow, this, [list, companies] { list->fillCompanyMenu(companies); });
    addButton_->setMenu(companies);
    layout->addWidget(addButton_);

    auto* actions = new QToolButton(barView_);
    actions->setObjectName(QStringLiteral("actions"));
    actions->setText(QStringLiteral("\u2699"));
    actions->setPopupMode(QToolButton::InstantPopup);
    actionsMenu_ = new QMenu(actions);
    actionsMenu_->setObjectName(QStringLiteral("ZVInvoicesActionsMenu"));
    // The name given here becomes the action's object name, and the menu passes it to
    // validateMenuItem() on opening. A name that differs from the ones compared there would be
    // judged by the base class instead.
    const auto addCommand = [this](const QString& name, const QString& titleKey, void (ZVInvoicesController::*slot)()) {
        QAction* action = actionsMenu_->addAction(QBLocalizedString(titleKey));
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
    };
    addCommand(QStringLiteral("mail:"), QStringLiteral("MailInvoices"), &ZVInvoicesController::mail);
    addCommand(QStringLiteral("saveAsHTML:"), QStringLiteral("SaveInvoicesAsHTML"), &ZVInvoicesController::saveAsHTML);
    addCommand(QStringLiteral("createTransaction:"), QStringLiteral("CreateInvoicePayment"),
               &ZVInvoicesController::createTransaction);
    addCommand(QStringLiteral("importInvoices:"), QStringLiteral("ImportInvoices"), &ZVInvoicesController::importInvoices);
    // The actions are enabled or disabled afresh at each opening, so nothing has to follow changes
    // of the selection in between.
    connect(actionsMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : actionsMenu_->actions())
            action->setEnabled(validateMenuItem(action->objectName()));
    });
    actions->setMenu(actionsMenu_);
    layout->addWidget(actions);

    auto* info = new QLabel(barView_);
    info->setObjectName(QStringLiteral("infoLabel"));
    layout->addWidget(info, 1);
    // The data source writes the label's text; the controller only places it.
    list->setInfoLabel(info);

    invoiceControllerButton_ = paneButton(barView_, QStringLiteral("invoiceControllerButton"), QStringLiteral("InvoiceEditor"));
    templatesButton_ = paneButton(barView_, QStringLiteral("invoiceTemplatesButton"), QStringLiteral("InvoiceTemplates"));
    layout->addWidget(invoiceControllerButton_);
    layout->addWidget(templatesButton_);
    // The buttons of the two right panes go to the data source, which links them with the invoice
    // editor and the templates.
    list->setInvoiceControllerButton(invoiceControllerButton_);
    list->setTemplatesButton(templatesButton_);
}

void ZVInvoicesController::loadView()
{
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("ZVInvoicesScreen"));
    auto* listPane = new QWidget(splitter);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    filtersBar_ = new QBFiltersBar(listPane);
    filtersBar_->setObjectName(QStringLiteral("filtersBar"));
    filtersBar_->setAutosaveName(QStringLiteral("Invoices"));
    listLayout->addWidget(filtersBar_);
    auto* outline = new QBOutlineView(listPane);
    outline->setObjectName(QStringLiteral("ZVInvoicesList"));
    drawTextColumnsInCellFont(outline);
    // Invoices never nest: the number column keeps the room of a branch.
    outline->setRootIsDecorated(false);
    sizeToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUserInterfaceSizeDidChangeNotification, nullptr, [this](const QBNotification&) {
            // The search from the whole view reaches the invoices list and the list of lines in
            // the pane below. Only the lists' fonts change: the headers had their size set
            // explicitly in drawTextColumnsInCellFont() and keep it.
            for (auto* list : view()->findChildren<QBOutlineView*>())
                useCellFontSize(list);
        });
    listLayout->addWidget(outline, 1);
    splitter->addWidget(listPane);
    splitter->addWidget(makeItemsPane(splitter));
    // Extra height is shared two to one between the invoices and their lines.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    // The bar is filled through members, not through accessors such as addButton(): those call
    // view(), which has no widget to return until setView() below.
    makeBar();

    setTreeView(outline);
    setView(splitter);
    // Date, amount and progress are closed to editing in place, each by the false at its end.
    setTableColumns({column(QStringLiteral("number"), QStringLiteral("InvoiceNumber")),
                     column(QStringLiteral("date"), QStringLiteral("InvoiceDate"), false),
                     column(QStringLiteral("title"), QStringLiteral("InvoiceTitle")),
                     column(QStringLiteral("type"), QStringLiteral("InvoiceType")),
                     column(QStringLiteral("company.name"), QStringLiteral("InvoiceCompany")),
                     column(QStringLiteral("client.name"), QStringLiteral("InvoiceClient")),
                     column(QStringLiteral("currency.code"), QStringLiteral("InvoiceCurrency")),
                     column(QStringLiteral("amount"), QStringLiteral("InvoiceAmount"), false),
                     column(QStringLiteral("progress"), QStringLiteral("InvoiceProgress"), false)});
    loadSections();
    // The data source gets the controller once tree, view and columns are set and the sections are
    // loaded, and the filters bar after that.
    invoicesDataSource()->setController(this);
    invoicesDataSource()->setFiltersBar(filtersBar_);
    // A database manager set before the view existed found no filters bar to update, so the
    // activities are handed over here.
    updateActivities();
}

void ZVInvoicesController::setDatabaseManager(QBDatabaseManager* manager)
{
    // The base stores the manager first, since updateActivities() reads it back through
    // databaseManager().
    QBSingleDataSourceSectionsController::setDatabaseManager(manager);
    updateActivities();
}

void ZVInvoicesController::updateActivities()
{
    // Before loadView() there is no bar yet; loadView() calls this again at its end, so either
    // order of view and manager works.
    if (!filtersBar_)
        return;
    QBDatabaseManager* manager = databaseManager();
    // Without a manager, or with a document that is no QBDocument, the bar gets null, which also
    // replaces the activities of a document shown before.
    auto* document = dynamic_cast<QBDocument*>(manager ? manager->document() : nullptr);
    filtersBar_->setActivities(document ? &document->activities() : nullptr);
}
