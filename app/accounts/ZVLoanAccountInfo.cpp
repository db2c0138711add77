#include "accounts/ZVLoanAccountInfo.h"

#include "accounts/ZVAbstractAccount.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransaction.h"

using I = ZVLoanAccountInfo;

QB_DEFINE_STORED_CLASS(ZVLoanAccountInfo, ZVAccountInfo, [](QBStoredClassBuilder<I>& c) {
    c.table(QStringLiteral("ZVLoanAccountInfo"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("rate"), QBColumnEncoding::Decimal}, &I::rate, &I::setRate)
        .archivedAs(QStringLiteral("rate"));
    c.field({QStringLiteral("transfer"), QBColumnEncoding::Reference}, &I::transfer, &I::setTransfer)
        .byClass(QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("linkedTransaction"), QBColumnEncoding::Reference}, &I::linkedTransaction,
            &I::setLinkedTransaction)
        .byClass(QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("linkedTransactionAmount"), QBColumnEncoding::Decimal,
             QStringLiteral("rawLinkedTransactionAmount")},
            &I::rawLinkedTransactionAmount, &I::setRawLinkedTransactionAmount)
        .archivedAs(QStringLiteral("linkedTransactionAmount"));
    c.property(QStringLiteral("linkedAccount"), &I::linkedAccount).dependsOn({QStringLiteral("linkedTransaction.account")});
    c.creatable();
})

ZVLoanAccountInfo::ZVLoanAccountInfo() = default;
ZVLoanAccountInfo::~ZVLoanAccountInfo() = default;

void ZVLoanAccountInfo::setRate(const QBDecimal& rate)
{
    const QBDecimal value = ZVAmountArithmetic::orZero(rate);
    if (value.compare(rate_) == 0)
        return;
    setStoredValue<&I::setRate>(rate_, value);
}

void ZVLoanAccountInfo::setTransfer(ZVScheduledTransaction* schedule)
{
    setStoredValue<&I::setTransfer>(transfer_, schedule);
}

void ZVLoanAccountInfo::setLinkedTransaction(ZVScheduledTransaction* schedule)
{
    setStoredValue<&I::setLinkedTransaction>(linkedTransaction_, schedule);
}

void ZVLoanAccountInfo::setRawLinkedTransactionAmount(const QBDecimal& amount)
{
    if (amount == rawLinkedTransactionAmount_)
        return;
    setStoredValue<&I::setRawLinkedTransactionAmount>(rawLinkedTransactionAmount_, amount);
}

ZVAbstractAccount* ZVLoanAccountInfo::linkedAccount() const
{
    return linkedTransaction_ ? linkedTransaction_->account() : nullptr;
}

void ZVLoanAccountInfo::setLinkedAccount(ZVAbstractAccount* account)
{
    if (linkedTransaction_ && linkedTransaction_->account() != account)
        linkedTransaction_->setAccount(account);
}
