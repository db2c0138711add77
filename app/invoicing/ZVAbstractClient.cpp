/*
 * Keeps a node's place in the clients tree, its name and its cached totals in step. A holder
 * changes its list of children first and then calls setParent, which clears the totals of the
 * group left and the group joined and fits the name to the new siblings. Totals are computed on
 * the first read and stay cached until invalidateAmounts clears them up the chain of groups.
 * Loading, copying and decoding write parent_ directly, while imports and synchronized moves go
 * through the holder.
 */
#include "invoicing/ZVAbstractClient.h"

#include <QSet>

#include "accounts/ZVCurrency.h"
#include "foundation/QBArrayExtensions.h"
#include "invoicing/ZVAbstractClientParent.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "invoicing/ZVClientsGroup.h"
#include "invoicing/ZVInvoicingLogging.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAbstractClient, QBLibraryObject, [](QBStoredClassBuilder<ZVAbstractClient>& c) {
    c.table(QStringLiteral("ZVClient"));
    c.synchronizationPriority(60);
    // The place in the tree: kept by the holders' operations.
    c.column({QStringLiteral("parent"), QBColumnEncoding::Custom});
    // Archiving is left to encodeWithCoder and initWithCoder, which write the currency's ID and
    // fall back to the library's first currency when that ID finds nothing.
    c.field({QStringLiteral("currency"), QBColumnEncoding::Reference}, &ZVAbstractClient::currency,
            &ZVAbstractClient::setCurrency)
        .synchronizedAs(QStringLiteral("AbstractClient.currency"))
        .byClass(QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.property(QStringLiteral("parent"), &ZVAbstractClient::parent);
    c.property(QStringLiteral("leaf"), &ZVAbstractClient::isLeaf);
    c.property(QStringLiteral("amountWithoutTaxes"), &ZVAbstractClient::amountWithoutTaxes);
    c.property(QStringLiteral("amount"), &ZVAbstractClient::amount);
    c.property(QStringLiteral("paidAmountWithoutTaxes"), &ZVAbstractClient::paidAmountWithoutTaxes);
    c.property(QStringLiteral("paidAmount"), &ZVAbstractClient::paidAmount);
    c.property(QStringLiteral("plannedPaidAmountWithoutTaxes"), &ZVAbstractClient::plannedPaidAmountWithoutTaxes);
    c.property(QStringLiteral("plannedPaidAmount"), &ZVAbstractClient::plannedPaidAmount);
    c.property(QStringLiteral("remainingAmountWithoutTaxes"), &ZVAbstractClient::remainingAmountWithoutTaxes)
        .dependsOn({QStringLiteral("amountWithoutTaxes"), QStringLiteral("paidAmountWithoutTaxes")});
    c.property(QStringLiteral("remainingAmount"), &ZVAbstractClient::remainingAmount)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("paidAmount")});
    c.property(QStringLiteral("progress"), &ZVAbstractClient::progress)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("paidAmount")});
    c.property(QStringLiteral("plannedProgress"), &ZVAbstractClient::plannedProgress)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("plannedPaidAmount")});
})

namespace {
// Deeper than any tree a user builds; a damaged chain stops here.
constexpr int MaxDepth = 1000;
} // namespace

ZVAbstractClient::ZVAbstractClient() = default;
ZVAbstractClient::~ZVAbstractClient() = default;

ZVAbstractClientParent* ZVAbstractClient::clientParent() const
{
    return ZVLibraryInvoicing::holderOf(parent_);
}

void ZVAbstractClient::awakeFromCreation()
{
    QBLibraryObject::awakeFromCreation();
    setCurrency(nullptr);
}

// The holder's list must be up to date before this call, so that totals read after the clearing
// are summed over the new children. The groups are cleared directly, not through this node:
// invalidateAmounts stops at a node with nothing cached, so a fresh client would leave the group
// above with old totals.
void ZVAbstractClient::setParent(QBDatabaseObject* parent)
{
    if (parent_ == parent)
        return;
    if (auto* group = dynamic_cast<ZVClientsGroup*>(parent_))
        group->invalidateAmounts();
    parent_ = parent;
    didChangeValueForKey(u"parent");
    if (auto* group = dynamic_cast<ZVClientsGroup*>(parent_))
        group->invalidateAmounts();
    if (!ZVModelSupport::isUndoingOrRedoing(this) && !isLoadingValues())
        setName(name());
    addModification();
}

// A null currency becomes the library's first one, except while stored values are read or copied,
// when null is kept. The totals are expressed in this currency, so a change clears them here and
// in the groups above.
void ZVAbstractClient::setCurrency(ZVCurrency* currency)
{
    if (!currency && (!isLoadingValues() || isBeingImported())) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    if (setStoredValue<&ZVAbstractClient::setCurrency>(currency_, currency))
        invalidateAmounts();
}

// An empty name becomes the default name, while "A:B" becomes "A/B"; the result is then made
// unique among the holder's other children. A node outside the tree skips that last step, so
// setParent calls this again after a move.
void ZVAbstractClient::setName(const QString& name)
{
    // Read, copied and decoded names are kept as they were stored.
    if (isLoadingValues() && !isBeingImported()) {
        QBLibraryObject::setName(name);
        return;
    }
    QString value = name;
    if (value.isEmpty())
        value = defaultName();
    else
        value.replace(u':', u'/');
    if (ZVAbstractClientParent* holder = clientParent(); holder && !ZVModelSupport::isUndoingOrRedoing(this)) {
        QStringList siblings;
        for (const ZVAbstractClient* sibling : holder->childClients()) {
            if (sibling != this)
                siblings.append(sibling->name());
        }
        value = QB::uniqueValue(siblings, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    QBLibraryObject::setName(value);
}

// An override of computeAmounts has to end in storeTotals, or the cache stays empty and the next
// read computes again. The reference leads into the cache, so do not hold it across an
// invalidation.
const ZVInvoicingTotals::Values& ZVAbstractClient::totals() const
{
    if (!totals_.isComputed())
        computeAmounts();
    return totals_.values();
}

QBDecimal ZVAbstractClient::remainingAmountWithoutTaxes() const
{
    return amountWithoutTaxes().decimalNumberBySubtracting(paidAmountWithoutTaxes(), currency_);
}

QBDecimal ZVAbstractClient::remainingAmount() const
{
    return amount().decimalNumberBySubtracting(paidAmount(), currency_);
}

double ZVAbstractClient::progress() const
{
    return ZVInvoicingTotals::ratio(paidAmount(), amount());
}

double ZVAbstractClient::plannedProgress() const
{
    return ZVInvoicingTotals::ratio(plannedPaidAmount(), amount());
}

// A group computes its totals by reading its children's, so below a cached group the children are
// cached too, and above a node with nothing cached there is nothing to clear. This lets the climb
// stop early. The library is not a group, so the cast ends the climb at the top level.
void ZVAbstractClient::invalidateAmounts()
{
    ZVAbstractClient* node = this;
    for (int depth = 0; node && depth < MaxDepth; ++depth) {
        if (!node->totals_.clear(node))
            return;
        node = dynamic_cast<ZVClientsGroup*>(node->parent_);
    }
}

QString ZVAbstractClient::synchronizationDescription() const
{
    return ZVModelSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("AbstractClient")), {name()});
}

// The parent's ID is captured by value now, so the binder does not read parent_ when it runs
// later. This is the write side of the custom "parent" column; readColumns is the read side.
QBDatabaseBinder ZVAbstractClient::prepareBlock() const
{
    QBDatabaseBinder base = QBLibraryObject::prepareBlock();
    const QString parentID = ZVModelSupport::IDOf(parent_);
    return [base, parentID](QBDatabaseQuery& query) {
        base(query);
        query.setString(parentID, QStringLiteral("parent"));
    };
}

void ZVAbstractClient::deleteOwnedObjects(bool recordTombstone)
{
    if (ZVAbstractClientParent* holder = clientParent())
        holder->removeClients({this});
    QBLibraryObject::deleteOwnedObjects(recordTombstone);
}

// The parent goes straight into parent_, since loadClients puts the node into the holder's list
// itself and setParent would mark it as modified.
void ZVAbstractClient::readColumns(QBDatabaseResultSet& row)
{
    QBLibraryObject::readColumns(row);
    if (!row.isNullForColumn(QStringLiteral("parent")))
        parent_ = databaseManager()->objectWithID(row.stringForColumn(QStringLiteral("parent")));
}

// A plain copy links to the object with the parent's ID in its own database. An import goes
// through setCurrency and addClients instead, so the fallback currency and the loop check apply.
void ZVAbstractClient::takeValuesFrom(const QBDatabaseObject& source)
{
    QBLibraryObject::takeValuesFrom(source);
    const auto* node = dynamic_cast<const ZVAbstractClient*>(&source);
    if (!node)
        return;
    QBDatabaseManager* manager = databaseManager();
    if (!isBeingImported()) {
        parent_ = node->parent_ ? manager->objectWithID(node->parent_->ID()) : nullptr;
        return;
    }
    setCurrency(node->currency_ ? manager->objectWithID<ZVCurrency>(node->currency_->ID()) : nullptr);
    // The request may be answered after this node is gone, hence the weak pointer.
    QBWeakPointer<ZVAbstractClient> self(this);
    manager->requestObjectWithID(ZVModelSupport::IDOf(node->parent_), [self](QBDatabaseObject* found) {
        ZVAbstractClient* imported = self.get();
        if (!imported)
            return;
        // Without a live holder to join, the node deletes itself instead of staying outside the
        // tree.
        auto* holder = ZVLibraryInvoicing::holderOf(found);
        if (holder && !found->isDeleted())
            holder->addClients({imported});
        else
            imported->deleteObject(true);
    });
}

QBSynchronizationChangeList ZVAbstractClient::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBLibraryObject::compareWithObject(other);
    const auto* node = dynamic_cast<const ZVAbstractClient*>(other);
    if (!node)
        return changes;
    const auto siblingsOf = [](const ZVAbstractClient* item) {
        const ZVAbstractClientParent* holder = item->clientParent();
        return holder ? ZVModelSupport::storedObjects(holder->childClients()) : QList<QBDatabaseObject*>();
    };
    ZVModelSupport::addChange(
        changes, QBSynchronizationChange::compareParent(
                     parent_, this, siblingsOf(this), node->parent_, other, siblingsOf(node),
                     QStringLiteral("AbstractClient.parent"),
                     [](QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList&) {
                         auto* item = dynamic_cast<ZVAbstractClient*>(target);
                         if (!item)
                             return;
                         auto* holder = ZVLibraryInvoicing::holderOf(parent);
                         if (!holder || parent->isDeleted()) {
                             item->deleteObject(true);
                             return;
                         }
                         // A move that would make a group its own ancestor is refused.
                         if (holder->wouldLoop(item)) {
                             qCWarning(lcZVInvoicing) << "Refusing a synchronized move of a client group into itself";
                             return;
                         }
                         // The loop check has to come before this removal: addClients would refuse
                         // the node as well, but only after it had left its old holder. Removal in
                         // turn precedes the addition, since clientParent would otherwise return
                         // the new holder and the node would be taken out of it again.
                         if (ZVAbstractClientParent* current = item->clientParent())
                             current->removeClients({item});
                         holder->addClients({item});
                     }));
    return changes;
}

void ZVAbstractClient::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBLibraryObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(parent_, QStringLiteral("parent"));
    coder.encodeObject(QVariant(ZVModelSupport::IDOf(currency_)), QStringLiteral("currency"));
}

void ZVAbstractClient::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBLibraryObject::initWithCoder(coder);
    parent_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("parent"));
    // A parent chain that loops (a hostile archive) is cut here.
    QList<const QBDatabaseObject*> seen{this};
    // Follows the chain until an object that is no client node, such as the library, ends it. With
    // A under B and B under A, decoding A visits B, meets A in the list and cuts A's link. The
    // length limit also stops a very long chain without a repeat.
    for (const QBDatabaseObject* at = parent_; at;) {
        if (seen.contains(at) || seen.size() > MaxDepth) {
            qCWarning(lcZVInvoicing) << "Dropping the looping parent of a decoded client";
            parent_ = nullptr;
            break;
        }
        seen.append(at);
        const auto* node = dynamic_cast<const ZVAbstractClient*>(at);
        at = node ? node->parent_ : nullptr;
    }
    QBDatabaseManager* manager = coder.databaseManager();
    const QString currencyID = coder.decodeString(QStringLiteral("currency"));
    ZVCurrency* currency = manager && !currencyID.isEmpty() ? manager->objectWithID<ZVCurrency>(currencyID) : nullptr;
    if (!currency) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(manager))
            currency = library->firstCurrency();
    }
    currency_ = currency;
}
