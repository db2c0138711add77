/*
 * Feeds the sidebar's account tree and keeps three things in step with it: the transactions
 * screen, the totals strip and one cached cell per row. Changes in the library arrive through the
 * observer callbacks, which reload single rows at once and queue the strip's recalculation through
 * a buffered call. Dropped quick-entry cards are checked, decoded, turned into transactions of the
 * target account and then removed from the exchange file, all in one undo group. Printing walks
 * the observer's objects and reads the strip for its total line. Several callbacks hold a pointer
 * to the data source, so the destructor cuts them off before the members go.
 */
#include "ZVAccountsDataSource.h"

#include "ZVAccountCell.h"
#include "ZVAccountsBalanceView.h"
#include "ZVAllAccountsView.h"
#include "ZVLTransactionCoder.h"
#include "ZVSharedDataManager.h"
#include "ZVUnclassifiedTransactionsController.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVPersonContactRecord.h"
#include "controls/QBAlert.h"
#include "controls/QBColorExtensions.h"
#include "controls/QBPeoplePickerController.h"
#include "controls/QBPopover.h"
#include "controls/QBPrintOperation.h"
#include "controls/QBTablePrintView.h"
#include "controls/QBVCardReader.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBImageExtensions.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBPredicate.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "window/QBLibraryTreeFilter.h"
#include "window/QBFiltersBar.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBSectionsControllerProtocol.h"
#include "window/QBTablePrintViewColumns.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSet>

QB_DEFINE_RUNTIME_CLASS(ZVAccountsDataSource, QBTreeNodesDataSource,
                        [](QBClassBuilder<ZVAccountsDataSource>&) {})

// Watches the application's key events for Alt (the Option key of other systems):
// pressed flips the badges, released or the window losing the focus flips them back,
// so that a release outside the window never leaves them inverted.
class ZVAccountsDataSource::AltKeyFilter : public QObject {
public:
    // Without an application object no filter is installed and the badges simply stay as they are.
    // QObject's destructor removes an installed filter, so destroying this object is enough to
    // stop the events.
    explicit AltKeyFilter(ZVAccountsDataSource* dataSource) : dataSource_(dataSource)
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application-wide filter can see the same key event several times as it travels from
        // the window to a widget and its parents. That does no harm, because setInverseBadgeMode
        // returns at once when the mode is unchanged.
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // Alt itself is decided by press or release. Another key arriving without the Alt
            // modifier shows that Alt is no longer held, so it also ends the mode, which covers a
            // release that went unseen.
            if (key->key() == Qt::Key_Alt)
                dataSource_->setInverseBadgeMode(event->type() == QEvent::KeyPress);
            else if (!(key->modifiers() & Qt::AltModifier))
                dataSource_->setInverseBadgeMode(false);
            break;
        }
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
            dataSource_->setInverseBadgeMode(false);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event); // passed on unchanged
    }

private:
    ZVAccountsDataSource* dataSource_;
};

namespace {

// Builds "keyPath operator value" as a tree of expressions. The value goes in as a constant and is
// not parsed as predicate text, so quotes or operators inside it have no effect.
QBPredicate keyPathPredicate(const QString& keyPath, const QVariant& value, QBPredicate::PredicateOperatorType type,
                             unsigned options = 0)
{
    return QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath(keyPath),
                                            QBExpression::expressionForConstantValue(value),
                                            QBPredicate::DirectPredicateModifier, type, options);
}

void showErrorAlert(const QBError& error)
{
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Error")), error.message(),
                              QBFrameworkLocalizedString(QStringLiteral("OK")), {});
    // Nothing here keeps the pointer, so the alert has to delete itself once it is closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showUsingBlock({});
}

// The account's own currency wins, then the first currency of its library. The result is null when
// there is no library or it has no currency, so callers must be able to pass a null currency on.
const ZVCurrency* currencyOfAccount(const ZVAbstractAccount* account)
{
    if (account->currency())
        return account->currency();
    const ZVLibrary* library = ZVLibrary::libraryOf(account->databaseManager());
    return library ? library->firstCurrency() : nullptr;
}

// Undo puts the notes back into the exchange file, redo takes them out again. The steps
// outlive the data source, so they hold the file's manager only.
void registerFileStep(QBUndoManager* undo, const QPointer<ZVSharedDataManager>& file,
                      const QList<ZVLTransaction>& records, const QBTreeNodesDataSource::ErrorPresenter& presenter,
                      bool removed)
{
    // The lambda keeps its own copies of the records and the presenter, so a step can run long
    // after the drop that made it. With removed set it puts the records back, otherwise it takes
    // them out.
    undo->registerUndo(file.data(), [undo, file, records, presenter, removed] {
        // Once the file's manager is gone the step does nothing and registers no opposite step, so
        // the chain of undo and redo ends here.
        if (!file)
            return;
        const bool done = removed ? file->updateUnclassifiedTransactions([&records](QList<ZVLTransaction>& list) {
            // Records whose ID is already in the file are skipped, so putting them back does not
            // double them. With A in the file and A and B to restore, B alone is appended.
            QSet<QString> present;
            for (const ZVLTransaction& record : std::as_const(list))
                present.insert(record.ID());
            for (const ZVLTransaction& record : records)
                if (!present.contains(record.ID()))
                    list.append(record);
        })
                                  : file->removeUnclassifiedTransactions(records);
        if (!done)
            presenter(QBError(QStringLiteral("ZVAccountsDataSource"), 2,
                              QBLocalizedString(QStringLiteral("UnclassifiedTransactionsNotRestored"))));
        // Registers the opposite step from inside the running one, with the flag flipped: restore,
        // then remove, then restore again. This happens after a failed write too, so the sequence
        // is kept.
        registerFileStep(undo, file, records, presenter, !removed);
    });
}

} // namespace

// The members are initialised in the order the class declares them. The strip is built from
// defaults_, so defaults_ must stay declared before it.
ZVAccountsDataSource::ZVAccountsDataSource(QBUserDefaults* defaults)
    : QBTreeNodesDataSource(QStringLiteral("Accounts"))
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
    , transactionsController_(std::make_unique<ZVTransactionsController>())
    , allAccountsView_(new ZVAllAccountsView(defaults_))
    , dropErrorPresenter_(showErrorAlert)
    , altKeyFilter_(std::make_unique<AltKeyFilter>(this))
    , cellsOwner_(std::make_unique<QWidget>())
{
    transactionsController_->setAccountsDataSource(this);
    setObjectsClass(&ZVAccount::staticClass());
    setGroupsClass(&ZVAccountsGroup::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setCanBeOrdered(true);

    // Stored objects answer "isLeaf": a group is never a leaf, even while empty.
    auto observer = std::make_unique<QBObserver>(QStringLiteral("accounts"), QStringLiteral("accounts"),
                                                 QStringLiteral("isLeaf"));
    // A change of the library's "accounts" list itself is reported to
    // observerObservedObjectDidChangeValue, while the key paths of the single accounts go to
    // observerRepresentedObjectDidChangeValue.
    observer->setObservedObjectsDelegateKeyPaths({QStringLiteral("accounts")});
    observer->setUpdateKeyPaths({QStringLiteral("name"), QStringLiteral("hidden")});
    // "includedInTotal" is reported to the delegate but is not among the update key paths above,
    // since it affects the strip's sum and not which rows the tree shows.
    observer->setDelegateKeyPaths({QStringLiteral("name"), QStringLiteral("hidden"), QStringLiteral("includedInTotal")});
    setObserver(std::move(observer));

    // Has to follow setObserver, because updateFilterPredicate returns without doing anything
    // while there is no observer.
    updateFilterPredicate();
    // The callback captures this, so the token is kept for the destructor to unregister it.
    showsHiddenItemsToken_ = defaults_->addObserver(ShowsHiddenItemsKey, [this](const QVariant&) {
        updateFilterPredicate();
    });
}

// The living flag is cleared first, so a people picker still open finds it false and adds nothing.
// The transactions controller holds a pointer back to this object and is destroyed while the rest
// is intact. The defaults observer, the key filter and any queued strip update go next, as each of
// them would otherwise call into a destroyed object.
ZVAccountsDataSource::~ZVAccountsDataSource()
{
    *living_ = false;
    transactionsController_.reset();
    defaults_->removeObserver(showsHiddenItemsToken_);
    altKeyFilter_.reset();
    QBBufferedCaller::clearInvocationsForTarget(this);
    // The strip is ours until the sidebar adopts it.
    if (allAccountsView_ && !allAccountsView_->parent())
        delete allAccountsView_.data();
}

ZVAllAccountsView* ZVAccountsDataSource::allAccountsView() const
{
    return allAccountsView_;
}

// Replaces the strip and fills the new one straight away. The old one is deleted here if it has no
// parent, otherwise its parent keeps owning it. Passing null leaves the data source without a
// strip, which its users check for.
void ZVAccountsDataSource::setAllAccountsView(ZVAllAccountsView* view)
{
    if (allAccountsView_ == view)
        return;
    if (allAccountsView_ && !allAccountsView_->parent())
        delete allAccountsView_.data();
    allAccountsView_ = view;
    updateAllAccountsView();
}

ZVSharedDataManager* ZVAccountsDataSource::sharedDataManager() const
{
    // Looked up on each call, so without an explicit manager the shared one is used as it is at
    // that moment.
    return sharedDataManager_ ? sharedDataManager_ : ZVSharedDataManager::sharedManager();
}

void ZVAccountsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    // The base class goes first because updateAllAccountsView below reads databaseManager() and
    // must see the new document.
    QBTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
    transactionsController_->setDatabaseManager(manager);
    if (allAccountsView_)
        allAccountsView_->balanceView()->setDatabaseManager(manager);
    updateAllAccountsView();
}

void ZVAccountsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // The base class must store the selection before selectedObjects() is read.
    QBTreeNodesDataSource::setSelectedNodes(nodes);
    QList<ZVAbstractAccount*> accounts;
    // Objects that are not accounts are dropped from the list. An empty selection still reaches
    // the controller as an empty list, so it does not keep the previous accounts.
    for (QBRuntimeObject* object : selectedObjects())
        if (auto* account = dynamic_cast<ZVAbstractAccount*>(object))
            accounts.append(account);
    transactionsController_->setAccounts(accounts);
}

// Filter ------------------------------------------------------------------------------------------

void ZVAccountsDataSource::updateFilterPredicate()
{
    if (!observer())
        return;
    observer()->setFilterPredicate(
        QBLibraryTreeFilter::namedAndShown(searchString(), defaults_->boolForKey(ShowsHiddenItemsKey)));
}

// Totals strip ------------------------------------------------------------------------------------

void ZVAccountsDataSource::updateAllAccountsView()
{
    if (!allAccountsView_)
        return;
    ZVAccountsBalanceView* balanceView = allAccountsView_->balanceView();
    // The manager is set before the accounts so that both belong to the same document. Without a
    // library the list stays empty, which clears the accounts of the previous document from the
    // strip.
    balanceView->setDatabaseManager(databaseManager());
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    QList<ZVAbstractAccount*> accounts;
    if (library)
        for (ZVAccount* account : library->includedInTotalAccounts())
            accounts.append(account);
    balanceView->setAccounts(accounts);
}

void ZVAccountsDataSource::requestAllAccountsViewUpdate()
{
    // The call is queued under a fixed name, so many changes in a row lead to one recalculation.
    // It runs later with a captured this, which is why the destructor clears the invocations of
    // this target.
    QBBufferedCaller::forTarget(this).send(QStringLiteral("updateAllAccountsView"), [this] { updateAllAccountsView(); });
}

void ZVAccountsDataSource::observerObservedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                                const QString& keyPath)
{
    QBTreeNodesDataSource::observerObservedObjectDidChangeValue(observer, object, keyPath);
    if (keyPath == u"accounts")
        requestAllAccountsViewUpdate();
}

void ZVAccountsDataSource::observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                                   const QVariant& associatedObject,
                                                                   const QString& keyPath)
{
    QBTreeNodesDataSource::observerRepresentedObjectDidChangeValue(observer, object, associatedObject, keyPath);
    // Being part of the total changes the strip alone, so the row is not reloaded.
    if (keyPath == u"includedInTotal") {
        requestAllAccountsViewUpdate();
        return;
    }
    // An object can have no node, for instance while the filter hides it, and then there is no row
    // to reload.
    if (QBTreeNode* node = nodeOfAssociatedObject(associatedObject))
        reloadRowOfCell(node->ID());
}

void ZVAccountsDataSource::observerDidEndUpdates(QBObserver* observer)
{
    QBTreeNodesDataSource::observerDidEndUpdates(observer);
    // Groups gain and lose members inside the tree: their totals change with them.
    requestAllAccountsViewUpdate();
    // Runs after the base class has applied the updates, since it compares the cached cells with
    // the nodes the tree has now.
    forgetCellsOfGoneNodes();
}

// Cells -------------------------------------------------------------------------------------------

QWidget* ZVAccountsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    // An empty identifier and "QBTreeNode" both stand for the one column served here; other
    // columns get no view.
    if (!node || !(columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode"))
        return nullptr;
    ZVAccountCell* cell = cells_.value(node->ID(), nullptr);
    if (!cell) {
        cell = new ZVAccountCell(defaults_, cellsOwner_.get());
        // The cell is stored before its signal is connected and its badges are set, so a row
        // reload triggered during this setup finds this cell instead of making a second one.
        cells_.insert(node->ID(), cell);
        const QString ID = node->ID();
        // The method is const, but the reload started by the signal changes the tree.
        auto* self = const_cast<ZVAccountsDataSource*>(this);
        // The lambda holds the node's ID and not the node, so a badge change after the node has
        // gone looks up nothing and does nothing. With the cell as context object, the connection
        // ends when the cell is deleted.
        QObject::connect(cell->balanceView(), &ZVAccountsBalanceView::badgesDidChange, cell,
                         [self, ID] { self->reloadRowOfCell(ID); });
        // A row first shown while Alt is held has to start in the inverse mode like the cells
        // already there.
        cell->balanceView()->setInverseBadgeMode(inverseBadgeMode_);
    }
    // The same node ID can come to represent another object, so the cell is bound again when they
    // differ. An unchanged object is not set again on repeated requests.
    if (cell->objectValue() != node->representedObject())
        cell->setObjectValue(node->representedObject());
    return cell;
}

void ZVAccountsDataSource::reloadRowOfCell(const QString& nodeID)
{
    QBTreeNode* node = nodeWithID(nodeID);
    // Reloads only when the tree is attached, accepts updates and has a row for the node; a node
    // inside a collapsed group, for example, may have none.
    if (node && controller() && shouldUpdateTreeView() && controller()->rowForItem(node) >= 0)
        controller()->reloadItem(node);
}

void ZVAccountsDataSource::forgetCellsOfGoneNodes()
{
    for (auto it = cells_.begin(); it != cells_.end();) {
        QBTreeNode* node = nodeWithID(it.key());
        // A cell stays only if its node still exists and still represents the object the cell
        // shows. A node that kept its ID but got another object loses its cell, and viewForItem
        // makes a fresh one on the next request.
        if (node && node->representedObject() == it.value()->objectValue()) {
            ++it;
            continue;
        }
        delete it.value();
        // Erasing returns the iterator to the next entry, so the loop must not advance it here as
        // well.
        it = cells_.erase(it);
    }
}

void ZVAccountsDataSource::setInverseBadgeMode(bool inverse)
{
    // A held key repeats its press event, and this keeps the repeats from touching every cell
    // again.
    if (inverseBadgeMode_ == inverse)
        return;
    inverseBadgeMode_ = inverse;
    // Only the cells that exist: rows never shown have none to flip.
    for (QBTreeNode* node : registeredNodes())
        if (ZVAccountCell* cell = cells_.value(node->ID(), nullptr))
            cell->balanceView()->setInverseBadgeMode(inverse);
    if (allAccountsView_)
        allAccountsView_->balanceView()->setInverseBadgeMode(inverse);
}

// Persons -----------------------------------------------------------------------------------------

bool ZVAccountsDataSource::canAddPerson() const
{
    return canAdd() && databaseManager();
}

void ZVAccountsDataSource::addPerson()
{
    if (!canAddPerson())
        return;
    addNewObject(QBDatabaseObject::create<ZVPerson>(databaseManager()));
}

void ZVAccountsDataSource::addPersonFromAddressBook()
{
    if (!canAddPerson())
        return;
    std::shared_ptr<const QBContactsSource> source = contactsSource_;
    if (!source)
        source = std::make_shared<QBVCardContactsSource>();
    // The picker may still be open when the data source is destroyed. Its callback therefore
    // checks this weak pointer and the flag behind it before it uses this.
    const std::weak_ptr<bool> living = living_;
    auto picker = std::make_unique<QBPeoplePickerController>(
        source, [this, living](QBPeoplePickerController*, const QBAddressBookPerson* card) {
            const std::shared_ptr<bool> alive = living.lock();
            // A null card means that nothing was picked.
            if (card && alive && *alive)
                addPersonFromCard(*card);
        });
    // Ownership of the picker moves into the popover on the next line, so the raw pointer is taken
    // first to hand the popover back to it.
    QBPeoplePickerController* shown = picker.get();
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(picker));
    shown->setPopover(popover);
    QWidget* anchor = addButton_;
    // The popover points at the button's inner area, 6 in from each side: a 24 by 24 button gives
    // the 12 by 12 square in its middle. Without a button both the rectangle and the anchor are
    // empty.
    const QRect rect = anchor ? anchor->rect().adjusted(6, 6, -6, -6) : QRect();
    popover->showRelativeToRect(rect, anchor, QBPopover::MinYEdge, {});
}

void ZVAccountsDataSource::addPersonFromCard(const QBAddressBookPerson& card)
{
    // Checked again because the card arrives some time after the picker was opened, and the
    // document may have changed since.
    if (!canAddPerson())
        return;
    auto* person = QBDatabaseObject::create<ZVPerson>(databaseManager());
    if (!person)
        return;
    // The card is outside data: its name is only text, and its photo reaches the person
    // only when it decodes within the image helpers' bounds.
    ZVPersonContactRecord record;
    record.firstName = card.firstName;
    record.lastName = card.lastName;
    record.organization = card.organization;
    record.isCompany = card.isCompany;
    if (!QB::imageWithData(card.imageData).isNull())
        record.imageData = card.imageData;
    // The record is applied before addNewObject, so the person added to the tree already carries
    // the card's name.
    person->initializeFromRecord(record);
    addNewObject(person);
}

// Quick-entry cards -------------------------------------------------------------------------------

QStringList ZVAccountsDataSource::dragPasteboardTypes() const
{
    QStringList types = QBTreeNodesDataSource::dragPasteboardTypes();
    types.append(ZVUnclassifiedTransactionsController::pasteboardType);
    return types;
}

bool ZVAccountsDataSource::isCardsDrop(const QBDraggingInfo& info, const QBTreeNode* node, qint64 index) const
{
    // An index of -1 means a drop on the row itself and not between its children. Groups are not
    // leaves and so do not take cards. Whatever fails this test is left to the base class, which
    // handles the tree's own drags.
    return info.data && info.data->hasFormat(ZVUnclassifiedTransactionsController::pasteboardType) && node
        && node->isLeaf() && index == -1 && dynamic_cast<ZVAbstractAccount*>(node->representedObject());
}

Qt::DropAction ZVAccountsDataSource::validateDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) const
{
    if (!isCardsDrop(info, node, index))
        return QBTreeNodesDataSource::validateDrop(info, node, index);
    // Exactly 16777216 bytes still pass; one byte more is refused while the drag hovers, before
    // any decoding.
    if (info.data->data(ZVUnclassifiedTransactionsController::pasteboardType).size() > MaximumCardsDataSize)
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool ZVAccountsDataSource::acceptDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index)
{
    if (!isCardsDrop(info, node, index))
        return QBTreeNodesDataSource::acceptDrop(info, node, index);
    const QByteArray data = info.data->data(ZVUnclassifiedTransactionsController::pasteboardType);
    // The size is tested again on the data actually delivered, so accepting does not depend on an
    // earlier validateDrop call.
    if (data.isEmpty() || data.size() > MaximumCardsDataSize)
        return false;
    const std::optional<QList<ZVLTransaction>> records = ZVLTransactionCoder::recordsFromArchive(data);
    if (!records || records->isEmpty())
        return false;
    // The static cast relies on isCardsDrop having checked the type of the represented object with
    // a dynamic cast.
    fileUnclassifiedTransactions(*records, static_cast<ZVAbstractAccount*>(node->representedObject()));
    return true;
}

QList<ZVTransaction*> ZVAccountsDataSource::fileUnclassifiedTransactions(const QList<ZVLTransaction>& records,
                                                                         ZVAbstractAccount* account)
{
    QBDatabaseManager* manager = account ? account->databaseManager() : nullptr;
    if (!manager)
        return {};
    QBUndoManager* undo = manager->undoManager();
    // Groups the new transactions and the removal from the file, so one undo takes back both.
    if (undo)
        undo->beginUndoGrouping();
    // A record already filed (its removal from the file failed once) is not filed twice;
    // the list shows its transaction with the new ones.
    QList<const ZVLTransaction*> fresh;
    QList<ZVTransaction*> shown;
    for (const ZVLTransaction& record : records) {
        // A record without an ID cannot be matched and counts as new, and so does one whose
        // transaction has been deleted. With A naming a live transaction and B unknown, A goes to
        // shown and B to fresh; the list then shows both, while the result holds B's transaction
        // alone. The pointers in fresh refer into records and are valid for this call only.
        auto* known = record.ID().isEmpty() ? nullptr : manager->objectWithID<ZVTransaction>(record.ID());
        if (!known || known->isDeleted())
            fresh.append(&record);
        else
            shown.append(known);
    }
    const QList<ZVTransaction*> created = account->addUnclassifiedTransactions(fresh);
    showOnly(shown + created);
    setSelectedObjects({account});
    // All records leave the file, including those already filed. The undo step is registered only
    // if that worked; after a failure the file needs no restoring, while the new transactions stay
    // and the user is told.
    if (sharedDataManager()->removeUnclassifiedTransactions(records))
        registerFileUndo(records, true);
    else
        dropErrorPresenter_(QBError(QStringLiteral("ZVAccountsDataSource"), 1,
                                    QBLocalizedString(QStringLiteral("UnclassifiedTransactionsNotRemoved"))));
    if (undo)
        undo->endUndoGrouping();
    return created;
}

void ZVAccountsDataSource::showOnly(const QList<ZVTransaction*>& transactions)
{
    ZVTransactionsDataSource* list = transactionsController_->masterDataSource();
    QBFiltersBar* bar = list ? list->filtersBar() : nullptr;
    if (!bar)
        return;
    QVariantList members;
    members.reserve(transactions.size());
    for (ZVTransaction* transaction : transactions)
        members.append(qbWrap(static_cast<QBRuntimeObject*>(transaction)));
    // An empty list still sets a predicate, "self IN" nothing, which no transaction meets, so the
    // screen's list becomes empty rather than unfiltered.
    bar->setCustomPredicate(keyPathPredicate(QStringLiteral("self"), members, QBPredicate::InPredicateOperatorType));
}

void ZVAccountsDataSource::registerFileUndo(const QList<ZVLTransaction>& records, bool removed)
{
    // Without a document or undo manager the removal from the file stands and cannot be undone
    // from here.
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        registerFileStep(undo, sharedDataManager(), records, dropErrorPresenter_, removed);
}

// Printing ----------------------------------------------------------------------------------------

bool ZVAccountsDataSource::print(QPagedPaintDevice* device, QBError* error)
{
    QList<ZVAccount*> accounts;
    if (observer()) {
        // Applies pending changes first, so that the printed objects match the current state of
        // the library.
        observer()->makeUpdates();
        for (QBRuntimeObject* object : observer()->objects())
            if (auto* account = dynamic_cast<ZVAccount*>(object))
                accounts.append(account);
    }
    // The total line reads the strip's figures: bring them up to date first.
    ZVAccountsBalanceView* totals = allAccountsView_ ? allAccountsView_->balanceView() : nullptr;
    if (totals) {
        updateAllAccountsView();
        totals->updateCurrency();
        totals->updateBadges();
    }
    const bool withoutTaxes = defaults_->boolForKey(ZVAccountsBalanceView::DisplayBalanceWithoutTaxesKey);
    QBObserver* tree = observer();
    // The lambda holds raw pointers to the strip's balance view and the observer. That works
    // because it is used only while the print operation runs inside this method.
    auto draw = [accounts, totals, withoutTaxes, tree](QBPrintView* printView, QPainter* painter, const QRectF& dirty) {
        auto* view = static_cast<QBTablePrintView*>(printView);
        QB::beginTablePrintViewDrawing(view);
        const quint64 perPage = view->numberOfLinesPerPage();
        // Also protects the remainders by perPage further down from a division by zero.
        if (perPage == 0)
            return;
        QFont font;
        font.setPointSizeF(9);
        QFont bold = font;
        bold.setBold(true);
        const QColor debit = QB::libraryColorNamed(QStringLiteral("Debit"));
        // Draws one right-aligned column 100 wide and returns the rectangle that is left, which
        // the caller passes on to the next column.
        const auto amountColumn = [&](const QString& text, const QFont& f, const QColor& color, const QRectF& rect) {
            return QBGraphicsDrawText(painter, text, f, color, QBTextAlignment::Right, 100, rect);
        };
        if (QRectF rect = view->rectForLine(0); rect.intersects(dirty)) {
            rect = QBGraphicsDrawText(painter, QBLocalizedString(QStringLiteral("Account")), bold, Qt::black,
                                      QBTextAlignment::Left, view->availableWidthForNumberOfColumns(4) - 220, rect);
            rect = amountColumn(QBLocalizedString(QStringLiteral("Balance")), bold, Qt::black, rect);
            amountColumn(QBLocalizedString(QStringLiteral("ClearedBalance")), bold, Qt::black, rect);
        }
        quint64 line = 1;
        for (ZVAccount* account : accounts) {
            QRectF rect = view->rectForLine(line);
            if (rect.intersects(dirty)) {
                if (line % perPage != 0)
                    view->drawSeparatorForLine(painter, line, Qt::lightGray);
                // Each level indents the name by 10 and narrows its column by the same amount, so
                // the amounts stay aligned: level 2 starts 20 further right and is 20 narrower. A
                // negative level counts as 0.
                const qint64 level = tree ? std::max<qint64>(0, tree->level(account)) : 0;
                rect.adjust(10.0 * double(level), 0, 0, 0);
                rect = QBGraphicsDrawImageAndText(painter, account->icon(), account->name(), font, Qt::black,
                                                  QBTextAlignment::Left, QSizeF(12, 12),
                                                  view->availableWidthForNumberOfColumns(3) - 10.0 * double(level) - 220,
                                                  rect);
                const ZVCurrency* currency = currencyOfAccount(account);
                // The printed balance includes securities and, if the setting asks for it, leaves
                // out taxes: 100 plus 50 in securities less 10 in taxes prints as 140.
                QBDecimal balance = account->balance().decimalNumberByAdding(
                    std::optional<QBDecimal>(account->securitiesBalance()), currency);
                if (withoutTaxes)
                    balance = balance.decimalNumberBySubtracting(std::optional<QBDecimal>(account->taxesBalance()),
                                                                 currency);
                const QBDecimal cleared = account->clearedBalance().decimalNumberByAdding(
                    std::optional<QBDecimal>(account->securitiesClearedBalance()), currency);
                // Each account has its own limit, and only values strictly below it take the debit
                // colour. With a warning balance of 100, 99 is coloured and 100 stays black.
                const auto colorOf = [&](const QBDecimal& value) {
                    return value < account->warningBalance() ? debit : QColor(Qt::black);
                };
                rect = amountColumn(QBCurrencyFormatter::formatValue(balance, currency), font, colorOf(balance), rect);
                amountColumn(QBCurrencyFormatter::formatValue(cleared, currency), font, colorOf(cleared), rect);
            }
            ++line;
        }
        // After the loop the counter stands one past the last account, which is the line of the
        // total.
        if (QRectF rect = view->rectForLine(line); rect.intersects(dirty)) {
            if (line % perPage != 0)
                view->drawSeparatorForLine(painter, line, Qt::lightGray);
            rect = QBGraphicsDrawText(painter, QBLocalizedString(QStringLiteral("AllAccounts")), bold, Qt::black,
                                      QBTextAlignment::Left, view->availableWidthForNumberOfColumns(3) - 220, rect);
            // Without a strip or a currency the total line shows its caption and no amounts.
            if (totals && totals->currency()) {
                const ZVCurrency* currency = totals->currency();
                QBDecimal balance =
                    totals->balance().decimalNumberByAdding(std::optional<QBDecimal>(totals->securitiesBalance()), currency);
                if (withoutTaxes)
                    balance = balance.decimalNumberBySubtracting(std::optional<QBDecimal>(totals->taxesBalance()), currency);
                const QBDecimal cleared = totals->clearedBalance().decimalNumberByAdding(
                    std::optional<QBDecimal>(totals->securitiesClearedBalance()), currency);
                // The total has no warning balance of its own, so the limit here is zero.
                const auto colorOf = [&](const QBDecimal& value) {
                    return value < QBDecimal::zero() ? debit : QColor(Qt::black);
                };
                rect = amountColumn(QBCurrencyFormatter::formatValue(balance, currency), bold, colorOf(balance), rect);
                amountColumn(QBCurrencyFormatter::formatValue(cleared, currency), bold, colorOf(cleared), rect);
            }
        }
    };
    // Two lines are added for the header and the total: three accounts make 5 lines, numbered 0 to
    // 4. The count must match what the lambda draws, or the total would fall outside the view.
    QBTablePrintView view(QString(), quint64(accounts.size()) + 2, 0, [](QBTablePrintView*) -> quint64 { return 1; },
                          draw);
    QBPrintOperation operation(&view, device);
    operation.setJobTitle(QBLocalizedString(QStringLiteral("Accounts")));
    return operation.run(error);
}

bool ZVAccountsDataSource::respondsToAction(const QString& action) const
{
    return action == u"addPerson:" || action == u"addPersonFromAddressBook:";
}

bool ZVAccountsDataSource::validateMenuItem(const QString& action) const
{
    // These two actions follow canAddPerson, the same test the add methods make themselves, so a
    // disabled item and a direct call agree.
    if (action == u"addPerson:" || action == u"addPersonFromAddressBook:")
        return canAddPerson();
    return QBTreeNodesDataSource::validateMenuItem(action);
}

void ZVAccountsDataSource::performAction(const QString& action)
{
    if (action == u"addPerson:")
        addPerson();
    else if (action == u"addPersonFromAddressBook:")
        addPersonFromAddressBook();
}
