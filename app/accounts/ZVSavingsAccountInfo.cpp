#include "accounts/ZVSavingsAccountInfo.h"

#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVScheduledTransaction.h"

using I = ZVSavingsAccountInfo;

QB_DEFINE_STORED_CLASS(ZVSavingsAccountInfo, ZVAccountInfo, [](QBStoredClassBuilder<I>& c) {
    c.table(QStringLiteral("ZVSavingsAccountInfo"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("interest"), QBColumnEncoding::Reference}, &I::interest, &I::setInterest)
        .byClass(QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.creatable();
})

ZVSavingsAccountInfo::ZVSavingsAccountInfo() = default;
ZVSavingsAccountInfo::~ZVSavingsAccountInfo() = default;

void ZVSavingsAccountInfo::setInterest(ZVScheduledTransaction* schedule)
{
    setStoredValue<&I::setInterest>(interest_, schedule);
}
