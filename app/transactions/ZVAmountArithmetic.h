#pragma once

#include "platform/QBDecimal.h"

class QBCurrencyProtocol;

// The arithmetic of the amount rules. A missing amount is not-a-number, and so
// is a damaged stored value: both count as missing here. Rounded operations take
// the currency of the account (plain rounding at its fraction digits; none means
// unrounded) and count a missing operand as zero; a missing receiver (the first
// operand) gives a missing result.
class ZVAmountArithmetic {
public:
    static bool isMissing(const QBDecimal& value) { return value.isNaN(); }
    static QBDecimal orZero(const QBDecimal& value) { return value.isNaN() ? QBDecimal::zero() : value; }
    // Both missing, or the same number (10.50 and 10.5 are the same).
    static bool same(const QBDecimal& a, const QBDecimal& b);
    // Both present and non-zero with opposite signs.
    static bool haveOppositeSigns(const QBDecimal& a, const QBDecimal& b);
    // |a| < |b|, both present.
    static bool isAbsolutelyBelow(const QBDecimal& a, const QBDecimal& b);
    static bool isZeroOrMissing(const QBDecimal& value) { return value.isNaN() || value.isZero(); }

    static QBDecimal add(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency);
    static QBDecimal subtract(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency);
    static QBDecimal multiply(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency);
    // Missing when the divisor is zero or missing (a missing divisor would count as zero).
    static QBDecimal divide(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency);
    // Plain decimal: unrounded, missing when either operand is missing or b is zero.
    static QBDecimal plainQuotient(const QBDecimal& a, const QBDecimal& b);
    // Whether a change rate converts: present and not zero.
    static bool isRate(const QBDecimal& rate) { return !isZeroOrMissing(rate); }
    // The factor taking an amount from a currency of one change rate into a currency
    // of another, unrounded; missing when either rate is missing or zero, where
    // callers keep the amount unconverted (a zero source rate would make it zero).
    static QBDecimal rateQuotient(const QBDecimal& fromRate, const QBDecimal& toRate);
    // 1 + rate, unrounded (the rate missing counts as zero).
    static QBDecimal onePlus(const QBDecimal& rate) { return QBDecimal::one() + orZero(rate); }
    // a / b - 1, unrounded; missing when a is zero or b is zero or missing.
    static QBDecimal rateBetween(const QBDecimal& amount, const QBDecimal& amountWithoutTaxes);
    static QBDecimal negated(const QBDecimal& value) { return value.isNaN() ? value : -value; }
    static QBDecimal absolute(const QBDecimal& value) { return value.isNaN() ? value : value.absoluteDecimalNumber(); }
};
