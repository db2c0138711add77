/*
 * Keeps a running sum as an integer count of a currency's smallest units while both sides allow
 * it, and otherwise as a decimal. value() reads either form, so add() can mix them.
 */
#include "budgets/ZVBudgetAmountSum.h"

#include "platform/QBCurrencyProtocol.h"
#include "transactions/ZVAmountArithmetic.h"

ZVBudgetAmountSum::Unit::Unit(const QBCurrencyProtocol* currency)
    : currency_(currency)
    , digits_(-1)
{
    // Without a currency, or with digits outside 0 to MaxShift, digits_ stays -1.
    const int digits = currency ? currency->fractionDigits() : -1;
    if (digits >= 0 && digits <= MaxShift)
        digits_ = digits;
}

void ZVBudgetAmountSum::addDecimal(const QBDecimal& value, bool negate, const Unit& unit)
{
    if (value.isNaN())
        return;
    if (inUnits_) {
        // Must run before the flag is cleared, or value() would return the old decimal_.
        decimal_ = this->value();
        inUnits_ = false;
    }
    decimal_ = negate ? ZVAmountArithmetic::subtract(decimal_, value, unit.currency())
                      : ZVAmountArithmetic::add(decimal_, value, unit.currency());
}

void ZVBudgetAmountSum::add(const ZVBudgetAmountSum& other, bool negate, const Unit& unit)
{
    // A zero count fits whatever its digits; if addUnits() declines, the decimal path takes over.
    if (inUnits_ && other.inUnits_ && (other.units_ == 0 || other.digits_ == unit.digits())
        && addUnits(other.units_, unit.digits(), negate))
        return;
    addDecimal(other.value(), negate, unit);
}

QBDecimal ZVBudgetAmountSum::value() const
{
    if (!inUnits_)
        return decimal_;
    if (units_ == 0)
        return QBDecimal::zero();
    const bool negative = units_ < 0;
    // Through unsigned, so that the most negative count keeps its magnitude.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units_) : static_cast<std::uint64_t>(units_);
    // With two digits, -1234 units become -12.34.
    return QBDecimal::fromParts(magnitude, -digits_, negative);
}
