/*
 * Implements a node of the account tree: its place under a holder, its currency and warning
 * balance, the set of transactions it owns, and totals derived from them. Totals are optionals
 * that are filled on first read and emptied by the invalidate methods, which announce the change
 * and climb to the parent group. Edits go through setters that record undo where needed, while
 * loading, decoding and copying write the transaction set directly. Whole-tree reads can queue
 * nodes in a loading batch, so that one pass over the transaction table serves them together. The
 * same members also feed archiving, synchronization, imports and light snapshots.
 */
#include "accounts/ZVAbstractAccount.h"

#include <QSet>
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "accounts/ZVAbstractAccountParent.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLAccount.h"
#include "accounts/ZVLedgerDependents.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBObserverCollections.h"
#include "foundation/QBPrefetch.h"
#include "foundation/QBSetExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBBucketOrder.h"
#include "platform/QBStableRadixSort.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBCopiedHolderScope.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseManagerCopyTask.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVLTransaction.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

// Maps the class to its table and names the keys used for observing, archiving and synchronizing.
// Fields marked byClass leave that aspect to code below: the currency is decoded in initWithCoder,
// and the warning balance is compared in compareWithObject. The parent has a custom encoding, so
// prepareBlock binds it and readColumns leaves it alone.
QB_DEFINE_STORED_CLASS(ZVAbstractAccount, QBLibraryObject, [](QBStoredClassBuilder<ZVAbstractAccount>& c) {
    // Announced without a property: caches, read through their getters.
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVAbstractAccount"), {QStringLiteral("situations"), QStringLiteral("securityInfos")});
    c.table(QStringLiteral("ZVAccount"));
    c.synchronizationPriority(100);
    // The place in the tree: kept by the holder's list operations.
    c.column({QStringLiteral("parent"), QBColumnEncoding::Custom});
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVAbstractAccount::index, &ZVAbstractAccount::setIndex)
        .archivedAs(QStringLiteral("index"));
    c.field({QStringLiteral("comment"), QBColumnEncoding::String}, &ZVAbstractAccount::comment,
            &ZVAbstractAccount::setComment)
        .synchronizedAs(QStringLiteral("AbstractAccount.comment"))
        .archivedAs(QStringLiteral("comment"));
    // Archived as the currency's ID, resolved in the decoding manager.
    c.field({QStringLiteral("currency"), QBColumnEncoding::Reference}, &ZVAbstractAccount::currency,
            &ZVAbstractAccount::setCurrency)
        .synchronizedAs(QStringLiteral("AbstractAccount.currency"))
        .archivedAs(QStringLiteral("currency"))
        .byClass(QBStoredAspect::Decode);
    // Shown in the node's currency.
    c.field({QStringLiteral("warningBalance"), QBColumnEncoding::Decimal}, &ZVAbstractAccount::warningBalance,
            &ZVAbstractAccount::setWarningBalance)
        .synchronizedAs(QStringLiteral("AbstractAccount.warningBalance"))
        .archivedAs(QStringLiteral("warningBalance"))
        .byClass(QBStoredAspect::Compare);
    c.property(QStringLiteral("parent"), &ZVAbstractAccount::parent);
    // The dependency on the parent's own full name makes a renamed group reach the nodes at every
    // depth below it.
    c.property(QStringLiteral("fullName"), &ZVAbstractAccount::fullName)
        .dependsOn({QStringLiteral("name"), QStringLiteral("parent.fullName")});
    c.set(QStringLiteral("transactions"), &ZVAbstractAccount::transactions);
    // A shown account's list reads its transactions without a QVariant each.
    QBObserverCollections::registerCollectionsOf<ZVTransaction>();
    c.property(QStringLiteral("isAccount"), &ZVAbstractAccount::isAccount);
    c.property(QStringLiteral("isPerson"), &ZVAbstractAccount::isPerson);
    c.property(QStringLiteral("ownsAccounts"), &ZVAbstractAccount::ownsAccounts);
    // Cached totals: announced only by their invalidations.
    c.property(QStringLiteral("balance"), &ZVAbstractAccount::balance);
    c.property(QStringLiteral("taxesBalance"), &ZVAbstractAccount::taxesBalance);
    c.property(QStringLiteral("clearedBalance"), &ZVAbstractAccount::clearedBalance);
    c.property(QStringLiteral("ownedAccountsBalance"), &ZVAbstractAccount::ownedAccountsBalance);
    c.property(QStringLiteral("situationsBalance"), &ZVAbstractAccount::situationsBalance);
    c.property(QStringLiteral("securitiesBalance"), &ZVAbstractAccount::securitiesBalance);
    c.property(QStringLiteral("securitiesClearedBalance"), &ZVAbstractAccount::securitiesClearedBalance);
})

using namespace ZVModelSupport;

namespace {

ZVAbstractAccount* asNode(QBDatabaseObject* object)
{
    return dynamic_cast<ZVAbstractAccount*>(object);
}

// Gives the holder's accounts in their order, this node included, or an empty list for a node that
// has no holder.
QList<QBDatabaseObject*> siblingsOf(const ZVAbstractAccount* node)
{
    const ZVAbstractAccountParent* holder = node->accountParent();
    return holder ? storedObjects(holder->accounts()) : QList<QBDatabaseObject*>();
}

} // namespace

ZVAbstractAccount::ZVAbstractAccount() = default;
ZVAbstractAccount::~ZVAbstractAccount() = default;

ZVLibrary* ZVAbstractAccount::library() const
{
    return ZVLibrary::libraryOf(databaseManager());
}

// Wider than parentGroup: it accepts whatever can hold accounts, including a holder that is not a
// group.
ZVAbstractAccountParent* ZVAbstractAccount::accountParent() const
{
    return dynamic_cast<ZVAbstractAccountParent*>(parent_);
}

// Null when the node has no parent or its parent is not a group. The walks up the tree below end
// on this null at the top level.
ZVAccountsGroup* ZVAbstractAccount::parentGroup() const
{
    return dynamic_cast<ZVAccountsGroup*>(parent_);
}

// A new node gets usable values at once: passing null makes setCurrency choose the library's first
// currency.
void ZVAbstractAccount::awakeFromCreation()
{
    QBLibraryObject::awakeFromCreation();
    setCurrency(nullptr);
    setWarningBalance(QBDecimal::zero());
}

// Changes only this side of the link; the holder's list is not touched here. Callers that move a
// node go through removeAccounts and insertAccountKeepingOrder on the holders, as
// compareWithObject does.
void ZVAbstractAccount::setParent(QBDatabaseObject* parent)
{
    if (parent_ == parent)
        return;
    // Called once before and once after parent_ changes, because parentGroup reads parent_: the
    // old group loses this node's share of its totals and the new group gains it.
    const auto invalidateGroup = [](ZVAccountsGroup* group) {
        if (!group)
            return;
        group->invalidateBalances();
        group->invalidateSituations();
        group->invalidateSecurityInfos();
    };
    invalidateGroup(parentGroup());
    parent_ = parent;
    didChangeValueForKey(u"parent");
    invalidateGroup(parentGroup());
    // Setting the same name again runs the uniqueness check against the new siblings. Undo and
    // redo skip it, since they bring back a name that was already settled.
    if (!isUndoingOrRedoing(this))
        setName(name());
    addModification();
}

// Registers no undo step of its own, unlike the currency and warning balance setters.
void ZVAbstractAccount::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void ZVAbstractAccount::setName(const QString& name)
{
    // A colon separates the levels in fullName, so it may not occur inside a name: "Bank:Main" is
    // stored as "Bank/Main".
    QString value = name;
    value.replace(u':', u'/');
    // Undo and redo give back the name as it was; only new names are made unique.
    if (const ZVAbstractAccountParent* holder = accountParent(); holder && !isUndoingOrRedoing(this)) {
        // Names of the other nodes under the same holder. This node is left out, or keeping its
        // own name would count as a clash; a clash is solved with a number after the name. Without
        // a holder nothing is checked until setParent sets the name again.
        QSet<QString> taken;
        for (const ZVAbstractAccount* sibling : holder->accounts()) {
            if (sibling != this && !sibling->name().isNull())
                taken.insert(sibling->name());
        }
        value = QB::uniqueValue(taken, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    QBLibraryObject::setName(value);
}

void ZVAbstractAccount::setComment(const QString& comment)
{
    setStoredValue<&ZVAbstractAccount::setComment>(comment_, comment);
}

// Null means "take the default", not "clear". The currency stays null only if there is no library
// or the library has no first currency.
void ZVAbstractAccount::setCurrency(ZVCurrency* currency)
{
    // Also for rows and imports whose currency is missing: every amount needs one.
    if (!currency) {
        if (ZVLibrary* root = library())
            currency = root->firstCurrency();
    }
    // Compared after the default is filled in, so passing null to a node that already has the
    // first currency changes nothing.
    if (currency == currency_)
        return;
    // While values are being loaded the currency is stored and announced, but no undo step,
    // invalidation or modification is recorded, since loading is not an edit.
    if (isLoadingValues()) {
        currency_ = currency;
        didChangeValueForKey(u"currency");
        return;
    }
    ZVCurrency* old = currency_;
    registerUndo([this, old] { setCurrency(old); });
    currency_ = currency;
    didChangeValueForKey(u"currency");
    // Sums are made in the node's currency, so every kind of cached total is stale once it
    // changes.
    invalidateBalances();
    invalidateSituations();
    invalidateSecurityInfos();
    // Persons who own this account hold totals that include it, and they are not its ancestors, so
    // the climb through parent groups does not reach them.
    for (const ZVOwner* owner : owners()) {
        if (ZVPerson* person = owner->person()) {
            person->invalidateOwnedAccountsBalance();
            person->invalidateSituations();
        }
    }
    // Runs after the new currency is in place and the caches are empty, so dependents that read
    // this node see the new state.
    if (ZVLibrary* root = library())
        ZVLedgerDependents::accountCurrencyDidChange(*root, *this);
    addModification();
}

void ZVAbstractAccount::setWarningBalance(const QBDecimal& balance)
{
    // Not-a-number is stored as zero, so the warning balance stays a usable amount.
    const QBDecimal value = balance.isNaN() ? QBDecimal::zero() : balance;
    // The second test lets a stored not-a-number be replaced whatever the comparison answers for
    // it.
    if (value.compare(warningBalance_) == 0 && !warningBalance_.isNaN())
        return;
    if (isLoadingValues()) {
        warningBalance_ = value;
        didChangeValueForKey(u"warningBalance");
        return;
    }
    const QBDecimal old = warningBalance_;
    registerUndo([this, old] { setWarningBalance(old); });
    warningBalance_ = value;
    didChangeValueForKey(u"warningBalance");
    addModification();
}

// Replaces the whole set. Going from {A, B} to {B, C} leaves A without an account, detaches B and
// attaches it again, and attaches C.
void ZVAbstractAccount::setTransactions(const QSet<ZVTransaction*>& transactions)
{
    if (transactions == transactions_)
        return;
    // Holds the former members for the undo step and for the detaching loop, independent of later
    // changes to transactions_.
    const QSet<ZVTransaction*> old = transactions_;
    registerUndo([this, old] { setTransactions(old); });
    for (ZVTransaction* transaction : old)
        transaction->setAccount(nullptr);
    transactions_ = transactions;
    for (ZVTransaction* transaction : transactions_)
        transaction->setAccount(this);
    // Announced as a complete replacement, whereas adding and removing announce just the objects
    // concerned.
    didChangeValueForKey(u"transactions", QBKeyValueChange::setting());
    invalidateBalances();
}

void ZVAbstractAccount::addTransactions(const QSet<ZVTransaction*>& transactions)
{
    // Walk only what is added: a set difference walks the account's whole set, which made
    // adding transactions one by one (an import) quadratic.
    // A list, not a set: the undo record of one added transaction stays a few bytes.
    QList<ZVTransaction*> added;
    for (ZVTransaction* transaction : transactions) {
        if (transaction && !transactions_.contains(transaction))
            added.append(transaction);
    }
    addNewTransactions(added);
}

// Meant to be called before many additions. It only grows the set, so a count below the present
// capacity has no effect.
void ZVAbstractAccount::reserveTransactions(qsizetype count)
{
    if (count > transactions_.capacity())
        transactions_.reserve(count);
}

// Null and transactions already present are ignored, so a repeated call leaves no undo step and no
// announcement.
void ZVAbstractAccount::addTransaction(ZVTransaction* transaction)
{
    if (transaction && !transactions_.contains(transaction))
        addNewTransaction(transaction);
}

// Expects a list without nulls or present members; addTransactions filters it first. An undo step
// for something already present would take it away although this call had not added it.
void ZVAbstractAccount::addNewTransactions(const QList<ZVTransaction*>& added)
{
    if (added.size() == 1) {
        addNewTransaction(added.first());
        return;
    }
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeTransactions(QSet<ZVTransaction*>(added.cbegin(), added.cend())); });
    insertNewTransactions(added);
}

void ZVAbstractAccount::addNewTransaction(ZVTransaction* transaction)
{
    // One transaction (each of an import's) is undone by a closure small enough to need no
    // allocation, and is added without a list.
    registerUndo([this, transaction] { removeTransactions({transaction}); });
    insertNewTransactions({&transaction, 1});
}

// Shared end of both ways of adding; the caller has already registered the undo step.
void ZVAbstractAccount::insertNewTransactions(std::span<ZVTransaction* const> added)
{
    // Two loops on purpose: when the first transaction gets its account, all the new ones are
    // already in the set, so code reached through setAccount sees the final membership.
    for (ZVTransaction* transaction : added)
        transactions_.insert(transaction);
    for (ZVTransaction* transaction : added)
        transaction->setAccount(this);
    if (isObserved()) // the list view places just these
        didChangeValueForKey(u"transactions", QBKeyValueChange::insertionOfObjects(qbWrapList(added)));
    // Runs whether or not the set is observed, because the cached totals are stale either way.
    invalidateBalances();
}

void ZVAbstractAccount::removeTransactions(const QSet<ZVTransaction*>& transactions)
{
    // Walk only what is removed, as addTransactions does: an intersection and a difference
    // of sets cost several walks even for the one transaction a deletion takes away.
    QList<ZVTransaction*> removed;
    for (ZVTransaction* transaction : transactions) {
        if (transactions_.contains(transaction))
            removed.append(transaction);
    }
    if (removed.isEmpty())
        return;
    // Undo goes back through addTransactions, which registers the removal again and so provides
    // redo.
    registerUndo([this, removed] { addTransactions(QSet<ZVTransaction*>(removed.cbegin(), removed.cend())); });
    for (ZVTransaction* transaction : removed)
        transactions_.remove(transaction);
    for (ZVTransaction* transaction : removed) {
        // A transaction that already points to another account keeps it: when it was moved,
        // clearing it here would undo the move.
        if (transaction->account() == this)
            transaction->setAccount(nullptr);
    }
    if (isObserved())
        didChangeValueForKey(u"transactions", QBKeyValueChange::removalOfObjects(qbWrapList(removed)));
    invalidateBalances();
}

// Returns a reference to the slot so that callers can both read and replace the batch in force.
// The slot is per thread, so a batch gathers only nodes loaded on its own thread.
ZVAbstractAccount::TransactionsLoadingBatch*& ZVAbstractAccount::TransactionsLoadingBatch::current()
{
    static thread_local TransactionsLoadingBatch* batch = nullptr;
    return batch;
}

// Remembers the batch that was in force before installing itself, which lets batches nest.
ZVAbstractAccount::TransactionsLoadingBatch::TransactionsLoadingBatch() : previous_(current())
{
    current() = this;
}

ZVAbstractAccount::TransactionsLoadingBatch::~TransactionsLoadingBatch()
{
    // Has to come first: while this batch is still installed, loadTransactions would put each node
    // back into waiting_ during the walk over it. If an outer batch becomes current again, the
    // nodes join that one instead of querying.
    end();
    // Nodes no pass served read their own, as without a batch.
    for (ZVAbstractAccount* node : std::as_const(waiting_))
        node->loadTransactions();
}

void ZVAbstractAccount::TransactionsLoadingBatch::end()
{
    // Ending twice must not install previous_ a second time. It happens whenever
    // loadAllTransactions has run and the destructor follows.
    if (ended_)
        return;
    ended_ = true;
    current() = previous_;
}

namespace {

// Waiting nodes by the UTF-8 bytes of their IDs: a row's account is found
// without making a text of it.
struct BytesHash {
    using is_transparent = void;
    // Stored strings and looked-up views both arrive here as views, so equal bytes give equal
    // hashes. Together with std::equal_to<> this allows find to take a view without building a
    // string.
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};

// The transaction registered under the row's ID, or else one made from the
// row: the lookup and the registration share one hash and one registry walk.
ZVTransaction* transactionOfRow(QBDatabaseManager* manager, QBDatabaseResultSet& row, int IDColumn)
{
    // A negative index means the column position is not known, and the ID is then read by its
    // name.
    QString ID = IDColumn >= 0 ? row.stringToKeepAt(IDColumn) : row.stringForColumn(QStringLiteral("ID"));
    QBObjectRegistry::Place place;
    QBDatabaseObject* found = manager->objects().objectForKey(QStringView(ID), place);
    // A live registered transaction is returned as it is, without reading the row over it, so
    // unsaved changes in memory survive. A deleted object, or one of another class, is not reused
    // and a new transaction is made from the row.
    if (found && !found->isDeleted()) {
        if (auto* transaction = dynamic_cast<ZVTransaction*>(found))
            return transaction;
    }
    // Made as an instance of exactly this class.
    return static_cast<ZVTransaction*>(
        QBDatabaseObject::createFromRow(ZVTransaction::staticClass(), manager, row, std::move(ID), place));
}

} // namespace

// Serves all waiting nodes with one read of the transaction table. It collects each node's
// transactions in a list of its own and fills the sets when the pass is over.
void ZVAbstractAccount::TransactionsLoadingBatch::loadAllTransactions(QBDatabaseManager* manager)
{
    // Nodes whose loading starts during the pass must not be queued in this batch, as its waiting
    // list is about to be taken.
    end();
    // Without a manager the waiting nodes stay queued, and the destructor lets them read their own
    // transactions.
    if (waiting_.isEmpty() || !manager)
        return;
    // Emptying the member marks these nodes as served; otherwise the destructor would load them a
    // second time.
    QHash<QString, ZVAbstractAccount*> waiting = std::move(waiting_);
    waiting_.clear();
    // Maps an account ID to a position that is valid in both owners and read, which must stay
    // parallel.
    std::unordered_map<std::string, size_t, BytesHash, std::equal_to<>> groupOf;
    std::vector<ZVAbstractAccount*> owners;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        groupOf.emplace(it.key().toStdString(), owners.size());
        owners.push_back(it.value());
    }
    // Each node's set is grown once and filled in one run after the pass.
    std::vector<std::vector<ZVTransaction*>> read(owners.size());
    // An own copy of the bytes, because the view taken from a row belongs to that row.
    std::string lastAccountID;
    bool hasLast = false;
    std::vector<ZVTransaction*>* group = nullptr;
    // Stored order reads the table sequentially, not account by account through the index.
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVTransaction NOT INDEXED WHERE \"account\" IS NOT :none"),
               QStringLiteral("none"), QString(), [&](QBDatabaseResultSet& row) {
                   // Its address, not its value, tells indexesForColumns which list of columns is
                   // meant. The other query in this class has a static of its own, since its list
                   // differs.
                   static const char columnNames = 0;
                   // Positions follow the order of the names given: columns[0] is the account and
                   // columns[1] the ID.
                   const std::vector<int>& columns = row.indexesForColumns(&columnNames, [] {
                       return QStringList {QStringLiteral("account"), QStringLiteral("ID")};
                   });
                   // The owner is looked up again only when the account changes from the last row.
                   const QUtf8StringView accountID = columns[0] >= 0 ? row.textViewAt(columns[0]) : QUtf8StringView();
                   const std::string_view accountBytes(accountID.data() ? accountID.data() : "", size_t(accountID.size()));
                   // For rows with accounts A, A, B, A the map is searched at the first, third and
                   // fourth row. The second reuses the group already found.
                   if (!hasLast || accountBytes != lastAccountID) {
                       hasLast = true;
                       lastAccountID.assign(accountBytes);
                       // An empty account, or one that is not waiting, gives a null group.
                       const auto found = accountBytes.empty() ? groupOf.end() : groupOf.find(accountBytes);
                       group = found == groupOf.end() ? nullptr : &read[found->second];
                   }
                   // Skipped before transactionOfRow, so no transaction object is made for an
                   // account that nobody asked for.
                   if (!group)
                       return;
                   if (ZVTransaction* transaction = transactionOfRow(manager, row, columns[1]))
                       group->push_back(transaction);
               });
    // Filled directly, with no undo step, no announcement and no setAccount call: this is stored
    // state being read, not an edit.
    for (size_t i = 0; i < owners.size(); ++i) {
        QB::insertInBucketOrder(owners[i]->transactions_, read[i]);
    }
}

// Reads this node's transactions, or only queues the node when a batch is in force. In that case
// the set stays unfilled until the batch makes its pass or is destroyed.
void ZVAbstractAccount::loadTransactions()
{
    if (TransactionsLoadingBatch* batch = TransactionsLoadingBatch::current()) {
        batch->waiting_.insert(ID(), this);
        return;
    }
    QBDatabaseManager* manager = databaseManager();
    // The splits of all the account's transactions come in one query, or in the
    // tree's one pass over the split table when the whole tree is being read.
    std::optional<ZVAbstractTransaction::SplitsLoadingBatch> splits;
    // Opens a batch for splits only if none is active, so that an outer one can gather the splits
    // of many accounts.
    if (!ZVAbstractTransaction::SplitsLoadingBatch::isActive())
        splits.emplace();
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVTransaction WHERE \"account\" = :account"),
               QStringLiteral("account"), ID(), [&](QBDatabaseResultSet& row) {
                   static const char columnNames = 0;
                   const std::vector<int>& columns =
                       row.indexesForColumns(&columnNames, [] { return QStringList {QStringLiteral("ID")}; });
                   if (ZVTransaction* transaction = transactionOfRow(manager, row, columns[0]))
                       transactions_.insert(transaction);
               });
    // Comes after the rows are read, when the transactions that wait for their splits exist. The
    // subquery selects the same transactions as the query above.
    if (splits)
        splits->loadSplits(manager, QStringLiteral("SELECT ID FROM ZVTransaction WHERE \"account\" = :account"),
                           QStringLiteral("account"), ID());
}

// Joins the names from the outermost group down: an account "Cash" in the group "Bank" inside
// "Assets" gives "Assets : Bank : Cash". A holder that is not a group adds nothing.
QString ZVAbstractAccount::fullName() const
{
    QStringList names{name()};
    QList<const ZVAccountsGroup*> seen;
    // The list of visited groups ends the walk if parents form a loop, and MaxDepth bounds its
    // length in any case.
    for (const ZVAccountsGroup* group = parentGroup(); group && !seen.contains(group) && seen.size() < MaxDepth;
         group = group->parentGroup()) {
        seen.append(group);
        names.prepend(group->name());
    }
    return names.join(QStringLiteral(" : "));
}

void ZVAbstractAccount::invalidateOwnersSituations() const
{
    // Walked as a const list: a shared copy is not copied again for the walk.
    const QList<ZVOwner*> shared = owners();
    for (const ZVOwner* owner : shared) {
        if (ZVPerson* person = owner->person())
            person->invalidateSituations();
    }
}

// Tells whether the chain of parents reaches the library. A node whose topmost group has no parent
// is outside the tree; the depth limit ends the walk if the parents form a loop.
bool ZVAbstractAccount::isInLibraryTree() const
{
    const ZVAbstractAccount* node = this;
    for (int depth = 0; node && depth < MaxDepth; ++depth) {
        if (dynamic_cast<const ZVLibrary*>(node->parent_))
            return true;
        node = node->parentGroup();
    }
    return false;
}

// Makes a snapshot of plain values for use apart from the node. Reading the totals fills the
// caches that are empty, so the first call can be costly.
ZVLAccount ZVAbstractAccount::lightRepresentation() const
{
    ZVLAccount snapshot;
    snapshot.setID(ID());
    snapshot.setName(name());
    snapshot.setHidden(isHidden());
    snapshot.setPerson(isPerson());
    // Without a currency the snapshot keeps its default one.
    if (currency_)
        snapshot.setCurrency(QBCurrency(currency_->code(), currency_->symbol(), currency_->fractionDigits(),
                                        currency_->changeRate()));
    snapshot.setWarningBalance(warningBalance());
    snapshot.setBalance(balance());
    snapshot.setTaxesBalance(taxesBalance());
    snapshot.setClearedBalance(clearedBalance());
    snapshot.setSecuritiesBalance(securitiesBalance());
    snapshot.setSecuritiesClearedBalance(securitiesClearedBalance());
    snapshot.setOwnedAccountsBalance(ownedAccountsBalance());
    snapshot.setSituationsBalance(situationsBalance());
    return snapshot;
}

// Positions from the top level down, counted from 0: the third account of the second top-level
// group gives [1, 2].
QList<qsizetype> ZVAbstractAccount::indexPath() const
{
    QList<qsizetype> path;
    QList<const ZVAbstractAccount*> seen;
    for (const ZVAbstractAccount* node = this; node && !seen.contains(node) && seen.size() < MaxDepth;
         node = node->parentGroup()) {
        seen.append(node);
        const ZVAbstractAccountParent* holder = node->accountParent();
        // A detached top node has no position, so the path is then relative to that node.
        if (!holder)
            break;
        // A node that its holder does not list gives -1 here.
        path.prepend(holder->accounts().indexOf(const_cast<ZVAbstractAccount*>(node)));
    }
    return path;
}

// A node counts as its own descendant, because the walk starts at this node. A check against
// moving a group into itself is therefore covered too; null gives false.
bool ZVAbstractAccount::isDescendantOfAccount(const ZVAbstractAccount* account) const
{
    if (!account)
        return false;
    QList<const ZVAbstractAccount*> seen;
    for (const ZVAbstractAccount* node = this; node && !seen.contains(node) && seen.size() < MaxDepth;
         node = node->parentGroup()) {
        if (node == account)
            return true;
        seen.append(node);
    }
    return false;
}

QString ZVAbstractAccount::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("AbstractAccount")), {fullName()});
}

// Adds the parent and the warning balance to the changes found by the base class. The functions
// that apply a change capture nothing and get their target as an argument, so they work on
// whichever node they are handed.
QBSynchronizationChangeList ZVAbstractAccount::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBLibraryObject::compareWithObject(other);
    const ZVAbstractAccount* node = asNode(other);
    if (!node)
        return changes;
    addChange(changes,
              QBSynchronizationChange::compareParent(
                  parent_, this, siblingsOf(this), node->parent_, other, siblingsOf(node),
                  QStringLiteral("AbstractAccount.parent"),
                  [](QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList& siblingIDs) {
                      ZVAbstractAccount* item = asNode(target);
                      if (!item)
                          return;
                      auto* holder = dynamic_cast<ZVAbstractAccountParent*>(parent);
                      // An account cannot stay without a holder: if the chosen parent is missing
                      // or deleted, the node is deleted as well.
                      if (!holder || parent->isDeleted()) {
                          item->deleteObject(true);
                          return;
                      }
                      // Checked before the node leaves its present holder, so a refused move
                      // changes nothing.
                      if (!holder->canHoldAccount(item))
                          return;
                      // Removal comes before insertion, so the node is not listed by two holders
                      // at once.
                      if (ZVAbstractAccountParent* current = item->accountParent())
                          current->removeAccounts({item});
                      holder->insertAccountKeepingOrder(item, siblingIDs);
                  }));
    addChange(changes, QBSynchronizationChange::compareAmount(
                           warningBalance_, this, node->warningBalance_, other,
                           QStringLiteral("AbstractAccount.warningBalance"),
                           [](QBDatabaseObject* target, const QBDecimal& value) {
                               if (ZVAbstractAccount* item = asNode(target))
                                   item->setWarningBalance(value);
                           },
                           QStringLiteral("currency")));
    return changes;
}

QBDatabaseBinder ZVAbstractAccount::prepareBlock() const
{
    QBDatabaseBinder base = QBLibraryObject::prepareBlock();
    // The ID is taken now and captured by value, so the binder can run later without reading the
    // node again.
    const QString parentID = IDOf(parent_);
    return [base, parentID](QBDatabaseQuery& query) {
        base(query);
        query.setString(parentID, QStringLiteral("parent"));
    };
}

void ZVAbstractAccount::readColumns(QBDatabaseResultSet& row)
{
    // The holder that loads the row sets the parent (adoptLoadedParent).
    QBLibraryObject::readColumns(row);
    // A stored null is logged before the default is taken, which makes repaired data visible.
    if (row.isNullForColumn(QStringLiteral("currency"))) {
        qCWarning(lcZVModel) << "An account node without a currency takes the first one:" << ID();
        setCurrency(nullptr);
    }
    loadTransactions();
}

namespace {

// What copying the transaction some places ahead reads, fetched in stages while the ones
// before it are copied: each shadow of a large account was a chain of misses (the original,
// its texts, its split, the copy's registry slots for both), which then overlap.
void prefetchCopyAhead(const QBDatabaseManager& copy, const std::vector<ZVTransaction*>& ordered, size_t at)
{
    // Null beyond the end, so the last steps simply prefetch less. With five transactions at
    // position 0, distances 10 and 6 give null and distance 4 gives the last one.
    const auto ahead = [&](size_t distance) { return at + distance < ordered.size() ? ordered[at + distance] : nullptr; };
    // Each transaction passes the stages in turn. The one at position 10 is fetched at step 0, its
    // texts at step 4, its first split at step 6, that split's ID at step 7 and the registry slots
    // at step 8. Each stage reads through pointers that an earlier one has brought in, so changing
    // the distances must keep their order.
    if (const ZVTransaction* transaction = ahead(10))
        QB::prefetchObject<sizeof(ZVTransaction)>(transaction);
    if (const ZVTransaction* transaction = ahead(6)) {
        __builtin_prefetch(transaction->ID().constData());
        __builtin_prefetch(transaction->name().constData());
        __builtin_prefetch(transaction->comment().constData());
        __builtin_prefetch(transaction->splits().constData());
    }
    if (const ZVTransaction* transaction = ahead(4); transaction && !transaction->splits().isEmpty())
        QB::prefetchObject<sizeof(ZVTransactionSplit)>(transaction->splits().first());
    if (const ZVTransaction* transaction = ahead(3); transaction && !transaction->splits().isEmpty())
        __builtin_prefetch(transaction->splits().first()->ID().constData());
    if (const ZVTransaction* transaction = ahead(2)) {
        QBDatabaseManagerCopyTask::prefetchCopyOf(copy, *transaction);
        if (!transaction->splits().isEmpty())
            QBDatabaseManagerCopyTask::prefetchCopyOf(copy, *transaction->splits().first());
    }
}

} // namespace

// Has two modes. Copying into another manager links the parent by ID and brings the transactions
// along; an import leaves the transactions out and asks for the parent, which may arrive later.
void ZVAbstractAccount::takeValuesFrom(const QBDatabaseObject& source)
{
    QBLibraryObject::takeValuesFrom(source);
    const ZVAbstractAccount* node = dynamic_cast<const ZVAbstractAccount*>(&source);
    if (!node)
        return;
    QBDatabaseManager* manager = databaseManager();
    if (!isBeingImported()) {
        // The pointer must lead to an object of this manager, so the source's parent serves only
        // for its ID.
        parent_ = node->parent_ ? manager->objectWithID(node->parent_->ID()) : nullptr;
        transactions_.reserve(transactions_.size() + node->transactions_.size());
        // A copy task copies each transaction in a step of its own, where it joins this shadow.
        const bool apart = QB::copiesMembersOnTheirOwn(*manager);
        // Lives until this branch returns and so covers every copy made in the loop.
        const QBCopiedHolderScope holder(node, this);
        // Read in the order they lie in memory, not the set's: a large account's transactions
        // outgrow the caches, and the set's order waits on a miss for each.
        const std::vector<ZVTransaction*> ordered = QB::inAddressOrder(node->transactions_);
        std::vector<ZVTransaction*> copies;
        copies.reserve(ordered.size());
        for (size_t at = 0; at < ordered.size(); ++at) {
            // Not worth it when the task copies members in steps of their own, since this loop
            // then skips those it reaches.
            if (!apart)
                prefetchCopyAhead(*manager, ordered, at);
            ZVTransaction* transaction = ordered[at];
            // Left to its own step of the task; copying it here as well would do that work in this
            // step.
            if (apart && QB::copyTaskReaches(*manager, *transaction))
                continue;
            // One lookup: a transaction copied before its account answers with its shadow. A
            // shadow is of its original's class.
            auto* copy = static_cast<ZVTransaction*>(transaction->copyInDatabaseManager(manager));
            if (copy)
                copies.push_back(copy);
        }
        QB::insertInBucketOrder(transactions_, copies);
        return;
    }
    // Collected now from the source's holder, because the callback below no longer has the source.
    // The IDs let the node keep its place among its siblings.
    QStringList siblingIDs;
    if (const ZVAbstractAccountParent* holder = node->accountParent())
        siblingIDs = IDsOf(holder->accounts());
    // The request may be answered after the node is gone, so the callback holds it weakly and
    // checks it first.
    QBWeakPointer<ZVAbstractAccount> self(this);
    manager->requestObjectWithID(IDOf(node->parent_), [self, siblingIDs](QBDatabaseObject* found) {
        ZVAbstractAccount* imported = self.get();
        if (!imported)
            return;
        auto* holder = dynamic_cast<ZVAbstractAccountParent*>(found);
        if (holder && !found->isDeleted())
            holder->insertAccountKeepingOrder(imported, siblingIDs);
        else
            imported->deleteObject(true);
    });
}

// Takes the node out of its holder, deletes its transactions and its scheduled transactions, then
// informs the ledger's dependents, and leaves the rest to the base class.
void ZVAbstractAccount::deleteOwnedObjects(bool recordTombstone)
{
    if (ZVAbstractAccountParent* holder = accountParent())
        holder->removeAccounts({this});
    // Walks a copy, since deleting a child can change transactions_ during the loop.
    for (ZVTransaction* transaction : QSet<ZVTransaction*>(transactions_))
        deleteChild(transaction, QStringLiteral("account"));
    if (ZVLibrary* root = library()) {
        // Copied for the same reason: deleting a schedule can change the library's own set.
        for (QBDatabaseObject* object : QSet<QBDatabaseObject*>(root->scheduledTransactions())) {
            auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object);
            if (schedule && schedule->account() == this)
                deleteChild(schedule, QStringLiteral("account"));
        }
        // Called while the node still has its values, before the base class finishes the deletion.
        ZVLedgerDependents::accountWillBeDeleted(*root, *this);
    }
    QBLibraryObject::deleteOwnedObjects(recordTombstone);
}

void ZVAbstractAccount::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBLibraryObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(parent_, QStringLiteral("parent"));
    // Generated occurrences and budget rows are made again where the archive lands.
    QVariantList transactions;
    for (const ZVTransaction* transaction : transactions_) {
        if (!transaction->scheduledTransaction() && !transaction->budgetItemPeriod())
            transactions.append(qbWrap(transaction));
    }
    coder.encodeObject(QVariant(transactions), QStringLiteral("transactions"));
}

// Rebuilds the node from an archive. The transactions go straight into the set, so decoding leaves
// no undo steps for adding them.
void ZVAbstractAccount::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBLibraryObject::initWithCoder(coder);
    parent_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("parent"));
    // A parent that is this node itself, or lies below it, would close a loop in the tree. It is
    // dropped and the node is left without a parent.
    if (parent_
        && isSelfOrAncestor<ZVAbstractAccount>(
            this, parent_, [](const ZVAbstractAccount* node) -> const QBDatabaseObject* { return node->parent_; })) {
        qCWarning(lcZVModel) << "Dropping the looping parent of a decoded account node";
        parent_ = nullptr;
    }
    // The archive holds only an ID. If it is empty, or this manager has no such currency,
    // setCurrency gets null and takes the first currency.
    const QString currencyID = coder.decodeString(QStringLiteral("currency"));
    QBDatabaseManager* manager = databaseManager();
    setCurrency(manager && !currencyID.isEmpty() ? manager->objectWithID<ZVCurrency>(currencyID) : nullptr);
    for (ZVTransaction* transaction : coder.decodeArrayOfObjects<ZVTransaction>(QStringLiteral("transactions"))) {
        if (!transaction)
            continue;
        transactions_.insert(transaction);
        if (transaction->account() != this) {
            // Marks the transaction as loading for this one call, so that restoring its link does
            // not pass for a user's edit.
            LoadingScope loading(transaction);
            transaction->setAccount(this);
        }
    }
}

// Cached totals ---------------------------------------------------------------

namespace {

QBDecimal addedIn(const QBDecimal& sum, const QBDecimal& value, const ZVCurrency* currency)
{
    return ZVAmountArithmetic::add(sum, value, currency);
}

} // namespace

// Computed on first read, then answered from the cache. The cast is needed because filling the
// cache changes members in a const getter; one computation sets balance, taxes and cleared balance
// together.
QBDecimal ZVAbstractAccount::balance() const
{
    if (!balance_)
        const_cast<ZVAbstractAccount*>(this)->computeBalances();
    return balance_.value_or(QBDecimal::zero());
}

QBDecimal ZVAbstractAccount::taxesBalance() const
{
    if (!taxesBalance_)
        const_cast<ZVAbstractAccount*>(this)->computeBalances();
    return taxesBalance_.value_or(QBDecimal::zero());
}

QBDecimal ZVAbstractAccount::clearedBalance() const
{
    if (!clearedBalance_)
        const_cast<ZVAbstractAccount*>(this)->computeBalances();
    return clearedBalance_.value_or(QBDecimal::zero());
}

QBDecimal ZVAbstractAccount::ownedAccountsBalance() const
{
    if (!ownedAccountsBalance_ && ownsAccounts())
        const_cast<ZVAbstractAccount*>(this)->computeOwnedAccountsBalance();
    // Not-a-number tells "owns no accounts" apart from a real total of zero, so callers must test
    // for it before adding.
    return ownedAccountsBalance_.value_or(QBDecimal::notANumber());
}

// Recomputes when either the map or its sum is missing, as the two belong together. Without a map
// the result is empty.
ZVAbstractAccount::Situations ZVAbstractAccount::situations() const
{
    if (!situations_ || !situationsBalance_)
        const_cast<ZVAbstractAccount*>(this)->computeSituations();
    return situations_.value_or(Situations());
}

QBDecimal ZVAbstractAccount::situationsBalance() const
{
    if (!situationsBalance_)
        const_cast<ZVAbstractAccount*>(this)->computeSituations();
    return situationsBalance_.value_or(QBDecimal::zero());
}

QList<ZVAbstractAccount::SecurityInfo> ZVAbstractAccount::securityInfos() const
{
    if (!securityInfos_)
        const_cast<ZVAbstractAccount*>(this)->computeSecurityInfos();
    return securityInfos_.value_or(QList<SecurityInfo>());
}

QBDecimal ZVAbstractAccount::securitiesBalance() const
{
    if (!securitiesBalance_)
        const_cast<ZVAbstractAccount*>(this)->computeSecurityInfos();
    return securitiesBalance_.value_or(QBDecimal::zero());
}

QBDecimal ZVAbstractAccount::securitiesClearedBalance() const
{
    if (!securitiesClearedBalance_)
        const_cast<ZVAbstractAccount*>(this)->computeSecurityInfos();
    return securitiesClearedBalance_.value_or(QBDecimal::zero());
}

// Only replaces the cache and announces nothing; announcements come from invalidateSecurityInfos.
void ZVAbstractAccount::setSecurityInfos(const std::optional<QList<SecurityInfo>>& infos)
{
    securityInfos_ = infos;
}

namespace {

ZVAbstractAccount::SecurityInfosComputation& installedSecurityInfosComputation()
{
    // Created on first use, so it can be installed during start-up whatever the order in which
    // other statics are built. One computation is shared by all nodes.
    static ZVAbstractAccount::SecurityInfosComputation computation;
    return computation;
}

} // namespace

void ZVAbstractAccount::setSecurityInfosComputation(SecurityInfosComputation computation)
{
    installedSecurityInfosComputation() = std::move(computation);
}

const ZVAbstractAccount::SecurityInfosComputation& ZVAbstractAccount::securityInfosComputation()
{
    return installedSecurityInfosComputation();
}

// Counts transactions whose status is created, imported, cleared or locked; the last two also
// count as cleared. With created 10, cleared -4, locked 5 and 100 in any other status, the balance
// is 11 and the cleared balance 1.
void ZVAbstractAccount::computeBalances()
{
    const ZVCurrency* currency = currency_;
    QBDecimal balance = QBDecimal::zero();
    QBDecimal taxes = QBDecimal::zero();
    QBDecimal cleared = QBDecimal::zero();
    const ZVTransactionStatus* created = ZVTransactionStatus::createdStatus();
    const ZVTransactionStatus* imported = ZVTransactionStatus::importedStatus();
    const ZVTransactionStatus* clearedStatus = ZVTransactionStatus::clearedStatus();
    const ZVTransactionStatus* locked = ZVTransactionStatus::lockedStatus();
    // Dates play no part: a booked transaction dated next year counts today.
    for (const ZVTransaction* transaction : transactions()) {
        const ZVTransactionStatus* status = transaction->status();
        // Statuses are compared by pointer, so a transaction must refer to the shared status
        // objects and not to equal copies.
        const bool isCleared = status == clearedStatus || status == locked;
        if (!isCleared && status != created && status != imported)
            continue;
        const QBDecimal amount = transaction->amount();
        balance = addedIn(balance, amount, currency);
        const QBDecimal transactionTaxes = transaction->taxes();
        // A transaction without a valid tax amount adds nothing; adding not-a-number would spoil
        // the whole sum.
        if (!transactionTaxes.isNaN())
            taxes = addedIn(taxes, transactionTaxes, currency);
        if (isCleared)
            cleared = addedIn(cleared, amount, currency);
    }
    setBalance(balance);
    setTaxesBalance(taxes);
    setClearedBalance(cleared);
}

// Sums the map that is already cached: values 5, -2 and 4 give 7. Without a map the sum is zero,
// and the map itself is not built here.
void ZVAbstractAccount::computeSituations()
{
    QBDecimal sum = QBDecimal::zero();
    if (situations_) {
        for (const QBDecimal& value : std::as_const(*situations_))
            sum = addedIn(sum, value, currency_);
    }
    setSituationsBalance(sum);
}

// Stores an empty list and zeros rather than leaving the caches unset, so later reads do not
// compute again.
void ZVAbstractAccount::computeSecurityInfos()
{
    setSecurityInfos(QList<SecurityInfo>());
    setSecuritiesBalance(QBDecimal::zero());
    setSecuritiesClearedBalance(QBDecimal::zero());
}

// Only the first change after a read climbs the tree. While nothing is cached, later ones return
// at once, which keeps a long run of additions cheap. This needs a rule kept: a group may hold
// cached totals only while the nodes below it do, or a change here would not reach it.
void ZVAbstractAccount::invalidateBalances()
{
    if (!hasCachedBalances())
        return;
    // All three are emptied before the first announcement, so an observer that reads a total in
    // reply gets a fresh one and not a mix of old and new.
    balance_.reset();
    taxesBalance_.reset();
    clearedBalance_.reset();
    didChangeValueForKey(u"balance");
    didChangeValueForKey(u"taxesBalance");
    didChangeValueForKey(u"clearedBalance");
    if (ZVAccountsGroup* group = parentGroup())
        group->invalidateBalances();
}

// Stops at an empty cache in the same way, so a node that never computed this total passes nothing
// on to its group.
void ZVAbstractAccount::invalidateOwnedAccountsBalance()
{
    if (!ownedAccountsBalance_)
        return;
    ownedAccountsBalance_.reset();
    didChangeValueForKey(u"ownedAccountsBalance");
    if (ZVAccountsGroup* group = parentGroup())
        group->invalidateOwnedAccountsBalance();
}

void ZVAbstractAccount::invalidateSituations()
{
    // The balance alone does not count: it is the map's sum.
    if (!situations_)
        return;
    // The map and its sum go together; a sum left behind would still be returned by
    // situationsBalance.
    situations_.reset();
    situationsBalance_.reset();
    didChangeValueForKey(u"situations");
    didChangeValueForKey(u"situationsBalance");
    if (ZVAccountsGroup* group = parentGroup())
        group->invalidateSituations();
}

// The list of securities decides whether anything is cached. The two balances are emptied with it,
// so a balance set without a list would not be invalidated here.
void ZVAbstractAccount::invalidateSecurityInfos()
{
    if (!securityInfos_)
        return;
    securityInfos_.reset();
    securitiesBalance_.reset();
    securitiesClearedBalance_.reset();
    didChangeValueForKey(u"securityInfos");
    didChangeValueForKey(u"securitiesBalance");
    didChangeValueForKey(u"securitiesClearedBalance");
    if (ZVAccountsGroup* group = parentGroup())
        group->invalidateSecurityInfos();
}

// Converts into this node's currency by the quotient of the two change rates: with rates 2 and 4
// the quotient is 0.5, and an amount of 100 becomes 50.
QBDecimal ZVAbstractAccount::convertedAmount(const QBDecimal& amount, const ZVCurrency* from) const
{
    const ZVCurrency* to = currency_;
    // With the same currency, or with one of them missing, there is nothing to convert by and the
    // amount passes through unchanged.
    if (from == to || !from || !to)
        return amount;
    const QBDecimal quotient = ZVAmountArithmetic::rateQuotient(from->changeRate(), to->changeRate());
    // If the rates give no valid quotient the amount is returned as it is, so totals stay numbers
    // but then contain an unconverted amount.
    if (quotient.isNaN())
        return amount;
    return ZVAmountArithmetic::multiply(amount, quotient, to);
}

// Creates a transaction for each record and returns them in the order of the records. Null records
// and failed creations are left out, so the result can be shorter and its positions need not match
// the input.
QList<ZVTransaction*> ZVAbstractAccount::addUnclassifiedTransactions(const QList<const ZVLTransaction*>& records)
{
    QList<ZVTransaction*> created;
    QBDatabaseManager* manager = databaseManager();
    for (const ZVLTransaction* record : records) {
        if (!record)
            continue;
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
        if (!transaction)
            continue;
        transaction->setStatus(ZVTransactionStatus::importedStatus());
        transaction->copyValuesFromLightRepresentation(*record);
        created.append(transaction);
    }
    // Added together after their values are set, so the account gets one undo step and one
    // invalidation for the lot. An empty list does nothing.
    addTransactions(QSet<ZVTransaction*>(created.begin(), created.end()));
    return created;
}
