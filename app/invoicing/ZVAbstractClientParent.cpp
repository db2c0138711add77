/*
 * Edits and loads the list of children that a group or the library holds. Each edit filters its
 * input, returns early when nothing would change, registers the inverse operation, updates
 * clients_, then tells the affected children through setParent and announces "clients". Loading
 * skips these steps and appends to the list directly; a group's row loads its own children in
 * turn, so one call reads a whole subtree.
 */
#include "invoicing/ZVAbstractClientParent.h"

#include "invoicing/ZVAbstractClient.h"
#include "invoicing/ZVInvoicingLogging.h"
#include "library/ZVModelSupport.h"
#include "rules/QBRulesSupport.h"
#include "store/QBDatabaseResultSet.h"

ZVAbstractClientParent::~ZVAbstractClientParent() = default;

// Climbs from this holder through the parents and looks for the node. With G2 inside G1, putting
// G1 into G2 starts at G2, reaches G1 and answers true.
bool ZVAbstractClientParent::wouldLoop(const ZVAbstractClient* node)
{
    return ZVModelSupport::isSelfOrAncestor<ZVAbstractClient>(
        node, clientParentObject(), [](const ZVAbstractClient* inner) { return inner->parent(); });
}

QList<ZVAbstractClient*> ZVAbstractClientParent::acceptable(const QList<ZVAbstractClient*>& clients)
{
    QList<ZVAbstractClient*> kept;
    for (ZVAbstractClient* client : clients) {
        if (!client || kept.contains(client))
            continue;
        if (wouldLoop(client)) {
            qCWarning(lcZVInvoicing) << "Refusing to put a client group into its own subtree:" << client->ID();
            continue;
        }
        kept.append(client);
    }
    return kept;
}

void ZVAbstractClientParent::setClients(const QList<ZVAbstractClient*>& clients)
{
    const QList<ZVAbstractClient*> kept = acceptable(clients);
    // Compared as sets: the same members in another order count as no change, and the old order
    // stays.
    if (QSet<ZVAbstractClient*>(kept.cbegin(), kept.cend()) == QSet<ZVAbstractClient*>(clients_.cbegin(), clients_.cend()))
        return;
    QBDatabaseObject* holder = clientParentObject();
    const QList<ZVAbstractClient*> old = clients_;
    if (QBDatabaseManager* manager = holder->databaseManager())
        manager->registerUndo(holder, [this, old] { setClients(old); });
    // The list must be complete before setParent runs, since that compares each name with the
    // siblings in this list and clears totals that are summed from it.
    clients_ = kept;
    for (ZVAbstractClient* client : old) {
        if (!kept.contains(client))
            client->setParent(nullptr);
    }
    for (ZVAbstractClient* client : kept)
        client->setParent(holder);
    holder->didChangeValueForKey(u"clients", QBKeyValueChange::replacement({}));
}

// A client held elsewhere must leave that holder first, because only this holder's list is changed
// here.
void ZVAbstractClientParent::addClients(const QList<ZVAbstractClient*>& clients)
{
    // Only the newcomers go into the undo step: adding A and B to a holder of A must undo to A
    // alone.
    QList<ZVAbstractClient*> added;
    for (ZVAbstractClient* client : acceptable(clients)) {
        if (!clients_.contains(client))
            added.append(client);
    }
    if (added.isEmpty())
        return;
    QBDatabaseObject* holder = clientParentObject();
    if (QBDatabaseManager* manager = holder->databaseManager())
        manager->registerUndo(holder, [this, added] { removeClients(added); });
    clients_.append(added);
    for (ZVAbstractClient* client : added)
        client->setParent(holder);
    holder->didChangeValueForKey(u"clients", QBKeyValueChange::insertion({}));
}

void ZVAbstractClientParent::removeClients(const QList<ZVAbstractClient*>& clients)
{
    QList<ZVAbstractClient*> removed;
    for (ZVAbstractClient* client : clients) {
        if (client && clients_.contains(client) && !removed.contains(client))
            removed.append(client);
    }
    if (removed.isEmpty())
        return;
    QBDatabaseObject* holder = clientParentObject();
    if (QBDatabaseManager* manager = holder->databaseManager())
        manager->registerUndo(holder, [this, removed] { addClients(removed); });
    for (ZVAbstractClient* client : removed)
        clients_.removeOne(client);
    for (ZVAbstractClient* client : removed)
        client->setParent(nullptr);
    holder->didChangeValueForKey(u"clients", QBKeyValueChange::removal({}));
}

void ZVAbstractClientParent::loadClients()
{
    QBDatabaseObject* holder = clientParentObject();
    QBDatabaseManager* manager = holder ? holder->databaseManager() : nullptr;
    if (!manager)
        return;
    // Marks this holder as being loaded while its rows are read, so that mayLoadChild can refuse a
    // row that leads back to an ancestor.
    QBRulesSupport::LoadingChain chain(manager, holder->ID());
    ZVModelSupport::forEachRow(
        manager, QStringLiteral("SELECT * FROM ZVClient WHERE \"parent\" = :parent"), QStringLiteral("parent"),
        holder->ID(), [&](QBDatabaseResultSet& row) {
            const QString ID = row.stringForColumn(QStringLiteral("ID"));
            if (!QBRulesSupport::LoadingChain::mayLoadChild(manager, ID, "ZVClient"))
                return;
            if (manager->objectWithID(ID)) {
                qCWarning(lcZVInvoicing) << "Skipping a second row of ZVClient with the ID" << ID;
                return;
            }
            // A class that is neither a client nor a group is skipped, with its children.
            const QBClass* cls = ZVModelSupport::classForRow(row, ZVAbstractClient::staticClass());
            if (!cls)
                return;
            // Creating a group from its row runs its readColumns, which calls loadClients for that
            // group before the next row is read here.
            if (auto* client = dynamic_cast<ZVAbstractClient*>(QBDatabaseObject::createFromRow(*cls, manager, row)))
                clients_.append(client);
        });
}
