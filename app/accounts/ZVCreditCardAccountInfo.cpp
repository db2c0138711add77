/*
 * Keeps a credit card's number together with two owned schedules, one in the card's account and
 * one in the account that pays it, and links their splits. The paying account is not stored: it is
 * read from the linked transaction, so changing it means moving, making or deleting schedules. The
 * schedule setters pass a replaced schedule to ZVAccountInfoSchedule, while reading, copying and
 * decoding assign the pointers directly. The schedules' IDs are built from the info's ID and have
 * to be derived again when that changes.
 */
#include "accounts/ZVCreditCardAccountInfo.h"

#include <QSet>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountInfoSchedule.h"
#include "foundation/QBDuration.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"

using I = ZVCreditCardAccountInfo;

QB_DEFINE_STORED_CLASS(ZVCreditCardAccountInfo, ZVAccountInfo, [](QBStoredClassBuilder<I>& c) {
    c.table(QStringLiteral("ZVCreditCardAccountInfo"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("number"), QBColumnEncoding::String}, &I::number, &I::setNumber)
        .archivedAs(QStringLiteral("number"));
    // The info owns this schedule, so the overrides below read, copy and code it through
    // ZVAccountInfoSchedule instead of leaving it to the generic field handling. The same holds
    // for linkedTransaction.
    c.field({QStringLiteral("transfer"), QBColumnEncoding::Reference}, &I::transfer, &I::setTransfer)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("linkedTransaction"), QBColumnEncoding::Reference}, &I::linkedTransaction,
            &I::setLinkedTransaction)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    // A property without a column: its value follows the linked transaction, so a change of that
    // schedule or of its account counts as a change here.
    c.property(QStringLiteral("linkedAccount"), &I::linkedAccount, &I::setLinkedAccount)
        .dependsOn({QStringLiteral("linkedTransaction.account")});
    c.creatable();
})

namespace {

const QString TransferSuffix = QStringLiteral("-Transfer");
const QString LinkedTransactionSuffix = QStringLiteral("-LinkedTransaction");
// Appended to a schedule's ID, not to the info's: info "A1" gives the schedule "A1-Transfer" and
// its split "A1-Transfer/-".
const QString SplitSuffix = QStringLiteral("/-");

} // namespace

ZVCreditCardAccountInfo::ZVCreditCardAccountInfo() = default;
ZVCreditCardAccountInfo::~ZVCreditCardAccountInfo() = default;

void ZVCreditCardAccountInfo::setNumber(const QString& number)
{
    // QString treats a null and an empty text as equal, so the null state is compared as well;
    // going from null to empty is stored as a change.
    if (number == number_ && number.isNull() == number_.isNull())
        return;
    setStoredValue<&I::setNumber>(number_, number);
}

void ZVCreditCardAccountInfo::setTransfer(ZVScheduledTransaction* schedule)
{
    // Taken first, because setStoredValue overwrites transfer_ and the hand-over needs both
    // schedules.
    ZVScheduledTransaction* old = transfer_;
    if (setStoredValue<&I::setTransfer>(transfer_, schedule))
        ZVAccountInfoSchedule::handOver(this, old, schedule, !isLoadingValues());
}

void ZVCreditCardAccountInfo::setLinkedTransaction(ZVScheduledTransaction* schedule)
{
    ZVScheduledTransaction* old = linkedTransaction_;
    if (setStoredValue<&I::setLinkedTransaction>(linkedTransaction_, schedule))
        ZVAccountInfoSchedule::handOver(this, old, schedule, !isLoadingValues());
}

ZVAbstractAccount* ZVCreditCardAccountInfo::linkedAccount() const
{
    return linkedTransaction_ ? linkedTransaction_->account() : nullptr;
}

void ZVCreditCardAccountInfo::setLinkedAccount(ZVAbstractAccount* account)
{
    if (account == linkedAccount())
        return;
    if (!account) {
        setTransfer(nullptr);
        setLinkedTransaction(nullptr);
        return;
    }
    // The schedules are made as a pair, and only when both are missing; otherwise the existing
    // ones are kept.
    if (!transfer_ && !linkedTransaction_) {
        const QBDuration monthly = QBDuration::durationWithMonths(1);
        const QString name = QStringLiteral("Transfer");
        ZVScheduledTransaction* transfer
            = ZVAccountInfoSchedule::create(this, TransferSuffix, this->account(), name, monthly);
        setTransfer(transfer);
        ZVAbstractTransactionSplit* cardSide = ZVAccountInfoSchedule::addSplit(transfer, SplitSuffix);
        // Made without an account: the setAccount call at the end places it, by the same step that
        // moves an existing schedule.
        ZVScheduledTransaction* linked = ZVAccountInfoSchedule::create(this, LinkedTransactionSuffix, nullptr, name, monthly);
        setLinkedTransaction(linked);
        ZVAbstractTransactionSplit* payingSide = ZVAccountInfoSchedule::addSplit(linked, SplitSuffix);
        if (cardSide && payingSide)
            cardSide->setLinkedSplit(payingSide);
    }
    if (linkedTransaction_)
        linkedTransaction_->setAccount(account);
}

bool ZVCreditCardAccountInfo::hasImpactOnAccount(const ZVAbstractAccount* account) const
{
    if (!account)
        return false;
    // Ends the walk when cards pay in a circle. If this card is paid from B, and B's own card
    // details name C, asking for C tests B, then C, and answers true.
    QSet<const ZVCreditCardAccountInfo*> asked;
    for (const ZVCreditCardAccountInfo* card = this; card && !asked.contains(card);) {
        asked.insert(card);
        const ZVAbstractAccount* linked = card->linkedAccount();
        if (linked == account)
            return true;
        // A missing linked account, or one that is no ZVAccount, casts to null and ends the chain.
        const auto* bank = dynamic_cast<const ZVAccount*>(linked);
        card = bank ? bank->creditCardAccountInfo() : nullptr;
    }
    return false;
}

// Store and archives ----------------------------------------------------------------

void ZVCreditCardAccountInfo::setID(const QString& ID)
{
    // The base goes first, since the schedules' IDs are built from ID().
    ZVAccountInfo::setID(ID);
    deriveScheduleIDs();
}

void ZVCreditCardAccountInfo::deriveScheduleIDs()
{
    if (transfer_) {
        transfer_->setID(ID() + TransferSuffix);
        ZVAccountInfoSchedule::deriveLastSplitID(transfer_, SplitSuffix);
    }
    if (linkedTransaction_) {
        linkedTransaction_->setID(ID() + LinkedTransactionSuffix);
        ZVAccountInfoSchedule::deriveLastSplitID(linkedTransaction_, SplitSuffix);
    }
}

void ZVCreditCardAccountInfo::readColumns(QBDatabaseResultSet& row)
{
    ZVAccountInfo::readColumns(row);
    // Assigned without the setter: a schedule being loaded replaces none, so there is nothing to
    // hand over.
    transfer_ = ZVAccountInfoSchedule::load(this, row.stringForColumn(QStringLiteral("transfer")));
    linkedTransaction_ = ZVAccountInfoSchedule::load(this, row.stringForColumn(QStringLiteral("linkedTransaction")));
}

void ZVCreditCardAccountInfo::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAccountInfo::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVCreditCardAccountInfo*>(&source);
    // A source of another class gives just the base values.
    if (!original)
        return;
    transfer_ = ZVAccountInfoSchedule::bring(this, original->transfer_);
    linkedTransaction_ = ZVAccountInfoSchedule::bring(this, original->linkedTransaction_);
}

void ZVCreditCardAccountInfo::deleteOwnedObjects(bool recordTombstone)
{
    ZVAccountInfoSchedule::remove(transfer_, recordTombstone);
    ZVAccountInfoSchedule::remove(linkedTransaction_, recordTombstone);
    ZVAccountInfo::deleteOwnedObjects(recordTombstone);
}

void ZVCreditCardAccountInfo::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAccountInfo::encodeWithCoder(coder);
    coder.encodeObject(transfer_, QStringLiteral("transfer"));
    coder.encodeObject(linkedTransaction_, QStringLiteral("linkedTransaction"));
}

void ZVCreditCardAccountInfo::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAccountInfo::initWithCoder(coder);
    transfer_ = ZVAccountInfoSchedule::decode(this, coder, QStringLiteral("transfer"));
    linkedTransaction_ = ZVAccountInfoSchedule::decode(this, coder, QStringLiteral("linkedTransaction"));
    // Needed although setID derives too: while the base decodes, the two pointers are not yet
    // assigned, so an ID set there cannot reach these schedules.
    deriveScheduleIDs();
}
