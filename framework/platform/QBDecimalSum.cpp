/*
 * Handles the slower paths of a running decimal sum: a term whose exponent differs from the sum's
 * is aligned to the smaller of the two, and one that does not fit moves the sum into decimal_,
 * where it stays.
 */
#include "platform/QBDecimalSum.h"

#include <algorithm>

namespace {

// magnitude x 10^shift when it stays within 38 digits.
std::optional<__int128> scaled(__int128 magnitude, int shift, __int128 largest)
{
    if (shift < 0 || shift >= QBDecimal::MaxDigits)
        return std::nullopt;
    __int128 power = 1;
    for (int i = 0; i < shift; ++i)
        power *= 10;
    // Dividing first avoids overflow: the test passes only when magnitude x power is at most
    // largest.
    if (magnitude > largest / power)
        return std::nullopt;
    return magnitude * power;
}

} // namespace

bool QBDecimalSum::addAligned(const QBDecimal& term)
{
    const Integer magnitude = Integer(term.mantissa());
    const Integer sumMagnitude = units_ < 0 ? -units_ : units_;
    const bool termAbove = term.exponent() > exponent_;
    const std::optional<Integer> high = termAbove ? scaled(magnitude, term.exponent() - exponent_, largest)
                                                  : scaled(sumMagnitude, exponent_ - term.exponent(), largest);
    if (!high)
        return false;
    const Integer termUnits = termAbove ? *high : magnitude;
    const Integer sumUnits = termAbove ? sumMagnitude : *high;
    // units_ changes only on success, so a failure leaves the old sum for addAsDecimal. Example:
    // 105 x 10^-1 plus 2 x 10^3 gives 105 + 20000 = 20105 x 10^-1.
    if (!sumWithinDigits(units_ < 0 ? -sumUnits : sumUnits, term.isNegative() ? -termUnits : termUnits, &units_))
        return false;
    exponent_ = std::min(exponent_, term.exponent());
    return true;
}

void QBDecimalSum::addAsDecimal(const QBDecimal& term)
{
    decimal_ = value() + term;
}

QBDecimal QBDecimalSum::value() const
{
    if (decimal_)
        return *decimal_;
    if (units_ == 0)
        return QBDecimal::zero();
    const bool negative = units_ < 0;
    return QBDecimal::fromParts(QBDecimal::Mantissa(negative ? -units_ : units_), exponent_, negative);
}
