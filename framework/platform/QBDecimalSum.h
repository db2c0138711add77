#pragma once

#include "platform/QBDecimal.h"

#include <optional>

// A running sum of decimals, equal to adding them one by one with QBDecimal's exact
// addition. While the sum and every term fit 38 digits at the smallest exponent met, it
// is one signed 128-bit integer: a term of that exponent adds as an integer, without the
// canonical form each decimal addition makes (a list sums its rows by the million). A
// term that does not fit carries on in decimals from there, as do not-a-number terms.
class QBDecimalSum {
public:
    QBDecimalSum() = default; // zero

    void add(const QBDecimal& term)
    {
        if (decimal_ || !addExactly(term))
            addAsDecimal(term);
    }
    QBDecimal value() const;

private:
    using Integer = __int128;

    bool addExactly(const QBDecimal& term)
    {
        if (term.isNaN())
            return false;
        if (term.isZero())
            return true;
        if (units_ == 0 || term.exponent() == exponent_) {
            const Integer magnitude = Integer(term.mantissa());
            if (!sumWithinDigits(units_, term.isNegative() ? -magnitude : magnitude, &units_))
                return false;
            exponent_ = term.exponent();
            return true;
        }
        return addAligned(term);
    }
    // a + b into *sum when it fits 38 digits (two terms of 38 overflow 128 bits); false,
    // *sum unchanged, when it does not.
    static bool sumWithinDigits(Integer a, Integer b, Integer* sum)
    {
        Integer total = 0;
        if (__builtin_add_overflow(a, b, &total) || total > largest || total < -largest)
            return false;
        *sum = total;
        return true;
    }
    // A term of another exponent than the sum's: the one with the larger exponent scaled.
    bool addAligned(const QBDecimal& term);
    void addAsDecimal(const QBDecimal& term);

    static constexpr Integer largest = Integer(QBDecimal::MaxMantissa);

    Integer units_ = 0; // the sum is units_ x 10^exponent_
    int exponent_ = 0;
    std::optional<QBDecimal> decimal_; // the sum once it left units_
};
