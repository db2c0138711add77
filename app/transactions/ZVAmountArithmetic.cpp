/*
 * Works out sums, products, quotients and comparisons of amounts and change rates. Operations that
 * take a currency use its decimal behavior for the result, while the plain and rate quotients keep
 * the decimal type's own precision. Missing operands are settled before the calculation itself, so
 * a missing value ends in a missing result or counts as zero by the rule of the operation.
 */
#include "transactions/ZVAmountArithmetic.h"

#include "platform/QBCurrencyProtocol.h"

namespace {

QBDecimalBehavior behaviorOf(const QBCurrencyProtocol* currency)
{
    return currency ? currency->behavior() : QBDecimalBehavior::defaultBehavior();
}

// Whether both already fit the currency's digits, so that their exact sum needs
// no rounding (the common case of stored amounts, and much cheaper).
bool fitsDigits(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency)
{
    if (!currency)
        return true;
    // The exponent is the power of ten of the last digit. With two fraction digits the limit is
    // -2: a value held with exponent -2 fits, one with -3 goes through the rounding path. Zero
    // passes whatever its exponent.
    const int smallest = -currency->fractionDigits();
    return (a.isZero() || a.exponent() >= smallest) && (b.isZero() || b.exponent() >= smallest);
}

} // namespace

bool ZVAmountArithmetic::same(const QBDecimal& a, const QBDecimal& b)
{
    // Missing values are settled before compare, so that two missing ones count as equal and
    // setters can detect that nothing changed.
    if (a.isNaN() || b.isNaN())
        return a.isNaN() && b.isNaN();
    return a.compare(b) == 0;
}

bool ZVAmountArithmetic::haveOppositeSigns(const QBDecimal& a, const QBDecimal& b)
{
    return a.sign() * b.sign() < 0;
}

bool ZVAmountArithmetic::isAbsolutelyBelow(const QBDecimal& a, const QBDecimal& b)
{
    if (a.isNaN() || b.isNaN())
        return false;
    return a.absoluteDecimalNumber().compare(b.absoluteDecimalNumber()) < 0;
}

QBDecimal ZVAmountArithmetic::add(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency)
{
    if (isMissing(a))
        return a;
    const QBDecimal& left = a;
    const QBDecimal right = orZero(b);
    if (fitsDigits(left, right, currency))
        return left + right;
    return left.decimalNumberByAdding(right, behaviorOf(currency));
}

QBDecimal ZVAmountArithmetic::subtract(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency)
{
    if (isMissing(a))
        return a;
    const QBDecimal& left = a;
    const QBDecimal right = orZero(b);
    if (fitsDigits(left, right, currency))
        return left - right;
    return left.decimalNumberBySubtracting(right, behaviorOf(currency));
}

QBDecimal ZVAmountArithmetic::multiply(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency)
{
    if (isMissing(a))
        return a;
    return a.decimalNumberByMultiplyingBy(orZero(b), behaviorOf(currency));
}

QBDecimal ZVAmountArithmetic::divide(const QBDecimal& a, const QBDecimal& b, const QBCurrencyProtocol* currency)
{
    // A zero divisor is turned away here, before the decimal division sees it.
    if (isMissing(a) || isZeroOrMissing(b))
        return QBDecimal::notANumber();
    return a.decimalNumberByDividingBy(b, behaviorOf(currency));
}

QBDecimal ZVAmountArithmetic::plainQuotient(const QBDecimal& a, const QBDecimal& b)
{
    if (a.isNaN() || isZeroOrMissing(b))
        return QBDecimal::notANumber();
    return a / b;
}

QBDecimal ZVAmountArithmetic::rateQuotient(const QBDecimal& fromRate, const QBDecimal& toRate)
{
    if (!isRate(fromRate) || !isRate(toRate))
        return QBDecimal::notANumber();
    return fromRate / toRate;
}

QBDecimal ZVAmountArithmetic::rateBetween(const QBDecimal& amount, const QBDecimal& amountWithoutTaxes)
{
    if (isZeroOrMissing(amount) || isZeroOrMissing(amountWithoutTaxes))
        return QBDecimal::notANumber();
    // An amount of 120 over 100 without taxes gives 1.2 - 1 = 0.2.
    return amount / amountWithoutTaxes - QBDecimal::one();
}
