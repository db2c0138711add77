/*
 * Runs the transactions screen: filters bar, column header, the list with a graph and an editor
 * below it, and a bar of buttons. A selection flows from the list to the master data source, the
 * editor and the inline report; the accounts flow to the master, the graph and the statements,
 * situations and positions controllers. When the list changes, the editor is cut back to
 * transactions still listed. Panes and controllers can be set before the view exists: their state
 * is stored, and loadView applies it at its end. The rows are painted by reused cells, so column
 * places are measured and shared with the header as the list paints.
 */
#include "ZVTransactionsController.h"
#include "ZVBalanceGraphController.h"

#include "ZVTransactionCell.h"
#include "ZVTransactionsDataSource.h"
#include "ZVTransactionsScreenProtocols.h"
#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVPerson.h"
#include "controls/QBAlert.h"
#include "controls/QBBottomBar.h"
#include "controls/QBCollapsingView.h"
#include "controls/QBDateField.h"
#include "controls/QBTextField.h"
#include "document/QBDocument.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transaction-editor/ZVTransactionController.h"
#include "transaction-editor/ZVTransactionLinksButton.h"
#include "transactions/ZVTransaction.h"
#include "window/QBFiltersBar.h"
#include "window/QBGroupCell.h"
#include "window/QBOutlineView.h"
#include "window/QBViewController.h"
#include "window/QBTableHeaderView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The splitter's shares: the list three, the editor one (a quarter of the height),
// the graph, when shown, one more.
constexpr int ListShare = 3000;
// Only the ratios count. Without the graph, the editor gets 1000 of 4000, a quarter of the height.
constexpr int EditorShare = 1000;
// Taken from the whole of 5000, so the graph gets a fifth of the full height, which equals a
// quarter of what the list and the editor keep.
constexpr int GraphShare = 1000;
constexpr int PositionsPaneHeight = 180;
constexpr int InlineReportPaneHeight = 240;
// The status mark at the start of a row (the transaction cell's status button and its margin).
constexpr int StatusMarkWidth = 22;
// The columns sets' own margin before their first column.
constexpr int RowsLeftMargin = 4;

// Keys of the saved screen state. Renaming one leaves the value stored under the old name unread,
// and restoreScreenState then keeps the current setting.
const QString GraphShownKey = QStringLiteral("graphShown");
const QString EditorShownKey = QStringLiteral("editorShown");
const QString FiltersBarKey = QStringLiteral("filtersBar");
} // namespace

ZVTransactionsController::ZVTransactionsController(QObject* parent)
    : QBGroupsController(std::make_unique<ZVTransactionsDataSource>(), parent),
      transactionController_(std::make_unique<ZVTransactionController>())
{
    // A new transaction goes to the editor at once, before the list has selected it; listDidUpdate
    // has a case that keeps it there. Without a loaded view there is no field to focus.
    masterDataSource()->setNewTransactionHandler([this](ZVTransaction* transaction) {
        transactionController_->setTransactions({transaction});
        if (isViewLoaded())
            transactionController_->nameField()->makeFirstResponder();
    });
    masterDataSource()->setListUpdateHandler([this] { listDidUpdate(); });
}

// The base class holds the master data source, which therefore outlives this class's members. The
// handlers capture this, so they are taken back first: a late update would otherwise reach a
// controller that is partly destroyed.
ZVTransactionsController::~ZVTransactionsController()
{
    masterDataSource()->setNewTransactionHandler({});
    masterDataSource()->setListUpdateHandler({});
    if (filtersBar_)
        masterDataSource()->setFiltersBar(nullptr);
}

// Measures how far right of the header a transaction row starts, then gives that offset to the
// column sets, the header and the cells. With rows starting 20 pixels in, the sets get a left
// offset of 24 and the cells draw their columns 20 further left. It does nothing until the view,
// the tree and the header all exist.
void ZVTransactionsController::updateRowOffset()
{
    QBOutlineView* outline = treeView();
    QWidget* header = masterDataSource()->tableHeaderView();
    if (!outline || !header || !isViewLoaded())
        return;
    // Where a transaction row starts, measured from the header's start: the cells draw
    // their columns that far left, under the header's titles. Every transaction row starts
    // there: the first one from the top of the screen down is measured, as a row far from
    // the shown ones costs the heights of every row between.
    const QModelIndex top = outline->indexAt(QPoint(0, 0));
    // When nothing lies at the top left point, the walk starts at the model's first row. Rows that
    // hold no transaction, such as group headings, are passed over; a list without transactions
    // leaves the offset as it was.
    for (QModelIndex index = top.isValid() ? top.siblingAtColumn(0) : outline->model()->index(0, 0); index.isValid();
         index = outline->indexBelow(index)) {
        QBTreeNode* node = nodeForIndex(index);
        if (!node || !dynamic_cast<ZVTransaction*>(node->representedObject()))
            continue;
        const QRect rect = outline->visualRect(index);
        if (!rect.isValid())
            return; // not laid out yet: the first paint measures it
        // The row's rectangle is in viewport coordinates. The viewport and the header are both
        // mapped to the common view before the two are compared.
        const int left = rect.left() + outline->viewport()->mapTo(view(), QPoint()).x()
                         - header->mapTo(view(), QPoint()).x();
        // This also ends the repainting: the method runs while the viewport paints, and the update
        // below asks for another paint, which then finds the offset unchanged and stops here.
        if (left == rowOffset_)
            return;
        rowOffset_ = left;
        // The header's titles start where the rows do (the status mark first).
        for (const auto& set : masterDataSource()->columnsSets())
            if (set->name() != u"Splits")
                set->setLeftOffset(left + RowsLeftMargin);
        header->update();
        // The list's own cells draw the rows; the view's factory cells measure them.
        for (const QString& identifier : {ZVAbstractTransactionsDataSource::TransactionCellIdentifier,
                                          ZVAbstractTransactionsDataSource::SmallTransactionCellIdentifier})
            if (ZVTransactionCell* cell = masterDataSource()->transactionCellWithIdentifier(identifier))
                cell->setHeaderOffset(left);
        // The outline's factories made these cells; one deleted since then has left a null
        // pointer, which is skipped.
        for (const QPointer<ZVTransactionCell>& cell : std::as_const(cells_))
            if (cell)
                cell->setHeaderOffset(left);
        outline->viewport()->update();
        return;
    }
}

// Runs before each paint of the rows, after updateRowOffset, and gives the header's sets the width
// the cells will use. The splits' set is left out, as it has no line in the rows.
void ZVTransactionsController::fitHeaderToRows()
{
    QBOutlineView* outline = treeView();
    QWidget* header = masterDataSource()->tableHeaderView();
    if (!outline || !header)
        return;
    // The rows size the sets to the viewport (from the header's start) as they paint: the
    // header takes the same widths, before they paint, so that both show one layout.
    const int width = outline->viewport()->width() + outline->viewport()->mapTo(view(), QPoint()).x()
                      - header->mapTo(view(), QPoint()).x();
    // The header is redrawn only when a width really changed; otherwise each paint of the list
    // would bring a paint of the header with it.
    bool changed = false;
    for (const auto& set : masterDataSource()->columnsSets()) {
        if (set->name() == u"Splits")
            continue;
        QList<double> before;
        for (const auto& column : set->columns())
            before << column->width();
        set->sizeToFitWidth(width);
        // The comparison stops at the first difference, but the outer loop goes on, so the
        // remaining sets are still fitted.
        for (qsizetype i = 0; i < before.size() && !changed; ++i)
            changed = before.at(i) != set->columns().at(i)->width();
    }
    if (changed)
        header->update();
}

void ZVTransactionsController::showNewestRows()
{
    // Rows built now or by a later update: the flag waits for the first rows.
    if (!showsNewestPending_ || !treeView() || treeView()->model()->rowCount() == 0)
        return;
    // Cleared before the scroll, so one change of accounts scrolls once. Later updates leave the
    // user's scroll position alone.
    showsNewestPending_ = false;
    // An account opens at its latest rows: the end of a list by ascending date, else its top.
    const QList<QBSortDescriptor>& sort = masterDataSource()->observer()->sortDescriptors();
    // A list without a sort descriptor counts as ascending by date. One sorted by any other key,
    // or by descending date, opens at its top.
    const bool newestLast = sort.isEmpty() || (sort.first().key() == u"date" && sort.first().ascending());
    // The view lays out lazily: the scroll to the end runs the layout a change of the rows
    // left waiting, so the end is the new one without a second layout of every row.
    if (newestLast)
        treeView()->scrollToBottom();
    else
        treeView()->scrollToTop();
}

// Brings everything that depends on the rows up to date: the offset, the pending scroll, the
// report, then the editor. The master calls it through the handler set in the constructor.
void ZVTransactionsController::listDidUpdate()
{
    // Rows waiting for their layout are measured by the next paint, which lays them out
    // anyway: measuring now would lay out every row at each change.
    if (treeView() && !treeView()->layoutMayBePending())
        updateRowOffset();
    showNewestRows();
    // Without a selection the report charts the listed rows, which just changed.
    if (selectedTransactions().isEmpty())
        feedInlineReport();
    // The editor never keeps a transaction the list no longer shows: it edits the
    // selection still listed, else nothing.
    QList<ZVTransaction*> selection;
    // The master's selection may still hold transactions that are no longer in the list, so each
    // one is checked.
    for (ZVTransaction* transaction : masterDataSource()->selectedTransactions())
        if (masterDataSource()->isListed(transaction))
            selection << transaction;
    QList<ZVTransaction*> edited;
    for (ZVTransaction* transaction : transactionController_->transactions())
        if (masterDataSource()->isListed(transaction))
            edited << transaction;
    // With nothing selected, an editor holding one listed transaction keeps it. An editor holding
    // two, of which one has left the list, is emptied: one listed against two edited fails the
    // size test.
    if (selection.isEmpty() && edited.size() == transactionController_->transactions().size())
        selection = edited; // a new row being entered before the list selects it
    // The editor isn't given the list it already holds, so an update that changes nothing for it
    // doesn't disturb an entry under way.
    if (selection != transactionController_->transactions())
        transactionController_->setTransactions(selection);
}

// Reads the data source that has the selection, which may be that of a group rather than the
// master. Selected rows that aren't transactions are dropped, so the result can be empty while
// something is selected.
QList<ZVTransaction*> ZVTransactionsController::selectedTransactions() const
{
    QList<ZVTransaction*> selection;
    if (QBTreeNodesDataSource* selected = selectedDataSource())
        for (QBRuntimeObject* object : selected->selectedObjects())
            if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
                selection << transaction;
    return selection;
}

// Connected to the outline's selection model in loadView. The editor follows the selection as it
// is, so clearing the selection empties the editor too.
void ZVTransactionsController::selectionChanged()
{
    const QList<ZVTransaction*> selection = selectedTransactions();
    // The master answers the commands of the rows, whichever group shows them.
    syncMasterSelection();
    transactionController_->setTransactions(selection);
    feedInlineReport();
}

// Copies the selection of another group's data source into the master. There is nothing to copy
// when the master itself is the selected one.
void ZVTransactionsController::syncMasterSelection()
{
    QBTreeNodesDataSource* selected = selectedDataSource();
    if (selected && selected != masterDataSource())
        masterDataSource()->setSelectedNodes(selected->selectedNodes());
}

// remove() works on the master's own selection, so the copy must come first, or it would act on
// rows selected earlier. True means the removal was handed to the master, not that the rows are
// gone.
bool ZVTransactionsController::deleteSelection()
{
    const QList<ZVTransaction*> selection = selectedTransactions();
    if (selection.isEmpty())
        return false;
    syncMasterSelection();
    masterDataSource()->remove();
    return true;
}

// Does nothing without a database, without an undo manager or with nothing to undo; redo follows
// the same pattern.
void ZVTransactionsController::undo()
{
    if (QBUndoManager* undoManager = databaseManager() ? databaseManager()->undoManager() : nullptr;
        undoManager && undoManager->canUndo())
        undoManager->undo();
}

void ZVTransactionsController::redo()
{
    if (QBUndoManager* undoManager = databaseManager() ? databaseManager()->undoManager() : nullptr;
        undoManager && undoManager->canRedo())
        undoManager->redo();
}

void ZVTransactionsController::addKeyboardActions(QWidget*)
{
    // New, Undo and Redo are the window's menu commands: a copy here would make their
    // shortcuts ambiguous. The list's Delete goes through the confirmation of the
    // master, whatever group shows the rows.
    if (QAction* remove = action(QStringLiteral("delete:"))) {
        // Cuts all of the action's connections, so that one press runs deleteSelection and nothing
        // beside it. Connecting first would lose the new connection as well.
        disconnect(remove, &QAction::triggered, nullptr, nullptr);
        connect(remove, &QAction::triggered, this, [this] { deleteSelection(); });
    }
}

// The cast needs no check, because the constructor gives the base class a
// ZVTransactionsDataSource.
ZVTransactionsDataSource* ZVTransactionsController::masterDataSource() const
{
    return static_cast<ZVTransactionsDataSource*>(QBGroupsController::masterDataSource());
}

void ZVTransactionsController::setDatabaseManager(QBDatabaseManager* manager)
{
    // The accounts and the edited transactions come from the old database, so they are let go
    // before the base class changes over. Setting the same manager again keeps them.
    if (manager != databaseManager()) {
        setAccounts({});
        transactionController_->setTransactions({});
    }
    QBGroupsController::setDatabaseManager(manager);
    transactionController_->setDatabaseManager(manager);
    if (balanceGraph_)
        balanceGraph_->setDatabaseManager(manager);
    updateActivities();
}

// The filters bar and the database can arrive in either order, so both loadView and
// setDatabaseManager call this. Without a manager, or with a document that isn't a QBDocument, the
// bar gets null.
void ZVTransactionsController::updateActivities()
{
    if (!filtersBar_)
        return;
    QBDatabaseManager* manager = databaseManager();
    auto* document = dynamic_cast<QBDocument*>(manager ? manager->document() : nullptr);
    filtersBar_->setActivities(document ? &document->activities() : nullptr);
}

void ZVTransactionsController::setAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    const QList<ZVAbstractAccount*> before = accounts_;
    masterDataSource()->setAccounts(accounts);
    // Read back from the master rather than taken from the argument, so that the comparison below
    // and the other controllers work with the accounts the list really has.
    accounts_ = masterDataSource()->accounts();
    // Until the list shows the new accounts' rows, the editor edits nothing of the old ones;
    // the list's update then gives it the selection still listed.
    if (accounts_ != before) {
        transactionController_->setTransactions({});
        // Asks for one scroll to the latest rows. It is set only when the accounts differ, so
        // setting the same ones again doesn't move the list.
        showsNewestPending_ = true;
    }
    if (balanceGraph_)
        balanceGraph_->setAccounts(accounts_);
    updateSlots();
    // Serves rows that are already there; if there are none yet, the flag stays set and
    // listDidUpdate tries again.
    showNewestRows();
}

// A controller set late gets the current accounts at once through updateSlots. Null ends the
// updates.
void ZVTransactionsController::setBankStatementsController(ZVBankStatementsControllerProtocol* controller)
{
    bankStatementsController_ = controller;
    updateSlots();
}

void ZVTransactionsController::setSituationsController(ZVSituationsControllerProtocol* controller)
{
    situationsController_ = controller;
    updateSlots();
}

void ZVTransactionsController::setPositionsController(ZVPositionsControllerProtocol* controller)
{
    positionsController_ = controller;
    updatePositionsPane();
}

// Losing the positions also clears the shown flag, so the pane doesn't open by itself when they
// are available again.
void ZVTransactionsController::setPositionsAvailable(bool available)
{
    positionsAvailable_ = available;
    if (!available)
        positionsShown_ = false;
    updatePositionsPane();
}

void ZVTransactionsController::setPositionsShown(bool shown)
{
    // The wish is dropped when there is no controller or the positions aren't available. The click
    // has already checked the button by then, and updatePositionsPane unchecks it.
    positionsShown_ = shown && positionsController_ && positionsAvailable_;
    updatePositionsPane();
}

void ZVTransactionsController::updatePositionsPane()
{
    const bool offered = positionsController_ && positionsAvailable_;
    if (positionsButton_) {
        positionsButton_->setVisible(offered);
        // Without the blocker, setChecked would emit toggled, which calls setPositionsShown and
        // comes back here.
        const QSignalBlocker quiet(positionsButton_);
        positionsButton_->setChecked(positionsShown_);
    }
    // Before the view is loaded there is no layout to put the pane in; loadView calls this method
    // again at its end.
    if (!positionsController_ || !isViewLoaded())
        return;
    QWidget* pane = positionsController_->positionsView();
    pane->setObjectName(QStringLiteral("positionsPane"));
    placePane(pane, positionsShown_, PositionsPaneHeight);
    // A hidden pane computes nothing: it hears of the accounts when it shows.
    if (positionsShown_)
        positionsController_->setAccounts(accounts_);
}

// A pane joins the layout just above the button bar the first time it is shown, and later is only
// shown or hidden. A pane never shown stays out of the view altogether. When both panes have been
// opened, the one added last sits nearest the bar. The height is a minimum, not a fixed size.
void ZVTransactionsController::placePane(QWidget* pane, bool shown, int height)
{
    if (shown && pane->parentWidget() != view()) {
        auto* layout = qobject_cast<QBoxLayout*>(view()->layout());
        pane->setMinimumHeight(height);
        layout->insertWidget(layout->indexOf(barView_), pane);
    }
    if (pane->parentWidget() == view())
        pane->setVisible(shown);
}

void ZVTransactionsController::setInlineReportController(ZVInlineReportControllerProtocol* controller)
{
    inlineReportController_ = controller;
    updateInlineReportPane();
}

// As with the positions, the pane can't be shown without its controller, and the update puts the
// button back in that case.
void ZVTransactionsController::setInlineReportShown(bool shown)
{
    inlineReportShown_ = shown && inlineReportController_;
    updateInlineReportPane();
}

// A selection narrows the report to itself; otherwise it covers every transaction the master's
// observer holds. The optional always has a value here, if only an empty list.
std::optional<QList<ZVTransaction*>> ZVTransactionsController::reportedTransactions() const
{
    const QList<ZVTransaction*> selection = selectedTransactions();
    if (!selection.isEmpty())
        return selection;
    QList<ZVTransaction*> listed;
    for (QBRuntimeObject* object : masterDataSource()->observer()->objects())
        if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
            listed << transaction;
    return listed;
}

// Called at selection changes and list updates alike. While the report is hidden this test is all
// it costs, as the transactions aren't gathered.
void ZVTransactionsController::feedInlineReport()
{
    if (inlineReportController_ && inlineReportShown_)
        inlineReportController_->setTransactions(reportedTransactions());
}

void ZVTransactionsController::updateInlineReportPane()
{
    if (reportButton_) {
        reportButton_->setVisible(inlineReportController_ != nullptr);
        const QString title = inlineReportController_ ? inlineReportController_->title() : QString();
        // A missing controller or an empty title falls back to the localized label, so the button
        // is never blank.
        reportButton_->setText(title.isEmpty() ? QBLocalizedString(QStringLiteral("InlineReport")) : title);
        const QImage icon = inlineReportController_ ? inlineReportController_->icon(inlineReportShown_) : QImage();
        reportButton_->setIcon(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)));
        // Without an icon the style is text only, which leaves no empty place beside the title.
        if (auto* tool = qobject_cast<QToolButton*>(reportButton_.data()))
            tool->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        const QSignalBlocker quiet(reportButton_);
        reportButton_->setChecked(inlineReportShown_);
    }
    if (!inlineReportController_ || !isViewLoaded())
        return;
    QWidget* pane = inlineReportController_->reportView();
    pane->setObjectName(QStringLiteral("inlineReportPane"));
    placePane(pane, inlineReportShown_, InlineReportPaneHeight);
    // Fed after the pane is placed, so a report that has just been shown gets its transactions
    // without waiting for the next selection.
    feedInlineReport();
}

// Passes the current accounts to the controllers that are set, each in the form it takes.
void ZVTransactionsController::updateSlots()
{
    if (bankStatementsController_) {
        // The statements follow exactly one account: with none or two chosen, or with one that
        // isn't a ZVAccount, the controller gets null.
        ZVAccount* single = accounts_.size() == 1 ? dynamic_cast<ZVAccount*>(accounts_.first()) : nullptr;
        bankStatementsController_->setAccount(single);
    }
    if (situationsController_) {
        // From a mixed choice only the people are passed on. With none among the accounts the
        // empty list is still sent, which clears the earlier people.
        QList<ZVPerson*> people;
        for (ZVAbstractAccount* account : std::as_const(accounts_))
            if (auto* person = dynamic_cast<ZVPerson*>(account))
                people << person;
        situationsController_->setSelectedPeople(people);
    }
    // A hidden pane is left out; updatePositionsPane gives it the accounts once it shows.
    if (positionsController_ && positionsShown_)
        positionsController_->setAccounts(accounts_);
}

// Browser ----------------------------------------------------------------------------------------

namespace {

// One maker serves all the controllers. As a static inside a function it is built at first use, so
// it can be set whatever the order in which other statics are initialized.
ZVTransactionsController::BrowserMaker& browserMaker()
{
    static ZVTransactionsController::BrowserMaker maker;
    return maker;
}

} // namespace

// Has to be called before a controller loads its view: makeBar asks for the maker once, and
// without one makes no web site button.
void ZVTransactionsController::setBrowserMaker(BrowserMaker maker)
{
    browserMaker() = std::move(maker);
}

bool ZVTransactionsController::hasBrowserMaker()
{
    return bool(browserMaker());
}

// The first account with a usable site wins. fromUserInput completes what a person types, so a
// bare host name gets a scheme; the scheme test then refuses the rest, such as a local file. An
// empty URL means no account has a usable site.
QUrl ZVTransactionsController::bankWebSite() const
{
    for (ZVAbstractAccount* account : accounts_)
        if (auto* bank = dynamic_cast<ZVAccount*>(account)) {
            const QUrl site = QUrl::fromUserInput(bank->webSite());
            if (!bank->webSite().isEmpty() && site.isValid() && (site.scheme() == u"https" || site.scheme() == u"http"))
                return site;
        }
    return {};
}

// Page 0 is the list and page 1 the browser. Before the view is loaded there are no pages, which
// counts as showing the list.
bool ZVTransactionsController::showsBrowser() const
{
    return pages_ && pages_->currentIndex() == 1;
}

QAbstractButton* ZVTransactionsController::webSiteButton() const
{
    return webSiteButton_;
}

void ZVTransactionsController::setShowsBrowser(bool shows)
{
    // Loads the view if need be, since the pages are used below without a test.
    view();
    const QUrl site = bankWebSite();
    // A wish for the browser without a site or without a maker turns into showing the list.
    if (shows && (site.isEmpty() || !hasBrowserMaker()))
        shows = false;
    if (shows) {
        // The browser is made at the first showing and kept; later calls only hand it the site.
        // Its view is the second page added, which gives it index 1.
        if (!browser_.controller) {
            browser_ = browserMaker()(browserDelegate_);
            if (browser_.controller)
                pages_->addWidget(browser_.controller->view());
        }
        // A maker that gave no controller sends the screen back to the list, and is asked again at
        // the next try.
        if (!browser_.controller)
            shows = false;
        else if (browser_.showSite)
            browser_.showSite(site);
    }
    pages_->setCurrentIndex(shows ? 1 : 0);
    // The list's column titles go with the list.
    if (header_)
        header_->setVisible(!shows);
    if (webSiteButton_) {
        // A refused click has left the button checked, so it is set back here, with its signal
        // blocked to keep this method from running again.
        const QSignalBlocker quiet(webSiteButton_);
        webSiteButton_->setChecked(shows);
    }
}

QWidget* ZVTransactionsController::barView()
{
    // loadView makes the bar, so the view has to be loaded before the pointer is returned.
    // graphPaneContainer does the same.
    view();
    return barView_;
}

QAbstractButton* ZVTransactionsController::graphButton() const
{
    return graphButton_;
}

QBFiltersBar* ZVTransactionsController::filtersBar() const
{
    return filtersBar_;
}

QWidget* ZVTransactionsController::graphPaneContainer()
{
    view();
    return graphPaneContainer_;
}

// Once the pane exists it tells the state itself; the stored flag answers only before that. The
// editor works the same way.
bool ZVTransactionsController::isGraphShown() const
{
    return graphPane_ ? !graphPane_->isCollapsed() : graphShown_;
}

bool ZVTransactionsController::isEditorShown() const
{
    return editorPane_ ? !editorPane_->isCollapsed() : editorShown_;
}

void ZVTransactionsController::setGraphShown(bool shown)
{
    graphShown_ = shown;
    // A changed check emits toggled, which calls this method again. That inner call folds or
    // unfolds the pane, and the outer one then stops at the test below.
    if (graphButton_)
        graphButton_->setChecked(shown);
    // isCollapsed() differing from shown means that the pane is already as wanted. Stopping here
    // keeps the heights the user has set.
    if (!graphPane_ || graphPane_->isCollapsed() != shown)
        return;
    graphPane_->setCollapsed(!shown);
    if (shown && splitter_) {
        QList<int> sizes = splitter_->sizes();
        const int total = std::max(1, sizes.value(0) + sizes.value(1) + sizes.value(2));
        // The graph takes a quarter of the list and editor's room.
        sizes[1] = total * GraphShare / (GraphShare + ListShare + EditorShare);
        // The list alone pays for the graph, and the editor keeps its height. Sizes of 600, 0 and
        // 200 give a total of 800, a graph of 160 and a list of 440. The floor of 1 keeps the
        // list's size positive when there is hardly any room.
        sizes[0] = std::max(1, total - sizes[1] - sizes.value(2));
        splitter_->setSizes(sizes);
    }
}

void ZVTransactionsController::setEditorShown(bool shown)
{
    editorShown_ = shown;
    // Equal values mean the pane is in the opposite state, so it is touched only when something
    // has to change.
    if (editorPane_ && editorPane_->isCollapsed() == shown)
        editorPane_->setCollapsed(!shown);
}

// Asks the panes rather than the stored flags, so what is on screen is what gets saved. Before the
// view is loaded there is no bar, and its key is left out.
void ZVTransactionsController::encodeScreenState(QVariantMap& state) const
{
    state.insert(GraphShownKey, isGraphShown());
    state.insert(EditorShownKey, isEditorShown());
    if (filtersBar_) {
        QVariantMap bar;
        filtersBar_->encodeRestorableState(bar);
        state.insert(FiltersBarKey, bar);
    }
}

// Each value is applied only when it is there and has the type encodeScreenState wrote; otherwise
// the current setting stays. The graph and the editor can be restored before the view is loaded,
// but the bar's state needs the bar to exist.
void ZVTransactionsController::restoreScreenState(const QVariantMap& state)
{
    if (const QVariant graph = state.value(GraphShownKey); graph.typeId() == QMetaType::Bool)
        setGraphShown(graph.toBool());
    if (const QVariant editor = state.value(EditorShownKey); editor.typeId() == QMetaType::Bool)
        setEditorShown(editor.toBool());
    if (const QVariant bar = state.value(FiltersBarKey); filtersBar_ && bar.typeId() == QMetaType::QVariantMap)
        filtersBar_->restoreState(bar.toMap());
}

// Ticks ---------------------------------------------------------------------------------------------------

void ZVTransactionsController::toggleMarkOfSelection()
{
    ZVTransactionsDataSource* list = masterDataSource();
    const QList<ZVTransaction*> selection = selectedTransactions();
    if (!list->canMark() || selection.isEmpty())
        return;
    // One press ticks them all unless all are ticked already.
    bool allMarked = true;
    // With three selected and two of them ticked, this press ticks all three and the next one
    // unticks them.
    for (ZVTransaction* transaction : selection)
        allMarked = allMarked && list->markedTransactions().contains(transaction);
    if (allMarked)
        list->unmarkTransactions(selection);
    else
        list->markTransactions(selection);
    // The rows are painted, not widgets of their own, so a change of marks shows only after a
    // repaint.
    if (treeView())
        treeView()->viewport()->update();
}

// Answers whether the click was used up. The position is in viewport coordinates and is measured
// from the row's left edge: for a row starting at 20, a click at 41 ticks it and one at 42
// doesn't.
bool ZVTransactionsController::clickMarksRow(const QPoint& position)
{
    QBOutlineView* outline = treeView();
    ZVTransactionsDataSource* list = masterDataSource();
    if (!outline || !list->canMark())
        return false;
    const QModelIndex index = outline->indexAt(position);
    QBTreeNode* node = index.isValid() ? nodeForIndex(index) : nullptr;
    auto* transaction = node ? dynamic_cast<ZVTransaction*>(node->representedObject()) : nullptr;
    if (!transaction || position.x() - outline->visualRect(index).left() >= StatusMarkWidth)
        return false;
    list->toggleMark(transaction);
    outline->viewport()->update();
    return true;
}

// Opens the attachments menu when the click falls on the row's "Links" column, and answers whether
// it did. A row without a transaction, or without a cell for its identifier, leaves the click to
// the list.
bool ZVTransactionsController::clickOpensLinks(const QPoint& position)
{
    QBOutlineView* outline = treeView();
    if (!outline)
        return false;
    const QModelIndex index = outline->indexAt(position);
    QBTreeNode* node = index.isValid() ? nodeForIndex(index) : nullptr;
    auto* transaction = node ? dynamic_cast<ZVTransaction*>(node->representedObject()) : nullptr;
    ZVTransactionCell* cell = transaction ? masterDataSource()->transactionCellWithIdentifier(node->viewIdentifier())
                                          : nullptr;
    if (!cell)
        return false;
    // The one cell draws every row: laid out for this row, its button holds this row's links.
    const QRect row = outline->visualRect(index);
    cell->resize(row.size());
    cell->setObjectValue(transaction);
    // linksRect() is in the cell's coordinates; adding the row's corner gives the viewport's,
    // which are those of the click.
    const QRect links = cell->linksRect().translated(row.topLeft());
    if (links.isEmpty() || !links.contains(position))
        return false;
    // popup() returns at once, so the press is reported as handled while the menu is still open.
    cell->linksButton()->itemsMenu()->popup(outline->viewport()->mapToGlobal(links.bottomLeft()));
    return true;
}

bool ZVTransactionsController::eventFilter(QObject* watched, QEvent* event)
{
    // The first real height splits the room: the editor a quarter, the list the rest.
    // The event's type first: the watched widgets may be half destroyed by other events.
    if (event->type() == QEvent::Resize && !splitterSized_ && splitter_ && watched == splitter_
        && splitter_->height() > 0) {
        // Makes this a one-time split, so that later resizes keep the heights the user has
        // dragged.
        splitterSized_ = true;
        const int height = splitter_->height();
        // The graph is taken off first and the editor gets a quarter of the rest. A height of 1000
        // gives 600, 200 and 200 for list, graph and editor; without the graph it gives 750, 0 and
        // 250.
        const int graph = isGraphShown() ? height * GraphShare / (GraphShare + ListShare + EditorShare) : 0;
        const int editor = isEditorShown() ? (height - graph) * EditorShare / (ListShare + EditorShare) : 0;
        splitter_->setSizes({height - graph - editor, graph, editor});
    }
    if (event->type() == QEvent::Paint && treeView() && watched == treeView()->viewport()) {
        // The filter sees the event before the viewport does, so the offset and the widths are
        // settled when the rows draw. The event itself then goes on.
        updateRowOffset();
        fitHeaderToRows();
    }
    // The rows are drawn by one cell each: the status mark's clicks come to the list's viewport.
    if (event->type() == QEvent::MouseButtonPress && treeView() && watched == treeView()->viewport()) {
        auto* press = static_cast<QMouseEvent*>(event);
        // The links are tried only when the status mark didn't take the click. A click that
        // neither takes goes on to the list, which can select the row; a click that was used
        // leaves the selection as it is.
        if (press->button() == Qt::LeftButton
            && (clickMarksRow(press->position().toPoint()) || clickOpensLinks(press->position().toPoint())))
            return true;
    }
    // Space ticks the selection while reconciling (the list's own keys, not the editor's).
    if (event->type() == QEvent::KeyPress && treeView() && watched == treeView() && masterDataSource()->canMark()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With a modifier held the key goes on to the list as usual.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            toggleMarkOfSelection();
            return true;
        }
    }
    return QBGroupsController::eventFilter(watched, event);
}

// Clean-up ------------------------------------------------------------------------------------------------

QDateTime ZVTransactionsController::defaultCleaningDate()
{
    // Proposes to clean everything from before the current year. startOfDay gives the first moment
    // of that day in local time.
    return QDate(QDate::currentDate().year(), 1, 1).startOfDay();
}

bool ZVTransactionsController::cleanTransactionsOlderThan(const QDateTime& date)
{
    // Refuses, with nothing changed, without a library or accounts or when the date is invalid or
    // in the future. The limit is the start of tomorrow, so any time today is accepted.
    auto* manager = dynamic_cast<ZVDatabaseManager*>(databaseManager());
    if (!manager || !manager->library() || accounts_.isEmpty() || !date.isValid()
        || date > QDate::currentDate().addDays(1).startOfDay())
        return false;
    // The work runs on this thread: the alert shows it is under way meanwhile.
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    QBAlert progress(QBLocalizedString(QStringLiteral("CleaningTransactions")), QString(), QString(), {}, window);
    progress.addActivityIndicator();
    if (window && window->isVisible()) {
        progress.show();
        // Lets the alert paint before the thread is busy. User input is held back, so no click or
        // key is handled between the checks above and the cleaning.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Qt stacks override cursors, so this one needs exactly one restore after the work.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    manager->library()->cleanTransactionsOlderThan(date, accounts_);
    QApplication::restoreOverrideCursor();
    progress.hide();
    return true;
}

// Asks for a date, then leaves the work to cleanTransactionsOlderThan when the alert ends. Without
// accounts or a database there is nothing to ask.
void ZVTransactionsController::cleanTransactions()
{
    if (accounts_.isEmpty() || !databaseManager())
        return;
    auto* alert = new QBAlert(QBLocalizedString(QStringLiteral("CleanTransactions")),
                              QBLocalizedString(QStringLiteral("CleanTransactionsMessage")),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBLocalizedString(QStringLiteral("CleanTransactionsButton"))});
    alert->setObjectName(QStringLiteral("CleanTransactions"));
    auto* field = new QBDateField;
    field->setObjectName(QStringLiteral("cleaningDate"));
    field->setObjectValue(defaultCleaningDate());
    alert->setAccessoryView(field);
    // The controller or the field may be gone by the time the alert ends; these guarded pointers
    // turn null with them.
    QPointer<ZVTransactionsController> self(this);
    QPointer<QBDateField> date(field);
    auto ended = [self, date](QBAlert* shown, qint64 index) {
        // A field that no longer exists gives an invalid date, which the cleaning refuses.
        const QDateTime chosen = date ? date->objectValue().toDateTime() : QDateTime();
        shown->deleteLater();
        // Index 0 is the clean button, the only one in the list given above; any other answer ends
        // here without a change.
        if (!self || index != 0)
            return;
        // The accounts aren't captured with the date: the cleaning uses those the controller has
        // when the alert ends.
        if (!self->cleanTransactionsOlderThan(chosen)) {
            auto* refused = new QBAlert(QBLocalizedString(QStringLiteral("CleanTransactions")),
                                        QBLocalizedString(QStringLiteral("CleanTransactionsFutureDate")), QString(),
                                        {QBFrameworkLocalizedString(QStringLiteral("OK"))});
            refused->setObjectName(QStringLiteral("CleanTransactionsRefused"));
            refused->showInWindow(self->isViewLoaded() ? self->view()->window() : nullptr,
                                  [](QBAlert* done, qint64) { done->deleteLater(); });
        }
    };
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    auto* document = dynamic_cast<QBDocument*>(databaseManager()->document());
    if (document)
        alert->showInWindow(window, document->activities(), std::move(ended));
    else
        alert->showInWindow(window, std::move(ended));
}

// View ----------------------------------------------------------------------------------------------------

QWidget* ZVTransactionsController::makeBar(QWidget* parent)
{
    // The buttons share one pattern: toggled calls the matching setter, and the setter or its
    // update method puts the check back when the wish was refused.
    auto* bar = new QBBottomBar(parent);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* graph = new QToolButton(bar);
    graph->setObjectName(QStringLiteral("graphButton"));
    graph->setText(QBLocalizedString(QStringLiteral("Graph")));
    graph->setCheckable(true);
    // Set before the connection is made, so the stored state doesn't call setGraphShown while the
    // view is still being built.
    graph->setChecked(graphShown_);
    connect(graph, &QToolButton::toggled, this, [this](bool on) { setGraphShown(on); });
    layout->addWidget(graph);
    auto* positions = new QToolButton(bar);
    positions->setObjectName(QStringLiteral("positionsButton"));
    positions->setText(QBLocalizedString(QStringLiteral("Positions")));
    positions->setCheckable(true);
    connect(positions, &QToolButton::toggled, this, [this](bool on) { setPositionsShown(on); });
    layout->addWidget(positions);
    // Its visibility and check are settled by updatePositionsPane at the end of loadView, as
    // updateInlineReportPane does for the report button.
    positionsButton_ = positions;
    auto* report = new QToolButton(bar);
    report->setObjectName(QStringLiteral("reportButton"));
    report->setCheckable(true);
    connect(report, &QToolButton::toggled, this, [this](bool on) { setInlineReportShown(on); });
    layout->addWidget(report);
    reportButton_ = report;
    // The other features' buttons (reconcile, inline report) follow; the bank site's goes last.
    layout->addStretch(1);
    graphButton_ = graph;
    // Decided once, while the bar is built: a maker set later doesn't add the button to this bar.
    if (hasBrowserMaker()) {
        auto* site = new QToolButton(bar);
        site->setObjectName(QStringLiteral("webSiteButton"));
        site->setText(QBLocalizedString(QStringLiteral("WebSite")));
        site->setCheckable(true);
        connect(site, &QToolButton::toggled, this, [this](bool on) { setShowsBrowser(on); });
        layout->addWidget(site);
        webSiteButton_ = site;
    }
    return bar;
}

// Builds the widgets from top to bottom, hands the tree and the view to the base class, loads the
// sections, then connects events and applies the stored states. The steps from setTreeView on
// depend on their order.
void ZVTransactionsController::loadView()
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ZVTransactionsDataSource* list = masterDataSource();
    // The bar's stored state is the document's; saved conditions and the advanced filter stay loaded.
    auto* bar = new QBFiltersBar(container);
    bar->setObjectName(QStringLiteral("filtersBar"));
    bar->setAutosaveName(QStringLiteral("Transactions"));
    bar->setShowsSortButton(true);
    bar->setAllowsCustomization(true);
    bar->loadSavedConditionsController();
    bar->loadConditionsController();
    layout->addWidget(bar);
    filtersBar_ = bar;
    auto* header = new QBTableHeaderView(container);
    layout->addWidget(header);
    header_ = header;
    // The list's page, and the bank's site in the browser's page once it is made.
    pages_ = new QStackedWidget(container);
    pages_->setObjectName(QStringLiteral("transactionsPages"));
    layout->addWidget(pages_, 1);
    // The list takes the room; the graph and the editor below it fold open and shut.
    auto* splitter = new QSplitter(Qt::Vertical, pages_);
    // A drag can't squeeze a pane to nothing; folding goes through the collapsing views instead.
    splitter->setChildrenCollapsible(false);
    pages_->addWidget(splitter);
    splitter_ = splitter;
    auto* outline = new QBOutlineView(splitter);
    // Names the kept sort order and collapsed months.
    outline->setAutosaveName(QStringLiteral("Transactions"));
    // The list, the graph and the editor are added in this order and get the indexes 0, 1 and 2,
    // which setGraphShown and eventFilter rely on for their sizes.
    splitter->addWidget(outline);
    for (const bool small : {false, true})
        outline->registerCellView(small ? ZVAbstractTransactionsDataSource::SmallTransactionCellIdentifier
                                        : ZVAbstractTransactionsDataSource::TransactionCellIdentifier,
                                  [this, list, small] {
                                      auto cell = std::make_unique<ZVTransactionCell>(list, small);
                                      // A cell made late must start with the offset already
                                      // measured: updateRowOffset stops when the offset hasn't
                                      // changed, so it wouldn't reach this cell.
                                      cell->setHeaderOffset(rowOffset_);
                                      // The cell itself goes to the caller; only a guarded pointer
                                      // stays here for later changes of the offset.
                                      cells_ << QPointer<ZVTransactionCell>(cell.get());
                                      return cell;
                                  });
    auto* graphPane = new QBCollapsingView(splitter);
    graphPane->setObjectName(QStringLiteral("graphPane"));
    graphPane->setCollapsingOrientation(Qt::Vertical);
    auto* graphLayout = new QVBoxLayout(graphPane);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    graphPaneContainer_ = new QWidget(graphPane);
    graphPaneContainer_->setObjectName(QStringLiteral("graphPaneContainer"));
    graphPaneContainer_->setLayout(new QVBoxLayout);
    graphPaneContainer_->layout()->setContentsMargins(0, 0, 0, 0);
    graphLayout->addWidget(graphPaneContainer_);
    // Made only now, so it is given the database and the accounts set so far. From here on
    // setDatabaseManager and setAccounts pass changes to it.
    balanceGraph_ = std::make_unique<ZVBalanceGraphController>();
    balanceGraph_->setDatabaseManager(databaseManager());
    balanceGraph_->setAccounts(accounts_);
    graphPaneContainer_->layout()->addWidget(balanceGraph_->view());
    splitter->addWidget(graphPane);
    // The editor scrolls inside its pane, so that its form never squeezes the list.
    auto* editorPane = new QBCollapsingView(splitter);
    editorPane->setObjectName(QStringLiteral("editorPane"));
    editorPane->setCollapsingOrientation(Qt::Vertical);
    auto* editorLayout = new QVBoxLayout(editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    auto* editorScroll = new QScrollArea(editorPane);
    editorScroll->setFrameShape(QFrame::NoFrame);
    // The form fills the pane while there is room and scrolls once the pane is smaller than the
    // form's minimum size.
    editorScroll->setWidgetResizable(true);
    editorScroll->setWidget(transactionController_->view());
    editorScroll->setMinimumHeight(0);
    editorLayout->addWidget(editorScroll);
    splitter->addWidget(editorPane);
    // Extra height goes to the list alone; the graph and the editor keep theirs when the window
    // grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 0);
    // A provisional split: eventFilter works out the real heights at the first resize that has
    // one.
    splitter->setSizes({ListShare, 0, EditorShare});
    graphPane_ = graphPane;
    editorPane_ = editorPane;
    // Starts folded, to agree with the size of 0 above. The call to setGraphShown further down
    // unfolds it if the stored flag says so.
    graphPane->setCollapsed(true);
    barView_ = makeBar(container);
    layout->addWidget(barView_);
    setTreeView(outline);
    setView(container);
    // updateRowOffset and fitHeaderToRows get the header from the master and do nothing while it
    // has none.
    list->setTableHeaderView(header);
    loadSections();
    list->updateTableHeader();
    header->setTableView(outline);
    list->setFiltersBar(bar);
    updateActivities();
    // Connected after the tree is set and the sections are loaded: a view gets a new selection
    // model along with a new model, and a connection to the earlier one would stay silent.
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ZVTransactionsController::selectionChanged);
    // The viewport receives the paints and mouse presses, the outline the keys, and the splitter
    // the resize; eventFilter tells them apart by the watched object.
    outline->viewport()->installEventFilter(this);
    outline->installEventFilter(this);
    splitter->installEventFilter(this);
    addKeyboardActions(container);
    // The panes, the bar and the buttons exist now, so what was set before the view was loaded
    // takes effect in these last calls.
    setGraphShown(graphShown_);
    setEditorShown(editorShown_);
    updatePositionsPane();
    updateInlineReportPane();
}
