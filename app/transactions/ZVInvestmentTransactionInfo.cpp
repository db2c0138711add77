/*
 * Keeps type, security, shares and commission of an investment operation consistent with one
 * another and with the owning transaction. Outside loading, the setters pass shares and commission
 * through the rule of the current type, and setType runs both again after a change. A changed
 * field is then reported through didChangeField, which lets a schedule update its occurrences and
 * makes the account recompute its security data. Price, signed shares and description are derived
 * on demand from the stored fields.
 */
#include "transactions/ZVInvestmentTransactionInfo.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVInvestmentSecurity.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVScheduledTransaction.h"

using I = ZVInvestmentTransactionInfo;
using Type = ZVInvestmentTransactionType;

// Registers the stored columns, their archive keys and the derived properties. The dependsOn lists
// have to follow the getters: a getter that starts reading another field needs that field listed
// too.
QB_DEFINE_STORED_CLASS(ZVInvestmentTransactionInfo, QBDatabaseObject, [](QBStoredClassBuilder<I>& c) {
    c.table(QStringLiteral("ZVInvestmentTransactionInfo"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field(
         {QStringLiteral("type"), QBColumnEncoding::Constant},
         [](const I& info) -> const QBConstant* { return info.type(); },
         [](I& info, const QBConstant* type) { info.setType(dynamic_cast<const Type*>(type)); })
        .alsoSetBy(&I::setType)
        .archivedAs(QStringLiteral("type"));
    c.field({QStringLiteral("security"), QBColumnEncoding::Reference}, &I::security, &I::setSecurity)
        .archivedAs(QStringLiteral("security"));
    c.field({QStringLiteral("shares"), QBColumnEncoding::Decimal}, &I::shares, &I::setShares)
        .archivedAs(QStringLiteral("shares"));
    c.field({QStringLiteral("commission"), QBColumnEncoding::Decimal}, &I::commission, &I::setCommission)
        .archivedAs(QStringLiteral("commission"));
    c.property(QStringLiteral("signedShares"), &I::signedShares)
        .dependsOn({QStringLiteral("type"), QStringLiteral("shares")});
    c.property(QStringLiteral("typeDescription"), &I::typeDescription)
        .dependsOn({QStringLiteral("transaction.amount"), QStringLiteral("type"), QStringLiteral("security.name"),
                    QStringLiteral("shares"), QStringLiteral("commission")});
    c.creatable();
})

using A = ZVAmountArithmetic;

namespace {

bool movesShares(const Type* type)
{
    return type == Type::buyTransaction() || type == Type::sellTransaction() || type == Type::addTransaction()
           || type == Type::removeTransaction();
}

bool paysCommission(const Type* type)
{
    return type == Type::buyTransaction() || type == Type::sellTransaction();
}

} // namespace

ZVInvestmentTransactionInfo::ZVInvestmentTransactionInfo() = default;
ZVInvestmentTransactionInfo::~ZVInvestmentTransactionInfo() = default;

QBDecimal ZVInvestmentTransactionInfo::normalisedShares(const QBDecimal& shares) const
{
    // Buys, sells, additions and removals store the size of the number, so -4 becomes 4 and a
    // missing value becomes 0. Another type, or none, stores a missing value.
    if (!movesShares(type_))
        return QBDecimal::notANumber();
    return A::absolute(A::orZero(shares));
}

QBDecimal ZVInvestmentTransactionInfo::normalisedCommission(const QBDecimal& commission) const
{
    if (!paysCommission(type_))
        return QBDecimal::notANumber();
    // The sign is forced to a debit: 5 and -5 both become -5, and a missing commission of a buy or
    // sell becomes 0.
    return A::negated(A::absolute(A::orZero(commission)));
}

void ZVInvestmentTransactionInfo::didChangeField(const QString& keyPath)
{
    // Values read from the store are no edits, so they neither reach occurrences nor invalidate
    // the account.
    if (isLoadingValues())
        return;
    // The key path is the one seen from the transaction, because the schedule reads the value from
    // itself and sets it on its occurrences under the same path.
    if (auto* schedule = dynamic_cast<ZVScheduledTransaction*>(transaction_))
        schedule->propagateChangeForKeyPath(keyPath);
    if (ZVAbstractAccount* owner = transaction_ ? transaction_->account() : nullptr)
        owner->invalidateSecurityInfos();
}

void ZVInvestmentTransactionInfo::setType(const ZVInvestmentTransactionType* type)
{
    if (type == type_)
        return;
    // Loading stores the type alone. Shares, commission and amount come from the row and must not
    // be rewritten by the type's rule.
    if (isLoadingValues()) {
        type_ = type;
        didChangeValueForKey(u"type");
        return;
    }
    const Type* old = type_;
    registerUndo([this, old] { setType(old); });
    type_ = type;
    didChangeValueForKey(u"type");
    // The new type must already be in place here, since both setters normalise by type_. Going
    // from a buy of 10 shares to a dividend makes shares and commission missing; going from a
    // dividend to a buy makes them 0.
    setShares(shares_);
    setCommission(commission_);
    // The type forces the sign of the owner's amount.
    if (transaction_ && transaction_->canEditAmount())
        transaction_->setAmount(transaction_->amount());
    didChangeField(QStringLiteral("investmentTransactionInfo.type"));
    addModification();
}

void ZVInvestmentTransactionInfo::setSecurity(ZVInvestmentSecurity* security)
{
    ZVInvestmentSecurity* old = security_;
    if (!setStoredValue<&I::setSecurity>(security_, security))
        return;
    // The security keeps track of the infos that trade it, so the old one is told to drop this
    // info and the new one to take it. Both calls come after the field has changed.
    if (old)
        old->removeInvestmentTransactionInfo(this);
    if (security_)
        security_->addInvestmentTransactionInfo(this);
    didChangeField(QStringLiteral("investmentTransactionInfo.security"));
}

void ZVInvestmentTransactionInfo::setShares(const QBDecimal& shares)
{
    // Rows are read as stored; every change goes through the type's rule.
    const QBDecimal value = isLoadingValues() ? shares : normalisedShares(shares);
    // This comparison takes two missing values as equal and ignores trailing zeros, so setting the
    // same shares again records no undo step and no modification.
    if (A::same(value, shares_))
        return;
    if (setStoredValue<&I::setShares>(shares_, value))
        didChangeField(QStringLiteral("investmentTransactionInfo.shares"));
}

void ZVInvestmentTransactionInfo::setCommission(const QBDecimal& commission)
{
    const QBDecimal value = isLoadingValues() ? commission : normalisedCommission(commission);
    if (A::same(value, commission_))
        return;
    if (setStoredValue<&I::setCommission>(commission_, value))
        didChangeField(QStringLiteral("investmentTransactionInfo.commission"));
}

QBDecimal ZVInvestmentTransactionInfo::signedShares() const
{
    if (shares_.isNaN())
        return shares_;
    return type_ == Type::sellTransaction() || type_ == Type::removeTransaction() ? -shares_ : shares_;
}

QBDecimal ZVInvestmentTransactionInfo::shareValue() const
{
    if (!paysCommission(type_))
        return QBDecimal::notANumber();
    if (shares_.isNaN() || shares_.isZero())
        return QBDecimal::zero();
    const ZVAbstractAccount* owner = transaction_ ? transaction_->account() : nullptr;
    const QBCurrencyProtocol* accountCurrency = owner ? owner->currency() : nullptr;
    const QBCurrencyProtocol* securityCurrency = security_ ? security_->currency() : nullptr;
    const QBDecimal amount = transaction_ ? transaction_->amount() : QBDecimal::zero();
    // The commission is negative or zero, so subtracting it takes the fee out of the price. A buy
    // of 4 shares with amount -1000 and commission -10 gives -990, hence 247.50 a share; a sell
    // with amount 990 and commission -10 gives 1000, hence 250.
    QBDecimal value = A::subtract(amount, commission_, accountCurrency);
    if (accountCurrency && securityCurrency && accountCurrency != securityCurrency) {
        // The factor is the account's rate divided by the security's rate. When either rate is
        // missing or zero, the value stays in the account's currency units.
        const QBDecimal quotient = A::rateQuotient(accountCurrency->changeRate(), securityCurrency->changeRate());
        if (!quotient.isNaN())
            value = A::multiply(value, quotient, securityCurrency);
    }
    return A::divide(A::absolute(value), shares_, securityCurrency ? securityCurrency : accountCurrency);
}

QString ZVInvestmentTransactionInfo::typeDescription() const
{
    if (!security_ || !type_)
        return {};
    const QString name = security_->name();
    // The suffix S goes with one share or less, such as 0.5, and P with more than one or a missing
    // number.
    const bool single = !shares_.isNaN() && shares_.toDouble() <= 1.0;
    const QString shares = QBNumberFormatter::formatValue(shares_, 9);
    const auto format = [single](const QString& stem) {
        return QBLocalizedString(stem + (single ? QStringLiteral("S") : QStringLiteral("P")));
    };
    if (type_ == Type::buyTransaction() || type_ == Type::sellTransaction()) {
        const QString stem = type_ == Type::buyTransaction() ? QStringLiteral("BuyTransactionDescription")
                                                             : QStringLiteral("SellTransactionDescription");
        return ZVModelSupport::fillFormat(format(stem), {name, shares,
                                                         QBCurrencyFormatter::formatValue(shareValue(), security_->currency())});
    }
    if (type_ == Type::addTransaction() || type_ == Type::removeTransaction()) {
        const QString stem = type_ == Type::addTransaction() ? QStringLiteral("AddTransactionDescription")
                                                             : QStringLiteral("RemoveTransactionDescription");
        return ZVModelSupport::fillFormat(format(stem), {name, shares});
    }
    const QString key = type_ == Type::dividendTransaction() ? QStringLiteral("DividendTransactionDescription")
                        : type_ == Type::incomeTransaction() ? QStringLiteral("IncomeTransactionDescription")
                                                             : QStringLiteral("ExpenseTransactionDescription");
    return ZVModelSupport::fillFormat(QBLocalizedString(key), {name});
}

void ZVInvestmentTransactionInfo::addModification()
{
    QBDatabaseObject::addModification();
    // The owner is marked as well, because this row is loaded and saved through it.
    if (transaction_)
        transaction_->addModification();
}

void ZVInvestmentTransactionInfo::deleteOwnedObjects(bool recordTombstone)
{
    // Leaves the security's list first, so that the security keeps no pointer to an info that is
    // being deleted.
    setSecurity(nullptr);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}
