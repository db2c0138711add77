/*
 * Makes a group behave like an account by answering from its children. Figures are read from the
 * children, converted from each child's currency into the group's, added up and stored through the
 * base class's setters. Transactions are not kept here: reading gathers them from the leaves
 * below, adding forwards to one leaf, and removing goes to the account of each transaction.
 * Loading, copying, decoding and deleting also pass through the list of children, and the paths
 * that fill the list directly must set the parent link along with it.
 */
#include "accounts/ZVAccountsGroup.h"

#include "accounts/ZVLAccount.h"

#include <algorithm>

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVTransaction.h"
#include "foundation/QBArrayExtensions.h"
#include "transactions/ZVAmountArithmetic.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAccountsGroup, ZVAbstractAccount, [](QBStoredClassBuilder<ZVAccountsGroup>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    // The list is read from the group but changed through the parent interface's insert and remove
    // methods.
    c.list(QStringLiteral("accounts"), [](const ZVAccountsGroup& group) { return group.accounts(); })
        .insert(&ZVAbstractAccountParent::insertAccount)
        .removeAt(&ZVAbstractAccountParent::removeAccountAt);
    c.creatable();
})

using namespace ZVModelSupport;

ZVAccountsGroup::ZVAccountsGroup() = default;
ZVAccountsGroup::~ZVAccountsGroup() = default;

void ZVAccountsGroup::setName(const QString& name)
{
    // The replacement is made before the base setter runs, so the base never receives an empty
    // name from here.
    ZVAbstractAccount::setName(name.isEmpty() ? QBFrameworkLocalizedString(QStringLiteral("NewGroup")) : name);
}

void ZVAccountsGroup::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractAccount::readColumns(row);
    loadAccounts();
}

void ZVAccountsGroup::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractAccount::takeValuesFrom(source);
    const auto* group = dynamic_cast<const ZVAccountsGroup*>(&source);
    // An imported group's children import themselves and find it as their parent.
    if (!group || isBeingImported())
        return;
    QBDatabaseManager* manager = databaseManager();
    for (ZVAbstractAccount* child : group->accounts()) {
        // A child this manager already knows is reused, so copying does not produce a second
        // object with the same ID. A child group that has to be copied comes through this method
        // again for its own children.
        auto* copy = manager->objectWithID<ZVAbstractAccount>(child->ID());
        if (!copy)
            copy = dynamic_cast<ZVAbstractAccount*>(child->copyInDatabaseManager(manager));
        if (!copy)
            continue;
        // Parent link and list entry are written as a pair, without insertAccount, because this
        // fills in copied values and is not an edit by the user.
        copy->adoptLoadedParent(this);
        storedAccounts().append(copy);
    }
}

void ZVAccountsGroup::deleteOwnedObjects(bool recordTombstone)
{
    // Iterates over a copy of the list, so deleting a child may take it out of the group's own
    // list without upsetting the loop.
    const QList<ZVAbstractAccount*> children = accounts();
    for (ZVAbstractAccount* child : children)
        deleteChild(child, QStringLiteral("parent"));
    ZVAbstractAccount::deleteOwnedObjects(recordTombstone);
}

QBSynchronizationChangeList ZVAccountsGroup::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = ZVAbstractAccount::compareWithObject(other);
    const auto* group = dynamic_cast<const ZVAccountsGroup*>(other);
    if (!group)
        return changes;
    // Only the order of the children is compared here, as lists of objects with IDs; the base has
    // already added its own changes.
    addChange(changes, QBSynchronizationChange::compareOrderBetweenArray(
                           storedObjects(accounts()), this, storedObjects(group->accounts()), other,
                           QStringLiteral("AccountsGroup.accounts"), [](QBDatabaseObject* target, const QStringList& IDs) {
                               // The callback may be handed either side's object, so it works on
                               // the target it receives and not on this group.
                               auto* item = dynamic_cast<ZVAccountsGroup*>(target);
                               if (!item)
                                   return;
                               item->setAccounts(QB::reorderedArrayWithIDs<ZVAbstractAccount*>(
                                   item->accounts(), IDs, [](ZVAbstractAccount* const& node) { return node->ID(); }));
                           }));
    return changes;
}

void ZVAccountsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractAccount::encodeWithCoder(coder);
    QVariantList children;
    for (const ZVAbstractAccount* child : accounts())
        children.append(qbWrap(child));
    coder.encodeObject(QVariant(children), QStringLiteral("accounts"));
}

void ZVAccountsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractAccount::initWithCoder(coder);
    // Null entries and children already in the list are dropped as well. For the loop case: if
    // group A already has B as its parent and A's own list names B, then B is an ancestor of A and
    // is left out, so that walks up or down the tree come to an end.
    for (ZVAbstractAccount* child : coder.decodeArrayOfObjects<ZVAbstractAccount>(QStringLiteral("accounts"))) {
        // A hostile archive can list a group among its own descendants.
        if (!child || storedAccounts().contains(child)
            || isSelfOrAncestor<ZVAbstractAccount>(child, this, [](const ZVAbstractAccount* node) -> const QBDatabaseObject* {
                   return node->parent();
               })) {
            qCWarning(lcZVModel) << "Dropping a decoded account node that contains its own ancestor";
            continue;
        }
        child->adoptLoadedParent(this);
        storedAccounts().append(child);
    }
}

bool ZVAccountsGroup::isAccount() const
{
    // One matching child is enough, and nested groups answer by the same rule. An empty group
    // gives false here, although isPerson gives true for it.
    for (const ZVAbstractAccount* child : accounts()) {
        if (child->isAccount())
            return true;
    }
    return false;
}

bool ZVAccountsGroup::ownsAccounts() const
{
    for (const ZVAbstractAccount* child : accounts()) {
        if (child->ownsAccounts())
            return true;
    }
    return false;
}

namespace {

QBDecimal addedIn(const QBDecimal& sum, const QBDecimal& value, const ZVCurrency* currency)
{
    return ZVAmountArithmetic::add(sum, value, currency);
}

} // namespace

bool ZVAccountsGroup::isPerson() const
{
    return std::all_of(accounts().cbegin(), accounts().cend(),
                       [](const ZVAbstractAccount* child) { return child->isPerson(); });
}

ZVLAccount ZVAccountsGroup::lightRepresentation() const
{
    // The base fills in the common values first; the icon name is then replaced. Child groups
    // build their own snapshots in turn, so the result holds the whole subtree.
    ZVLAccount snapshot = ZVAbstractAccount::lightRepresentation();
    snapshot.setIconName(QStringLiteral("Group"));
    QList<ZVLAccount> children;
    for (const ZVAbstractAccount* child : accounts())
        children.append(child->lightRepresentation());
    snapshot.setAccounts(children);
    return snapshot;
}

void ZVAccountsGroup::computeBalances()
{
    QBDecimal balance = QBDecimal::zero();
    QBDecimal taxes = QBDecimal::zero();
    QBDecimal cleared = QBDecimal::zero();
    for (const ZVAbstractAccount* child : accounts()) {
        // Children that are not accounts, such as a group without any account in it, add nothing
        // to the three totals.
        if (!child->isAccount())
            continue;
        const ZVCurrency* from = child->currency();
        // Conversion comes before adding, since amounts in different currencies cannot be summed.
        // With children worth 100 and -30 once converted, the balance is 70.
        balance = addedIn(balance, convertedAmount(child->balance(), from), currency());
        taxes = addedIn(taxes, convertedAmount(child->taxesBalance(), from), currency());
        cleared = addedIn(cleared, convertedAmount(child->clearedBalance(), from), currency());
    }
    setBalance(balance);
    setTaxesBalance(taxes);
    setClearedBalance(cleared);
}

void ZVAccountsGroup::computeOwnedAccountsBalance()
{
    // Stays unset until a child supplies a number, which keeps "nothing owned" apart from a
    // balance of zero. Children giving NaN, 40 and -15 lead to 25; if all of them give NaN, the
    // setter receives an empty optional.
    std::optional<QBDecimal> result;
    for (const ZVAbstractAccount* child : accounts()) {
        const QBDecimal owned = child->ownedAccountsBalance();
        // NaN marks a child without an owned balance; adding it would spoil the sum.
        if (owned.isNaN())
            continue;
        result = addedIn(result.value_or(QBDecimal::zero()), convertedAmount(owned, child->currency()), currency());
    }
    setOwnedAccountsBalance(result);
}

void ZVAccountsGroup::computeSituations()
{
    Situations map;
    for (const ZVAbstractAccount* child : accounts()) {
        const Situations childSituations = child->situations();
        for (auto it = childSituations.cbegin(); it != childSituations.cend(); ++it) {
            const QBDecimal converted = convertedAmount(it.value(), child->currency());
            // Amounts under the same key are added across children, and a key seen for the first
            // time starts from zero.
            map[it.key()] = addedIn(map.value(it.key(), QBDecimal::zero()), converted, currency());
        }
    }
    for (auto it = map.begin(); it != map.end();) {
        // Keys that cancel out are removed: 50 from one child and -50 from another leave no entry.
        // The iterator must come from erase, because the erased one is no longer valid.
        it = it.value().isZero() ? map.erase(it) : std::next(it);
    }
    setSituations(map);
    ZVAbstractAccount::computeSituations();
}

void ZVAccountsGroup::computeSecurityInfos()
{
    QBDecimal balance = QBDecimal::zero();
    QBDecimal cleared = QBDecimal::zero();
    QList<SecurityInfo> positions;
    for (const ZVAbstractAccount* child : accounts()) {
        const ZVCurrency* from = child->currency();
        balance = addedIn(balance, convertedAmount(child->securitiesBalance(), from), currency());
        cleared = addedIn(cleared, convertedAmount(child->securitiesClearedBalance(), from), currency());
        // Positions are only collected here, without conversion; the two balances above are
        // converted child by child.
        positions += child->securityInfos();
    }
    // One position per security: shares, cost, realised profit, commissions and
    // periods of every member, nested groups dissolved into their accounts' positions.
    const SecurityInfosComputation& computation = securityInfosComputation();
    // Merging is done by a function that may not be set. Without it the collected list is stored
    // as it is, and a security held by two children then appears twice.
    setSecurityInfos(computation.merged ? computation.merged(positions) : positions);
    setSecuritiesBalance(balance);
    setSecuritiesClearedBalance(cleared);
}

QImage ZVAccountsGroup::defaultIcon() const
{
    // The framework's own image (its resources are part of the framework library).
    static const QImage image(QStringLiteral(":/framework/images/Group.png"));
    // Loaded once, on the first call, and shared by all groups from then on.
    return image;
}

namespace {

// The leaves of the subtree in tree order; groups left out.
void collectLeaves(const QList<ZVAbstractAccount*>& nodes, QList<ZVAbstractAccount*>& leaves, int depth = 0)
{
    // Parent links of a damaged document may loop; the tree is never this deep.
    if (depth > 256)
        return;
    // Groups are opened and never added themselves, so an empty group yields nothing. Other nodes
    // count only when isLeaf says so, and null entries are skipped.
    for (ZVAbstractAccount* node : nodes) {
        if (auto* group = dynamic_cast<ZVAccountsGroup*>(node))
            collectLeaves(group->accounts(), leaves, depth + 1);
        else if (node && node->isLeaf())
            leaves.append(node);
    }
}

} // namespace

QSet<ZVTransaction*> ZVAccountsGroup::transactions() const
{
    QList<ZVAbstractAccount*> leaves;
    // The leaves are collected first, so the depth limit protects this walk too. The set keeps a
    // transaction once even if two leaves report it.
    collectLeaves(accounts(), leaves);
    QSet<ZVTransaction*> all;
    for (const ZVAbstractAccount* leaf : leaves)
        all += leaf->transactions();
    return all;
}

void ZVAccountsGroup::setTransactions(const QSet<ZVTransaction*>& transactions)
{
    Q_UNUSED(transactions);
}

// Picks the first leaf in tree order, looking through the library's whole tree only when this
// group has none. A null result means there is nowhere to book, and both add methods then do
// nothing.
ZVAbstractAccount* ZVAccountsGroup::receivingLeaf() const
{
    QList<ZVAbstractAccount*> leaves;
    collectLeaves(accounts(), leaves);
    if (leaves.isEmpty()) {
        if (ZVLibrary* root = library())
            collectLeaves(root->accounts(), leaves);
    }
    return leaves.isEmpty() ? nullptr : leaves.first();
}

void ZVAccountsGroup::addTransactions(const QSet<ZVTransaction*>& transactions)
{
    if (ZVAbstractAccount* leaf = receivingLeaf())
        leaf->addTransactions(transactions);
}

void ZVAccountsGroup::addTransaction(ZVTransaction* transaction)
{
    if (ZVAbstractAccount* leaf = receivingLeaf())
        leaf->addTransaction(transaction);
}

void ZVAccountsGroup::removeTransactions(const QSet<ZVTransaction*>& transactions)
{
    // Sorted by account first, so each account gets a single call with all its transactions. Null
    // entries and transactions without an account are passed over.
    QHash<ZVAbstractAccount*, QSet<ZVTransaction*>> byAccount;
    for (ZVTransaction* transaction : transactions) {
        if (transaction && transaction->account())
            byAccount[transaction->account()].insert(transaction);
    }
    for (auto it = byAccount.begin(); it != byAccount.end(); ++it)
        it.key()->removeTransactions(it.value());
}
