#include "accounts/ZVCreditCardAccountInfo.h"

#include "accounts/ZVAbstractAccount.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVScheduledTransaction.h"

using I = ZVCreditCardAccountInfo;

QB_DEFINE_STORED_CLASS(ZVCreditCardAccountInfo, ZVAccountInfo, [](QBStoredClassBuilder<I>& c) {
    c.table(QStringLiteral("ZVCreditCardAccountInfo"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("number"), QBColumnEncoding::String}, &I::number, &I::setNumber)
        .archivedAs(QStringLiteral("number"));
    c.field({QStringLiteral("transfer"), QBColumnEncoding::Reference}, &I::transfer, &I::setTransfer)
        .byClass(QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("linkedTransaction"), QBColumnEncoding::Reference}, &I::linkedTransaction,
            &I::setLinkedTransaction)
        .byClass(QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.property(QStringLiteral("linkedAccount"), &I::linkedAccount).dependsOn({QStringLiteral("linkedTransaction.account")});
    c.creatable();
})

ZVCreditCardAccountInfo::ZVCreditCardAccountInfo() = default;
ZVCreditCardAccountInfo::~ZVCreditCardAccountInfo() = default;

void ZVCreditCardAccountInfo::setNumber(const QString& number)
{
    if (number == number_ && number.isNull() == number_.isNull())
        return;
    setStoredValue<&I::setNumber>(number_, number);
}

void ZVCreditCardAccountInfo::setTransfer(ZVScheduledTransaction* schedule)
{
    setStoredValue<&I::setTransfer>(transfer_, schedule);
}

void ZVCreditCardAccountInfo::setLinkedTransaction(ZVScheduledTransaction* schedule)
{
    setStoredValue<&I::setLinkedTransaction>(linkedTransaction_, schedule);
}

ZVAbstractAccount* ZVCreditCardAccountInfo::linkedAccount() const
{
    return linkedTransaction_ ? linkedTransaction_->account() : nullptr;
}

void ZVCreditCardAccountInfo::setLinkedAccount(ZVAbstractAccount* account)
{
    if (linkedTransaction_ && linkedTransaction_->account() != account)
        linkedTransaction_->setAccount(account);
}
