/*
 * Answers identity questions from an optional security and derives average cost, return and
 * portfolio share from virtual amounts that subclasses can supply, giving none wherever a divisor
 * is missing, NaN or zero.
 */
#include "securities/ZVAbstractSecurityInfo.h"

#include "accounts/ZVCurrency.h"
#include "securities/ZVSecurity.h"

namespace {
bool isNoneOrZero(const std::optional<QBDecimal>& number)
{
    // The presence test comes first because the other two dereference the number.
    return !number || number->isNaN() || number->isZero();
}
} // namespace

QString ZVAbstractSecurityInfo::ID() const
{
    return security_ ? security_->ID() : QString();
}

QString ZVAbstractSecurityInfo::name() const
{
    return security_ ? security_->name() : QString();
}

ZVCurrency* ZVAbstractSecurityInfo::currency() const
{
    return security_ ? security_->currency() : nullptr;
}

ZVQuote* ZVAbstractSecurityInfo::lastQuote() const
{
    return security_ ? security_->lastQuote() : nullptr;
}

// Unless a subclass overrides this, ROI is none for every period.
std::optional<QBDecimal> ZVAbstractSecurityInfo::initialValue(const PeriodKey& key) const
{
    Q_UNUSED(key);
    return std::nullopt;
}

std::optional<QBDecimal> ZVAbstractSecurityInfo::finalValue(const PeriodKey& key) const
{
    Q_UNUSED(key);
    return std::nullopt;
}

std::optional<QBDecimal> ZVAbstractSecurityInfo::averageShareCost() const
{
    const std::optional<QBDecimal> shares = sharesAmount();
    if (isNoneOrZero(shares))
        return std::nullopt;
    // Shares without a known cost count as costing zero, so the average is then zero and not none.
    return sharesCostAmount().value_or(QBDecimal::zero()).decimalNumberByDividingBy(*shares, currency());
}

std::optional<QBDecimal> ZVAbstractSecurityInfo::ROI(const PeriodKey& key) const
{
    const std::optional<QBDecimal> initial = initialValue(key);
    const std::optional<QBDecimal> final = finalValue(key);
    if (isNoneOrZero(initial) || !final)
        return std::nullopt;
    // An initial 200 and a final 250 give 250 / 200 - 1 = 0.25; a final zero is accepted and gives
    // -1.
    return *final / *initial - QBDecimal::one();
}

std::optional<QBDecimal> ZVAbstractSecurityInfo::ratio() const
{
    if (isNoneOrZero(totalValue_))
        return std::nullopt;
    return value() / *totalValue_;
}
