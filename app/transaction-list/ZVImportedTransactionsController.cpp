/*
 * Joins the created and the existing transactions' lists into one review view and handles what the
 * user does there. The created list's data source gets the existing one as partner, plus two
 * callbacks: one asks before a reconciliation with differing amounts, the other refreshes the
 * badges. A badge click selects its row and opens the choices pop-up, whose button passes the
 * action to changeAction; that call may come back through confirmDifference before anything is
 * applied. A session must be set after its database manager, which setSession takes care of.
 */
#include "transaction-list/ZVImportedTransactionsController.h"

#include "controls/QBAlert.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "platform/QBLocalizedString.h"
#include "transaction-list/ZVExistingTransactionsController.h"
#include "transaction-list/ZVExistingTransactionsDataSource.h"
#include "transaction-list/ZVImportReviewCell.h"
#include "transaction-list/ZVImportedTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "window/QBFiltersBar.h"
#include "window/QBOutlineView.h"
#include "window/QBTableHeaderView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The reconcile button's title and the alert's message are looked up with
// ZVImportSessionController; the action names are looked up without it.
QString text(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("ZVImportSessionController"));
}

} // namespace

ZVImportedTransactionsController::ZVImportedTransactionsController(QObject* parent)
    : QBGroupsController(std::make_unique<ZVImportedTransactionsDataSource>(), parent)
    , existing_(std::make_unique<ZVExistingTransactionsController>())
{
    // The initialiser list has built both data sources by now, so they can be linked before any
    // view exists.
    ZVImportedTransactionsDataSource* list = importedDataSource();
    list->setExistingTransactionsDataSource(existing_->existingDataSource());
    list->setDifferenceConfirmation(
        [this](const QString& key, const std::function<void()>& proceed) { confirmDifference(key, proceed); });
    list->setChoicesChangedHandler([this] { updateBadges(); });
}

// This body runs before existing_ and the base class are destroyed, so the widgets go while both
// data sources still live. The QPointers turn null when a parent widget has already deleted its
// children, which prevents a second delete.
ZVImportedTransactionsController::~ZVImportedTransactionsController()
{
    if (choices_)
        delete choices_.data();
    // The rows and bars point at the lists' data sources: they go before them.
    if (reviewView_)
        delete reviewView_.data();
}

ZVImportedTransactionsDataSource* ZVImportedTransactionsController::importedDataSource() const
{
    // The static_cast rests on the constructor, which gives the base class a data source of this
    // type.
    return static_cast<ZVImportedTransactionsDataSource*>(masterDataSource());
}

void ZVImportedTransactionsController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBGroupsController::setDatabaseManager(manager);
    // Both lists must share one manager, since a match joins transactions of the two.
    existing_->setDatabaseManager(manager);
}

void ZVImportedTransactionsController::setSession(ZVImportSession* session)
{
    if (session)
        setDatabaseManager(session->databaseManager());
    // Called for its effect, not its result: the views are in place before the session fills the
    // lists.
    reviewView();
    importedDataSource()->setSession(session);
    if (!session) {
        if (choices_)
            choices_->hide();
        // The manager goes last on a null session: the call above has by then emptied the created
        // list and cleared the existing list's window.
        setDatabaseManager(nullptr);
    }
}

QWidget* ZVImportedTransactionsController::reviewView()
{
    if (reviewView_)
        return reviewView_;
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("importReviewLists"));
    splitter->addWidget(view());
    splitter->addWidget(existing_->view());
    // Neither list can be dragged down to nothing, so both stay visible.
    splitter->setChildrenCollapsible(false);
    reviewView_ = splitter;
    return splitter;
}

void ZVImportedTransactionsController::loadView()
{
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("importedTransactionsView"));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ZVImportedTransactionsDataSource* list = importedDataSource();
    auto* bar = new QBFiltersBar(container);
    bar->setObjectName(QStringLiteral("filtersBar"));
    layout->addWidget(bar);
    auto* header = new QBTableHeaderView(container);
    layout->addWidget(header);
    auto* outline = new QBOutlineView(container);
    outline->setObjectName(QStringLiteral("importedTransactionsOutline"));
    layout->addWidget(outline, 1);
    // The outline runs the cell factories after this method has returned, and the click handlers
    // run later still, so they check a QPointer before using the controller.
    QPointer<ZVImportedTransactionsController> self(this);
    for (const bool small : {false, true})
        outline->registerCellView(small ? ZVImportedTransactionsDataSource::SmallTransactionCellIdentifier
                                        : ZVImportedTransactionsDataSource::TransactionCellIdentifier,
                                  [self, list, small] {
                                      // The last argument makes this a created transaction's cell,
                                      // which is why the click handler can count on badgeButton()
                                      // as the anchor.
                                      auto cell = std::make_unique<ZVImportReviewCell>(list, small, true);
                                      QObject::connect(cell.get(), &ZVImportReviewCell::badgeClicked, self.data(),
                                                       [self](ZVImportReviewCell* clicked) {
                                                           // The transaction is read at the click, not when the
                                                           // cell is made, because setObjectValue can give the
                                                           // cell another one.
                                                           if (self)
                                                               self->showChoicesForTransaction(clicked->transaction(),
                                                                                               clicked->badgeButton());
                                                       });
                                      return cell;
                                  });
    setTreeView(outline);
    setView(container);
    list->setTableHeaderView(header);
    loadSections();
    list->updateTableHeader();
    header->setTableView(outline);
    list->installFiltersBar(bar);
}

// Choices ------------------------------------------------------------------------------------------

QList<QToolButton*> ZVImportedTransactionsController::choiceButtons() const
{
    // The list is empty once the pop-up has closed: closing deletes the frame and choices_ turns
    // null.
    return choices_ ? choices_->findChildren<QToolButton*>() : QList<QToolButton*>{};
}

void ZVImportedTransactionsController::showChoicesForTransaction(ZVTransaction* transaction, QWidget* anchor)
{
    ZVImportedTransactionsDataSource* list = importedDataSource();
    if (!transaction || !list->session())
        return;
    // changeAction works on the selection, so the pressed row must be the whole of it; a selection
    // that already is just this row is not set again.
    if (list->selectedTransactions() != QList<ZVTransaction*>{transaction})
        list->setSelectedObjects({transaction});
    if (choices_)
        delete choices_.data();
    auto* popUp = new QFrame(anchor ? anchor->window() : nullptr, Qt::Popup);
    popUp->setObjectName(QStringLiteral("importChoices"));
    popUp->setAttribute(Qt::WA_DeleteOnClose);
    popUp->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(popUp);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);
    const ZVImportedTransactionAction* current = list->actionOf(transaction);
    QToolButton* currentButton = nullptr;
    for (const ZVImportedTransactionAction* action : ZVImportedTransactionsDataSource::choices()) {
        const bool reconcile = action == ZVImportedTransactionAction::reconcileAction();
        const QString title = reconcile ? text(QStringLiteral("ReconcileWithSelectedExistingTransactions"))
                                        : QBLocalizedString(action->name());
        auto* button = new QToolButton(popUp);
        button->setObjectName(action->name());
        button->setAutoRaise(true);
        const QPixmap badge = ZVImportReviewCell::badgeImage(title, action->color());
        button->setIcon(QIcon(badge));
        button->setIconSize(badge.size());
        button->setToolTip(title);
        // Reconciling stays disabled until the existing list has a selection. The state is read
        // once, as the pop-up is built.
        button->setEnabled(list->canChooseAction(action));
        QPointer<ZVImportedTransactionsController> self(this);
        // The pop-up closes first, since changeAction may open an alert. Qt defers the deletion on
        // close to the event loop, so the button and this handler survive until the handler
        // returns.
        connect(button, &QToolButton::clicked, this, [self, action, popUp] {
            popUp->close();
            if (self)
                self->importedDataSource()->changeAction(action);
        });
        row->addWidget(button);
        // choices() leaves out noAction(), so for a transaction without a choice currentButton
        // stays null and the pop-up is centred on the badge's left edge.
        if (action == current)
            currentButton = button;
    }
    choices_ = popUp;
    // Lays out the row, so that the button's x and the pop-up's width used below are final.
    popUp->adjustSize();
    if (anchor) {
        // The current action's button over the badge, inside the badge's screen.
        const QPoint origin = anchor->mapToGlobal(QPoint(0, 0));
        const int shift = currentButton ? currentButton->x() : popUp->width() / 2;
        QPoint place(origin.x() - shift, origin.y() - 4);
        if (const QScreen* screen = anchor->screen()) {
            const QRect frame = screen->availableGeometry();
            // Keeps the pop-up on the screen sideways. With a screen from 0 to 1919, a pop-up 300
            // wide and a wanted x of 1700, the limit is 1619 and the pop-up moves there. The inner
            // max covers a pop-up wider than the screen, as std::clamp needs an upper bound not
            // below the lower one.
            place.setX(std::clamp(place.x(), frame.left(), std::max(frame.left(), frame.right() - popUp->width())));
        }
        popUp->move(place);
    }
    popUp->show();
}

void ZVImportedTransactionsController::confirmDifference(const QString& messageKey, const std::function<void()>& proceed)
{
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Warning")), text(messageKey),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window);
    alert->setObjectName(QStringLiteral("reconcileDifferenceAlert"));
    // The continuation is copied into the handler, as the answer may come after this method has
    // returned.
    alert->showInWindow(window, [proceed](QBAlert* shown, qint64 index) {
        // Dismissing the alert counts as a refusal, like Cancel; in both cases proceed is dropped
        // and nothing changes.
        if (index != shown->cancelButtonIndex() && index != QBAlert::DismissedIndex)
            proceed();
        shown->deleteLater();
    });
}

void ZVImportedTransactionsController::updateBadges()
{
    if (isViewLoaded())
        for (ZVImportReviewCell* cell : view()->findChildren<ZVImportReviewCell*>())
            cell->updateBadge();
    // A choice also changes which existing transactions are matched, so the other list's badges
    // are refreshed too.
    existing_->updateBadges();
}
