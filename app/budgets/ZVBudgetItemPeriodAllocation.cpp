/*
 * Keeps an amount that one budget item period gives to another, as a link held from both sides:
 * the allocation points to its two periods, and each period has a set of those it sends or
 * receives. Edits go through the setters, which take the allocation out of the old period's set,
 * put it into the new one's and register undo. Reading a row or making a plain copy writes the
 * ends directly, without undo or a modification mark. An import asks for both periods first and
 * attaches them through the setters as they are found.
 */
#include "budgets/ZVBudgetItemPeriodAllocation.h"

#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVBudgetItemPeriodAllocation, QBDatabaseObject,
                       [](QBStoredClassBuilder<ZVBudgetItemPeriodAllocation>& c) {
                           c.table(QStringLiteral("ZVBudgetItemPeriodAllocation"));
                           c.flags(QBStoredClassFlag::Stored);
                           c.synchronizationPriority(2001);
                           // Both ends keep their periods' sets: read, copied and imported by the class.
                           c.field({QStringLiteral("sender"), QBColumnEncoding::Reference},
                                   &ZVBudgetItemPeriodAllocation::sender, &ZVBudgetItemPeriodAllocation::setSender)
                               .byClass(QBStoredAspect::Read | QBStoredAspect::Copy);
                           c.field({QStringLiteral("receiver"), QBColumnEncoding::Reference},
                                   &ZVBudgetItemPeriodAllocation::receiver, &ZVBudgetItemPeriodAllocation::setReceiver)
                               .byClass(QBStoredAspect::Read | QBStoredAspect::Copy);
                           // Not marked byClass, unlike the two ends, so readColumns and
                           // takeValuesFrom below handle only the periods.
                           c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal},
                                   &ZVBudgetItemPeriodAllocation::amount, &ZVBudgetItemPeriodAllocation::setAmount);
                           c.creatable();
                       })

using namespace ZVModelSupport;

ZVBudgetItemPeriodAllocation::ZVBudgetItemPeriodAllocation() = default;
ZVBudgetItemPeriodAllocation::~ZVBudgetItemPeriodAllocation() = default;

void ZVBudgetItemPeriodAllocation::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // Through the setter, which turns NaN into zero, so a new allocation does not start with a NaN
    // amount.
    setAmount(QBDecimal());
}

void ZVBudgetItemPeriodAllocation::setSender(ZVBudgetItemPeriod* sender)
{
    if (sender_ == sender)
        return;
    // Undo runs the setter again, so the sets of both periods go back along with the pointer.
    registerUndo([this, old = sender_] { setSender(old); });
    // The old period lets go while sender_ still points to it, and the new one is told only once
    // sender_ is set. Moving from A to B gives: A removes, sender_ becomes B, B adds.
    if (sender_)
        sender_->removeSentAllocation(this);
    sender_ = sender;
    didChangeValueForKey(u"sender");
    if (sender_)
        sender_->addSentAllocation(this);
    addModification();
}

// Mirrors setSender for the other end. The ends change independently, so between two calls an
// allocation may have just one.
void ZVBudgetItemPeriodAllocation::setReceiver(ZVBudgetItemPeriod* receiver)
{
    if (receiver_ == receiver)
        return;
    registerUndo([this, old = receiver_] { setReceiver(old); });
    if (receiver_)
        receiver_->removeReceivedAllocation(this);
    receiver_ = receiver;
    didChangeValueForKey(u"receiver");
    if (receiver_)
        receiver_->addReceivedAllocation(this);
    addModification();
}

void ZVBudgetItemPeriodAllocation::setAmount(const QBDecimal& amount)
{
    if (!setStoredValue<&ZVBudgetItemPeriodAllocation::setAmount>(amount_, amount.isNaN() ? QBDecimal::zero() : amount))
        return;
    // Both ends show the amount in their remaining balances.
    for (ZVBudgetItemPeriod* end : {sender_, receiver_}) {
        if (end)
            end->allocationsDidChange();
    }
}

QString ZVBudgetItemPeriodAllocation::synchronizationDescription() const
{
    // The amount is formatted in the sender's currency, not the receiver's. Without a sender the
    // formatter gets a null currency, and a missing end gives an empty text.
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("BudgetItemPeriodAllocation")),
                      {QBCurrencyFormatter::formatValue(amount_, sender_ ? sender_->currency() : nullptr),
                       sender_ ? sender_->synchronizationDescription() : QString(),
                       receiver_ ? receiver_->synchronizationDescription() : QString()});
}

void ZVBudgetItemPeriodAllocation::requestReceiver(const QString& ID)
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager || ID.isEmpty())
        return;
    // Held weakly, as the allocation may be gone by the time the callback runs.
    QBWeakPointer<ZVBudgetItemPeriodAllocation> self(this);
    manager->requestObjectWithID(ID, [self](QBDatabaseObject* found) {
        ZVBudgetItemPeriodAllocation* allocation = self.get();
        auto* period = dynamic_cast<ZVBudgetItemPeriod*>(found);
        if (!allocation || !period)
            return;
        // Set directly and adopted without upkeep, since loading is not an edit. If no period is
        // found, receiver_ stays as it was.
        allocation->receiver_ = period;
        period->adoptReceivedAllocation(allocation);
    });
}

void ZVBudgetItemPeriodAllocation::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    // Looked up at once, and only the pointer is set: the sender's set is not touched here.
    if (QBDatabaseManager* manager = databaseManager())
        sender_ = manager->objectWithID<ZVBudgetItemPeriod>(row.stringForColumn(QStringLiteral("sender")));
    requestReceiver(row.stringForColumn(QStringLiteral("receiver")));
}

void ZVBudgetItemPeriodAllocation::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* allocation = dynamic_cast<const ZVBudgetItemPeriodAllocation*>(&source);
    QBDatabaseManager* manager = databaseManager();
    if (!allocation || !manager)
        return;
    if (!isBeingImported()) {
        sender_ = manager->objectWithID<ZVBudgetItemPeriod>(IDOf(allocation->sender_));
        requestReceiver(IDOf(allocation->receiver_));
        return;
    }
    // An import lacking either period deletes itself.
    QBWeakPointer<ZVBudgetItemPeriodAllocation> self(this);
    const auto attach = [self](bool sending) {
        return [self, sending](QBDatabaseObject* found) {
            ZVBudgetItemPeriodAllocation* imported = self.get();
            // Both requests share this check. If the sender is missing, the first callback deletes
            // the allocation and the second one stops here instead of attaching a receiver to it.
            if (!imported || imported->isDeleted())
                return;
            auto* period = dynamic_cast<ZVBudgetItemPeriod*>(found);
            if (!period || period->isDeleted()) {
                imported->deleteObject(true);
                return;
            }
            if (sending)
                imported->setSender(period);
            else
                imported->setReceiver(period);
        };
    };
    manager->requestObjectWithID(IDOf(allocation->sender_), attach(true));
    manager->requestObjectWithID(IDOf(allocation->receiver_), attach(false));
}

void ZVBudgetItemPeriodAllocation::deleteOwnedObjects(bool recordTombstone)
{
    // Detaches through the setters before the base class goes on, so that neither period's set
    // keeps a deleted allocation.
    setSender(nullptr);
    setReceiver(nullptr);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}
