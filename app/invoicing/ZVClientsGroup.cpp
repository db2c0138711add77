/*
 * Gives a group its totals, its invoices and the upkeep of its children by walking down the tree.
 * Totals are summed from the children's totals and cached in turn, while the set of invoices is
 * gathered anew on each read. Loading, copying and decoding fill storedClients directly, without
 * undo steps or renaming; edits of a live group go through the inherited holder operations.
 */
#include "invoicing/ZVClientsGroup.h"

#include "accounts/ZVCurrency.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoicingLogging.h"
#include "store/QBDatabaseManager.h"
#include "library/ZVApplicationResources.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVClientsGroup, ZVAbstractClient, [](QBStoredClassBuilder<ZVClientsGroup>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.list(QStringLiteral("clients"), [](const ZVClientsGroup& group) { return group.childClients(); });
    c.set(QStringLiteral("invoices"), &ZVClientsGroup::invoices);
    c.creatable();
})

namespace {
constexpr int MaxDepth = 1000;

// Adds the invoices of the leaves below the node to one shared set, so an invoice counts once even
// if two clients list it. Groups are entered through clients(), because their invoices() would
// start a new walk with an empty seen set.
void collectInvoices(const ZVAbstractClient* node, QSet<const ZVAbstractClient*>& seen, QSet<ZVInvoice*>& out,
                     int depth)
{
    if (!node || seen.contains(node) || depth > MaxDepth)
        return;
    seen.insert(node);
    if (node->isLeaf()) {
        out.unite(node->invoices());
        return;
    }
    for (const ZVAbstractClient* child : node->clients())
        collectInvoices(child, seen, out, depth + 1);
}
} // namespace

ZVClientsGroup::ZVClientsGroup() = default;
ZVClientsGroup::~ZVClientsGroup() = default;

QString ZVClientsGroup::defaultName() const
{
    return QBFrameworkLocalizedString(QStringLiteral("NewGroup"));
}

QImage ZVClientsGroup::defaultIcon() const
{
    return ZVTemplateImageNamed(QStringLiteral("Group"));
}

QSet<ZVInvoice*> ZVClientsGroup::invoices() const
{
    QSet<const ZVAbstractClient*> seen;
    QSet<ZVInvoice*> found;
    collectInvoices(this, seen, found, 0);
    return found;
}

void ZVClientsGroup::computeAmounts() const
{
    ZVInvoicingTotals::Values sums{};
    // A cycle slipped past the guards would recurse here: it counts once.
    if (computing_) {
        storeTotals(sums);
        return;
    }
    computing_ = true;
    // Reading a child's totals computes them if needed, so children at 10 and 20 in the group's
    // own currency give 30 and have their caches filled on the way.
    for (ZVAbstractClient* child : childClients())
        ZVInvoicingTotals::addConverted(sums, child->totals(), child->currency(), currency());
    computing_ = false;
    // Stored last, so the sums replace the zeros that a nested call in a cycle has cached.
    storeTotals(sums);
}

void ZVClientsGroup::deleteOwnedObjects(bool recordTombstone)
{
    // A deleted child takes itself out of childClients, so the loop needs its own copy of the
    // list.
    const QList<ZVAbstractClient*> children = childClients();
    for (ZVAbstractClient* child : children)
        deleteChild(child, QStringLiteral("parent"));
    ZVAbstractClient::deleteOwnedObjects(recordTombstone);
}

void ZVClientsGroup::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractClient::readColumns(row);
    loadClients();
}

void ZVClientsGroup::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractClient::takeValuesFrom(source);
    const auto* group = dynamic_cast<const ZVClientsGroup*>(&source);
    // An imported group's children import themselves and find it as their parent.
    if (!group || isBeingImported())
        return;
    for (ZVAbstractClient* child : group->childClients()) {
        // A child that already exists here under its ID is reused; copying it again would put a
        // second object with that ID into the database.
        QBDatabaseObject* copy = databaseManager()->objectWithID(child->ID());
        if (!copy)
            copy = child->copyInDatabaseManager(databaseManager());
        if (auto* node = dynamic_cast<ZVAbstractClient*>(copy); node && !storedClients().contains(node))
            storedClients().append(node);
    }
}

void ZVClientsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractClient::encodeWithCoder(coder);
    coder.encodeObject(QVariant(qbWrapList(childClients())), QStringLiteral("clients"));
}

void ZVClientsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    // The parent must be decoded first, as wouldLoop climbs from this group through it.
    ZVAbstractClient::initWithCoder(coder);
    const QList<ZVAbstractClient*> decoded = coder.decodeArrayOfObjects<ZVAbstractClient>(QStringLiteral("clients"));
    // A hostile archive may name this group or an ancestor among its children.
    for (ZVAbstractClient* child : decoded) {
        if (wouldLoop(child) || storedClients().contains(child)) {
            qCWarning(lcZVInvoicing) << "Dropping a decoded client group child that loops";
            continue;
        }
        storedClients().append(child);
    }
}
