/*
 * Converts between an owner's ratio of a split and the matching amount, rounding in the currency
 * found through the split, its transaction and its account. The amount is not kept: reading it
 * multiplies the split's amount by the ratio, and setting it only changes the ratio. A real change
 * of ratio on a schedule's split is then announced to the splits generated from it.
 */
#include "accounts/ZVTransactionSplitOwner.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCurrency.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransactionSplit.h"

QB_DEFINE_STORED_CLASS(ZVTransactionSplitOwner, ZVOwner, [](QBStoredClassBuilder<ZVTransactionSplitOwner>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.property(QStringLiteral("amount"), &ZVTransactionSplitOwner::amount, &ZVTransactionSplitOwner::setAmount)
        .dependsOn({QStringLiteral("parent.amount"), QStringLiteral("ratio")});
    c.creatable();
})

namespace {

const ZVCurrency* currencyOf(const ZVAbstractTransactionSplit* split)
{
    // A link of the chain can be missing, for instance while the split has no transaction yet; the
    // result is then null instead of a crash.
    const ZVAbstractTransaction* transaction = split ? split->transaction() : nullptr;
    const ZVAbstractAccount* account = transaction ? transaction->account() : nullptr;
    return account ? account->currency() : nullptr;
}

} // namespace

ZVTransactionSplitOwner::ZVTransactionSplitOwner() = default;
ZVTransactionSplitOwner::~ZVTransactionSplitOwner() = default;

ZVAbstractTransactionSplit* ZVTransactionSplitOwner::split() const
{
    return dynamic_cast<ZVAbstractTransactionSplit*>(parent());
}

QBDecimal ZVTransactionSplitOwner::amount() const
{
    const ZVAbstractTransactionSplit* holder = split();
    if (!holder)
        return QBDecimal::notANumber();
    return ZVAmountArithmetic::multiply(holder->amount(), ratio(), currencyOf(holder));
}

void ZVTransactionSplitOwner::setAmount(const QBDecimal& amount)
{
    const ZVAbstractTransactionSplit* holder = split();
    // Without a split the total is not-a-number, which the next test takes as missing, so the
    // division runs only with a holder and a total other than zero.
    const QBDecimal total = holder ? holder->amount() : QBDecimal::notANumber();
    if (ZVAmountArithmetic::isZeroOrMissing(total))
        return;
    setRatio(ZVAmountArithmetic::divide(amount, total, currencyOf(holder)));
}

void ZVTransactionSplitOwner::setRatio(const QBDecimal& ratio)
{
    // Both ratios are read through ratio(), so the comparison uses what the base really stored,
    // not the argument.
    const QBDecimal previous = this->ratio();
    ZVOwner::setRatio(ratio);
    // Loading must not push owners onto generated splits, and an unchanged ratio has nothing to
    // pass on.
    if (isLoadingValues() || ZVAmountArithmetic::same(previous, this->ratio()))
        return;
    // A template split of a schedule passes its owners on to the splits generated from it.
    if (auto* generatedFrom = dynamic_cast<ZVScheduledTransactionSplit*>(split()))
        generatedFrom->propagateChangeForKeyPath(QStringLiteral("owners"));
}
