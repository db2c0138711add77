/*
 * Keeps a split's budget period, and the totals that depend on the split, in step with its
 * changes. The period and the schedule template's ID live in a locked table keyed by the split's
 * address; a mark on the split tells whether it has an entry, so an unmarked one reads shared
 * defaults without the lock. Outside loading, setters store the value, tell the period, invoice or
 * account concerned, and then flag the library through askForRecomputation. While values load,
 * that flagging is mostly skipped, but the period still hears of the split.
 */
#include "transactions/ZVTransactionSplit.h"

#include <mutex>
#include <unordered_map>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVLedgerDependents.h"
#include "foundation/QBDynamicCast.h"
#include "foundation/QBObjectSlab.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseManager.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBStoredRows.h"
#include "store/QBSynchronizationChange.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVSplitBudgetPeriod.h"
#include "transactions/ZVSplitInvoice.h"
#include "transactions/ZVTransaction.h"

QB_DEFINE_STORED_CLASS(ZVTransactionSplit, ZVAbstractTransactionSplit, [](QBStoredClassBuilder<ZVTransactionSplit>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(3001);
    c.field({QStringLiteral("scheduledSplit"), QBColumnEncoding::String, QStringLiteral("scheduledSplitID")},
            &ZVTransactionSplit::scheduledSplitID, &ZVTransactionSplit::setScheduledSplitID);
    c.field({QStringLiteral("budgetItemPeriod"), QBColumnEncoding::String, QStringLiteral("budgetItemPeriodID")},
            &ZVTransactionSplit::budgetItemPeriodID, &ZVTransactionSplit::setBudgetItemPeriodID);
    c.creatable();
})

const ZVTransactionSplit::Links ZVTransactionSplit::noLinks_;

// A loaded document's splits take slots of exactly this size (QBObjectSlab).
static_assert(sizeof(ZVTransactionSplit) <= 176);

// Splits are made and read on worker threads as well: the table has its own lock.
// An entry's node stays where it is until its split goes (the getters hand out references).
struct ZVTransactionSplit::LinksTable {
    std::mutex mutex;
    std::unordered_map<const ZVTransactionSplit*, Links> links;
};

ZVTransactionSplit::LinksTable& ZVTransactionSplit::linksTable()
{
    // Never destroyed: splits may outlive static destructors.
    static LinksTable* const table = new LinksTable;
    return *table;
}

ZVTransactionSplit::ZVTransactionSplit() = default;

ZVTransactionSplit::~ZVTransactionSplit()
{
    // Unmarked splits have no entry, so they go without taking the lock. A marked one must remove
    // its entry: the key is an address, and a later split at the same address would otherwise pick
    // up these links.
    if (!subclassMark())
        return;
    LinksTable& table = linksTable();
    // Declared outside the locked block, so the extracted entry and its strings are freed after
    // the mutex is released.
    std::unordered_map<const ZVTransactionSplit*, Links>::node_type links;
    {
        std::lock_guard lock(table.mutex);
        links = table.links.extract(this);
    }
}

void* ZVTransactionSplit::operator new(std::size_t bytes)
{
    return QBObjectSlab::usingSlabNew<ZVTransactionSplit>(bytes);
}

void ZVTransactionSplit::operator delete(void* storage, std::size_t bytes)
{
    QBObjectSlab::usingSlabDelete<ZVTransactionSplit>(storage, bytes);
}

const ZVTransactionSplit::Links& ZVTransactionSplit::markedLinks() const
{
    LinksTable& table = linksTable();
    std::lock_guard lock(table.mutex);
    // The mark promises an entry, as at() throws without one. The lock covers the lookup alone;
    // callers read the returned fields after it is released.
    return table.links.at(this);
}

ZVTransactionSplit::Links& ZVTransactionSplit::linksForWriting()
{
    // The cast never reaches noLinks_, because a marked split has an entry of its own, which is
    // not const.
    if (subclassMark())
        return const_cast<Links&>(markedLinks());
    Links* links = nullptr;
    {
        LinksTable& table = linksTable();
        std::lock_guard lock(table.mutex);
        links = &table.links[this];
    }
    // Set only once the entry exists, since a getter that sees the mark goes straight to the
    // table.
    setSubclassMark(true);
    return *links;
}

void ZVTransactionSplit::setScheduledSplitID(const QString& ID)
{
    // Compared before linksForWriting, so setting an empty ID on an unmarked split creates no
    // entry.
    if (scheduledSplitID() == ID)
        return;
    setStoredValue<&ZVTransactionSplit::setScheduledSplitID>(linksForWriting().scheduledSplitID, ID);
}

void ZVTransactionSplit::setBudgetItemPeriodSlot(qsizetype slot)
{
    if (slot != budgetItemPeriodSlot())
        linksForWriting().budgetItemPeriodSlot = slot;
}

ZVScheduledTransactionSplit* ZVTransactionSplit::scheduledSplit() const
{
    const QBDatabaseManager* manager = databaseManager();
    const QString& ID = scheduledSplitID();
    return manager && !ID.isEmpty() ? manager->objectWithID<ZVScheduledTransactionSplit>(ID)
                                                   : nullptr;
}

QBSynchronizationChangeList ZVTransactionSplit::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = ZVAbstractTransactionSplit::compareWithObject(other);
    auto* split = dynamic_cast<ZVTransactionSplit*>(other);
    if (!split)
        return changes;
    QB::addChange(changes, QBSynchronizationChange::compareReference(
                               budgetItemPeriod(), this, split->budgetItemPeriod(), other,
                           QStringLiteral("TransactionSplit.budgetItemPeriod"),
                           [](QBDatabaseObject* target, QBDatabaseObject* value) {
                               // A null value, or one that is not a budget period, takes the split
                               // out of its period.
                               if (auto* item = dynamic_cast<ZVTransactionSplit*>(target))
                                   item->setBudgetItemPeriod(dynamic_cast<ZVSplitBudgetPeriod*>(value));
                           }));
    return changes;
}

bool ZVTransactionSplit::shouldCreateIfMissing() const
{
    const auto* row = dynamic_cast<const ZVTransaction*>(transaction());
    const auto* schedule = row ? dynamic_cast<const ZVScheduledTransaction*>(row->scheduledTransaction()) : nullptr;
    return ZVAbstractTransactionSplit::shouldCreateIfMissing() && !(schedule && schedule->accountInfo());
}

void ZVTransactionSplit::setBudgetItemPeriodID(const QString& ID)
{
    if (budgetItemPeriodID() == ID)
        return;
    Links& links = linksForWriting();
    // When nothing was stored, the split stays in its present period.
    if (!setStoredValue<&ZVTransactionSplit::setBudgetItemPeriodID>(links.budgetItemPeriodID, ID))
        return;
    const QBDatabaseManager* manager = databaseManager();
    if (links.budgetItemPeriod)
        links.budgetItemPeriod->removeSplit(this);
    // An ID that leads to no budget period stays stored, with a null period beside it.
    links.budgetItemPeriod = manager && !ID.isEmpty() ? dynamic_cast<ZVSplitBudgetPeriod*>(manager->objectWithID(ID)) : nullptr;
    // Read, copied or imported: the period counts the split at once.
    if (links.budgetItemPeriod)
        links.budgetItemPeriod->addSplit(this);
}

void ZVTransactionSplit::setBudgetItemPeriod(ZVSplitBudgetPeriod* period)
{
    if (period == budgetItemPeriod())
        return;
    // This reference stays valid while the periods call back to set the slot, even if other splits
    // gain entries meanwhile.
    Links& links = linksForWriting();
    ZVSplitBudgetPeriod* old = links.budgetItemPeriod;
    // Run as an undo, this setter registers the opposite step in turn.
    registerUndo([this, old] { setBudgetItemPeriod(old); });
    if (old)
        old->removeSplit(this);
    // Changed between the two calls: removeSplit still finds the old period on the split, addSplit
    // already the new one.
    links.budgetItemPeriod = period;
    if (period)
        period->addSplit(this);
    // The stored ID follows without an undo of its own.
    links.budgetItemPeriodID = period ? period->ID() : QString();
    didChangeValueForKey(u"budgetItemPeriodID");
    addModification();
    askForRecomputation(false);
}

void ZVTransactionSplit::amountDidChange()
{
    auto* row = QB::dynamicCastExpecting<ZVTransaction>(transaction());
    if (row && row->useSumOfSplits())
        row->amountDidChange();
    if (linkedSplit() && row && row->account())
        row->account()->invalidateOwnersSituations();
    if (ZVSplitBudgetPeriod* period = budgetItemPeriod())
        period->splitDidChange(this);
    if (ZVSplitInvoice* paid = invoice())
        paid->invalidateAmounts();
    askForRecomputation(true);
}

void ZVTransactionSplit::storedAmountDidChange(bool ratio)
{
    ZVAbstractTransaction* row = transaction();
    if (row)
        row->splitAmountsWillChange();
    // Read again or copied in place: the period's figure follows.
    if (ZVSplitBudgetPeriod* period = budgetItemPeriod(); isLoadingValues() && period)
        period->splitDidChange(this);
    // While loading, the work ends here, with the transaction and the period told but no
    // recomputation asked.
    if (!row || isLoadingValues())
        return;
    // Only the value in use counts. With useSumOfSplits true, a changed amount (ratio false) goes
    // on and a changed ratio (true) stops here; with it false, the reverse.
    if (ratio != row->useSumOfSplits())
        amountDidChange();
}

void ZVTransactionSplit::setCategory(ZVCategory* category)
{
    if (category == this->category())
        return;
    ZVAbstractTransactionSplit::setCategory(category);
    if (!isLoadingValues())
        askForRecomputation(true);
}

void ZVTransactionSplit::setIgnoredInBudgets(bool ignored)
{
    ZVAbstractTransactionSplit::setIgnoredInBudgets(ignored);
    if (isLoadingValues())
        return;
    // Leaving the period asks for the recomputation itself. A split without a period returns at
    // once there, and nothing is asked.
    if (ignored)
        setBudgetItemPeriod(nullptr);
    else
        askForRecomputation(false);
}

void ZVTransactionSplit::setRefund(bool refund)
{
    ZVAbstractTransactionSplit::setRefund(refund);
    if (!isLoadingValues())
        askForRecomputation(false);
}

void ZVTransactionSplit::deleteOwnedObjects(bool recordTombstone)
{
    if (ZVScheduledTransactionSplit* generatedBy = scheduledSplit())
        generatedBy->removeSplits({this});
    // Has to happen before the split is destroyed, because the destructor drops the table entry
    // without telling the period.
    setBudgetItemPeriod(nullptr);
    ZVAbstractTransactionSplit::deleteOwnedObjects(recordTombstone);
}

void ZVTransactionSplit::askForRecomputation(bool scheduledTransactions) const
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    // Comes before the return below, so a remaining transaction's split still flags the schedules,
    // though not the budgets.
    if (scheduledTransactions)
        library->setNeedsComputeScheduledTransactions();
    // A remaining transaction's splits are never assigned (see ZVTransaction::amountDidChange).
    const auto* row = QB::dynamicCastExpecting<const ZVTransaction>(transaction());
    if (row && row->budgetItemPeriod())
        return;
    ZVLedgerDependents::splitDidChange(this);
    library->setNeedsComputeBudgets();
}
