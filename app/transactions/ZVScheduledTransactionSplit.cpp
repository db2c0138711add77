/*
 * Keeps the splits generated from a template in step with it, from the moment they are made until
 * they are detached or deleted. The schedule supplies the occurrence index and the derived ID.
 * createSplitForTransaction turns these and the template's stored values into a new split, which
 * joins the set `splits_`. Each overridden setter first lets the base class store the edit, then
 * repeats it on the members of that set, unless propagation is disabled or an undo or redo is
 * running. The link is held on both sides, in `splits_` and in each member's scheduledSplitID, and
 * loading rebuilds the set from the latter.
 */
#include "transactions/ZVScheduledTransactionSplit.h"

#include "library/ZVModelSupport.h"
#include "platform/QBKeyDeclarations.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

using T = ZVScheduledTransactionSplit;

QB_DEFINE_STORED_CLASS(ZVScheduledTransactionSplit, ZVAbstractTransactionSplit, [](QBStoredClassBuilder<T>& c) {
    // Announced without a property: its generated splits, read through splits().
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVScheduledTransactionSplit"), {QStringLiteral("splits")});
    c.table(QStringLiteral("ZVScheduledTransactionSplit"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(201);
    c.creatable();
})

using namespace ZVModelSupport;

ZVScheduledTransactionSplit::ZVScheduledTransactionSplit() = default;
ZVScheduledTransactionSplit::~ZVScheduledTransactionSplit() = default;

// Null when the template belongs to no transaction, or to one that is not a schedule; callers have
// to test it.
ZVScheduledTransaction* ZVScheduledTransactionSplit::schedule() const
{
    return dynamic_cast<ZVScheduledTransaction*>(transaction());
}

// Asked before an edit is passed on, so that undoing or redoing the template's own edit does not
// spread over the generated splits a second time.
bool ZVScheduledTransactionSplit::isReplaying() const
{
    return ZVModelSupport::isUndoingOrRedoing(this);
}

// Walks a snapshot, because `apply` may run code that adds to or removes from `splits_` and would
// upset a direct iteration. The membership test then skips a split that an earlier call detached:
// with A, B and C in the snapshot, if the call on A removes C, only A and B are visited. The test
// compares pointers and does not dereference the split.
template <class Apply>
void ZVScheduledTransactionSplit::onEveryGeneratedSplit(Apply apply)
{
    for (ZVTransactionSplit* split : QList<ZVTransactionSplit*>(splits_.cbegin(), splits_.cend())) {
        if (splits_.contains(split))
            apply(split);
    }
}

void ZVScheduledTransactionSplit::setSplits(const QSet<ZVTransactionSplit*>& splits)
{
    if (splits == splits_)
        return;
    const QSet<ZVTransactionSplit*> old = splits_;
    registerUndo([this, old] { setSplits(old); });
    // The old members are released before the new ones are claimed. A split present in both sets
    // is thus cleared first and ends with this template's ID; in the reverse order it would stay
    // in the set with an empty one.
    for (ZVTransactionSplit* split : old)
        split->setScheduledSplitID(QString());
    splits_ = splits;
    splits_.remove(nullptr);
    for (ZVTransactionSplit* split : std::as_const(splits_))
        split->setScheduledSplitID(ID());
    didChangeValueForKey(u"splits");
}

void ZVScheduledTransactionSplit::addSplits(const QSet<ZVTransactionSplit*>& splits)
{
    // Only the newcomers count, for the undo too: adding {A, B} to a set that holds A registers
    // the removal of B alone, so undoing it leaves A attached.
    QSet<ZVTransactionSplit*> added = splits - splits_;
    added.remove(nullptr);
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeSplits(added); });
    splits_.unite(added);
    for (ZVTransactionSplit* split : std::as_const(added))
        split->setScheduledSplitID(ID());
    didChangeValueForKey(u"splits");
}

void ZVScheduledTransactionSplit::removeSplits(const QSet<ZVTransactionSplit*>& splits)
{
    const QSet<ZVTransactionSplit*> removed = splits & splits_;
    if (removed.isEmpty())
        return;
    registerUndo([this, removed] { addSplits(removed); });
    splits_.subtract(removed);
    for (ZVTransactionSplit* split : removed) {
        // A split that already names another template keeps that reference; only one still
        // pointing here is cleared.
        if (split->scheduledSplitID() == ID())
            split->setScheduledSplitID(QString());
    }
    didChangeValueForKey(u"splits");
}

ZVTransactionSplit* ZVScheduledTransactionSplit::split(qint64 occurrence) const
{
    const ZVScheduledTransaction* owner = schedule();
    // Indexes from nextOccurrence on are not generated yet, so with nextOccurrence at 3 only 0, 1
    // and 2 can be found. The other schedule of a transfer may be behind, which makes null an
    // ordinary answer here.
    if (!owner || occurrence >= owner->nextOccurrence())
        return nullptr;
    // Through the occurrence: its few splits, not every generated one.
    if (const ZVTransaction* row = owner->transaction(occurrence)) {
        for (ZVAbstractTransactionSplit* item : row->splits()) {
            auto* generated = dynamic_cast<ZVTransactionSplit*>(item);
            if (generated && splits_.contains(generated))
                return generated;
        }
    }
    return nullptr;
}

// Gives null without a database manager, a schedule or a transaction. The new split is attached to
// this template but not inserted into the transaction's own splits, which is left to the caller.
ZVTransactionSplit* ZVScheduledTransactionSplit::createSplitForTransaction(ZVTransaction* transaction)
{
    QBDatabaseManager* manager = databaseManager();
    ZVScheduledTransaction* owner = schedule();
    if (!manager || !owner || !transaction)
        return nullptr;
    auto* made = QBDatabaseObject::create<ZVTransactionSplit>(manager);
    if (!made)
        return nullptr;
    // Template "S" of a schedule with configuration "20240131.2.1" gives "S.20240131.2.1#3" for
    // occurrence 3. The ID depends only on the template, the configuration and the index, so
    // generating the same occurrence again yields the same one.
    made->setID(owner->derivedID(ID(), transaction->occurrence()));
    made->setRawAmount(rawAmount());
    made->setRawAmountWithoutTaxes(rawAmountWithoutTaxes());
    made->setRawTaxesRate(rawTaxesRate());
    made->setTaxesCategory(taxesCategory());
    made->setRawRatio(rawRatio());
    made->setComment(comment());
    made->setProject(project());
    made->setCategory(category());
    // The other schedule's split of the same occurrence, when it has made it;
    // otherwise that schedule links its own split to this one later.
    if (auto* linkedTemplate = dynamic_cast<ZVScheduledTransactionSplit*>(linkedSplit()))
        made->setLinkedSplit(linkedTemplate->split(transaction->occurrence()));
    made->setIgnoredInBudgets(isIgnoredInBudgets());
    made->setInvoice(invoice());
    made->setIgnoredInReports(isIgnoredInReports());
    made->setIgnoredInAverageBalance(isIgnoredInAverageBalance());
    made->setRefund(isRefund());
    made->copyOwnersFromObject(this);
    addSplits({made});
    return made;
}

// The value is read back from the template, so a setter must call its base version before this
// one; otherwise the former value would be spread. What the generated splits receive is what the
// template now holds, even if the base setter altered the argument.
void ZVScheduledTransactionSplit::propagateChangeForKeyPath(const QString& keyPath)
{
    if (!shouldPropagate() || isReplaying() || isLoadingValues() || splits_.isEmpty())
        return;
    // Owners go through the copying method instead of being assigned as a key value like the other
    // properties.
    if (keyPath == u"owners") {
        onEveryGeneratedSplit([this](ZVTransactionSplit* split) { split->copyOwnersFromObject(this); });
        return;
    }
    const QVariant value = valueForKeyPath(keyPath);
    onEveryGeneratedSplit([&](ZVTransactionSplit* split) { split->setValueForKeyPath(value, keyPath); });
}

// The parameter hides the method of the same name, hence `this->ID()`. Every member's back
// reference follows the new ID even with propagation disabled, since loading finds the generated
// splits by it. Their own IDs are derived again only when propagation is on and the split sits in
// a transaction: renaming "A" to "B" turns "A.20240131.2.1#4" into "B.20240131.2.1#4".
void ZVScheduledTransactionSplit::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    ZVAbstractTransactionSplit::setID(ID);
    const ZVScheduledTransaction* owner = schedule();
    onEveryGeneratedSplit([&](ZVTransactionSplit* split) {
        split->setScheduledSplitID(ID);
        const auto* row = dynamic_cast<const ZVTransaction*>(split->transaction());
        if (owner && row && shouldPropagate())
            split->setID(owner->derivedID(ID, row->occurrence()));
    });
}

void ZVScheduledTransactionSplit::setTaxesCategory(const QString& text)
{
    ZVAbstractTransactionSplit::setTaxesCategory(text);
    propagateChangeForKeyPath(QStringLiteral("taxesCategory"));
}

void ZVScheduledTransactionSplit::setComment(const QString& text)
{
    ZVAbstractTransactionSplit::setComment(text);
    propagateChangeForKeyPath(QStringLiteral("comment"));
}

void ZVScheduledTransactionSplit::setProject(const QString& text)
{
    ZVAbstractTransactionSplit::setProject(text);
    propagateChangeForKeyPath(QStringLiteral("project"));
}

void ZVScheduledTransactionSplit::setCategory(ZVCategory* category)
{
    ZVAbstractTransactionSplit::setCategory(category);
    propagateChangeForKeyPath(QStringLiteral("category"));
}

void ZVScheduledTransactionSplit::setIgnoredInBudgets(bool ignored)
{
    ZVAbstractTransactionSplit::setIgnoredInBudgets(ignored);
    propagateChangeForKeyPath(QStringLiteral("ignoredInBudgets"));
}

void ZVScheduledTransactionSplit::setInvoice(ZVSplitInvoice* invoice)
{
    ZVAbstractTransactionSplit::setInvoice(invoice);
    propagateChangeForKeyPath(QStringLiteral("invoice"));
}

void ZVScheduledTransactionSplit::setIgnoredInReports(bool ignored)
{
    ZVAbstractTransactionSplit::setIgnoredInReports(ignored);
    propagateChangeForKeyPath(QStringLiteral("ignoredInReports"));
}

void ZVScheduledTransactionSplit::setIgnoredInAverageBalance(bool ignored)
{
    ZVAbstractTransactionSplit::setIgnoredInAverageBalance(ignored);
    propagateChangeForKeyPath(QStringLiteral("ignoredInAverageBalance"));
}

void ZVScheduledTransactionSplit::setRefund(bool refund)
{
    ZVAbstractTransactionSplit::setRefund(refund);
    propagateChangeForKeyPath(QStringLiteral("refund"));
}

void ZVScheduledTransactionSplit::setOwners(const QList<ZVOwner*>& owners)
{
    ZVAbstractTransactionSplit::setOwners(owners);
    propagateChangeForKeyPath(QStringLiteral("owners"));
}

// The indexes are positions in the template's list, so they are not repeated on the generated
// splits; these copy the owners from the template as a whole.
void ZVScheduledTransactionSplit::insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes)
{
    ZVAbstractTransactionSplit::insertOwners(owners, indexes);
    propagateChangeForKeyPath(QStringLiteral("owners"));
}

void ZVScheduledTransactionSplit::removeOwnersAtIndexes(const QList<qsizetype>& indexes)
{
    ZVAbstractTransactionSplit::removeOwnersAtIndexes(indexes);
    propagateChangeForKeyPath(QStringLiteral("owners"));
}

// The amount and tax setters do not go through a key path, because that could not carry
// `updateLinkedSplit`. Each generated split runs its own setter with the same arguments instead.
void ZVScheduledTransactionSplit::setAmount(const QBDecimal& amount, bool updateLinkedSplit)
{
    ZVAbstractTransactionSplit::setAmount(amount, updateLinkedSplit);
    if (shouldPropagate() && !isReplaying())
        onEveryGeneratedSplit([&](ZVTransactionSplit* split) { split->setAmount(amount, updateLinkedSplit); });
}

void ZVScheduledTransactionSplit::setAmountPreservingRawKeys(const QBDecimal& amount, bool updateLinkedSplit)
{
    ZVAbstractTransactionSplit::setAmountPreservingRawKeys(amount, updateLinkedSplit);
    if (shouldPropagate() && !isReplaying())
        onEveryGeneratedSplit(
            [&](ZVTransactionSplit* split) { split->setAmountPreservingRawKeys(amount, updateLinkedSplit); });
}

void ZVScheduledTransactionSplit::setAmountWithoutTaxes(const QBDecimal& amount, bool updateLinkedSplit)
{
    ZVAbstractTransactionSplit::setAmountWithoutTaxes(amount, updateLinkedSplit);
    if (shouldPropagate() && !isReplaying())
        onEveryGeneratedSplit([&](ZVTransactionSplit* split) { split->setAmountWithoutTaxes(amount, updateLinkedSplit); });
}

void ZVScheduledTransactionSplit::setTaxes(const QBDecimal& taxes, bool updateLinkedSplit)
{
    ZVAbstractTransactionSplit::setTaxes(taxes, updateLinkedSplit);
    if (shouldPropagate() && !isReplaying())
        onEveryGeneratedSplit([&](ZVTransactionSplit* split) { split->setTaxes(taxes, updateLinkedSplit); });
}

void ZVScheduledTransactionSplit::setTaxesRate(const QBDecimal& rate, bool updateLinkedSplit)
{
    ZVAbstractTransactionSplit::setTaxesRate(rate, updateLinkedSplit);
    if (shouldPropagate() && !isReplaying())
        onEveryGeneratedSplit([&](ZVTransactionSplit* split) { split->setTaxesRate(rate, updateLinkedSplit); });
}

// The linked template is looked up after the base call, so it is the one in force for the new
// account. Each generated split is then paired by occurrence index: the one of occurrence 5 gets
// the other template's split of occurrence 5. Its link is cleared when there is no linked template
// or no such split yet.
void ZVScheduledTransactionSplit::setLinkedAccount(ZVAbstractAccount* account)
{
    ZVAbstractTransactionSplit::setLinkedAccount(account);
    if (!shouldPropagate() || isReplaying())
        return;
    auto* linkedTemplate = dynamic_cast<ZVScheduledTransactionSplit*>(linkedSplit());
    onEveryGeneratedSplit([linkedTemplate](ZVTransactionSplit* split) {
        const auto* row = dynamic_cast<const ZVTransaction*>(split->transaction());
        split->setLinkedSplit(linkedTemplate && row ? linkedTemplate->split(row->occurrence()) : nullptr);
    });
}

void ZVScheduledTransactionSplit::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractTransactionSplit::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    const QString sql = QStringLiteral("SELECT * FROM ZVTransactionSplit WHERE \"scheduledSplit\" = :scheduledSplit");
    forEachRow(manager, sql, QStringLiteral("scheduledSplit"), ID(), [&](QBDatabaseResultSet& generatedRow) {
        // An object already registered under that ID is reused, so that one row is not represented
        // by two objects. Members go straight into the set, because loading must neither register
        // an undo nor announce a change.
        auto* generated = manager->objectWithID<ZVTransactionSplit>(generatedRow.stringForColumn(QStringLiteral("ID")));
        if (!generated)
            generated = QBDatabaseObject::createFromRow<ZVTransactionSplit>(manager, generatedRow);
        if (generated)
            splits_.insert(generated);
    });
}

void ZVScheduledTransactionSplit::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractTransactionSplit::takeValuesFrom(source);
    const auto* item = dynamic_cast<const ZVScheduledTransactionSplit*>(&source);
    if (!item)
        return;
    QBDatabaseManager* manager = databaseManager();
    // Counterparts are looked up by ID in the destination manager first, so an existing one is
    // reused. During an import a missing one is skipped rather than copied.
    for (const ZVTransactionSplit* generated : item->splits_) {
        // An import brings the generated splits with their occurrences; a copy makes them here.
        ZVTransactionSplit* counterpart = manager->objectWithID<ZVTransactionSplit>(generated->ID());
        if (!counterpart && !isBeingImported())
            counterpart = dynamic_cast<ZVTransactionSplit*>(
                const_cast<ZVTransactionSplit*>(generated)->copyInDatabaseManager(manager));
        if (counterpart)
            splits_.insert(counterpart);
    }
}

void ZVScheduledTransactionSplit::deleteOwnedObjects(bool recordTombstone)
{
    // Iterates over a copy, since deleting a child may detach it from `splits_`. The generated
    // splits go before the base class deletes what it owns.
    for (ZVTransactionSplit* generated : QList<ZVTransactionSplit*>(splits_.cbegin(), splits_.cend()))
        deleteChild(generated, QStringLiteral("scheduledSplit"));
    ZVAbstractTransactionSplit::deleteOwnedObjects(recordTombstone);
}
