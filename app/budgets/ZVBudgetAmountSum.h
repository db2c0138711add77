#pragma once

#include <array>
#include <cstdint>

#include "platform/QBDecimal.h"

class QBCurrencyProtocol;

// A sum of amounts in one currency, equal to adding them one by one with
// ZVAmountArithmetic (a missing amount counts as zero; a term with more
// digits than the currency's is rounded to them). While every term is a whole
// number of the currency's smallest units the sum is kept as a count of them,
// an exact 64-bit integer addition instead of a decimal one; a term that is
// not, an overflow or no currency at all carry on in decimals from there.
class ZVBudgetAmountSum {
public:
    // What a sum is counted in, read once for many additions.
    class Unit {
    public:
        explicit Unit(const QBCurrencyProtocol* currency);
        const QBCurrencyProtocol* currency() const { return currency_; }
        // The currency's fraction digits; -1 without a currency or beyond 18.
        int digits() const { return digits_; }

    private:
        const QBCurrencyProtocol* currency_;
        int digits_;
    };

    ZVBudgetAmountSum() = default; // zero
    ZVBudgetAmountSum(const QBDecimal& value, const Unit& unit) { add(value, unit); }

    // Inline: the whole-units path is a few instructions, the call would cost as much.
    void add(const QBDecimal& value, const Unit& unit)
    {
        std::int64_t units = 0;
        if (!inUnits_ || !unitsOf(value, unit.digits(), &units) || !addUnits(units, unit.digits(), false))
            addDecimal(value, false, unit);
    }
    void subtract(const QBDecimal& value, const Unit& unit)
    {
        std::int64_t units = 0;
        if (!inUnits_ || !unitsOf(value, unit.digits(), &units) || !addUnits(units, unit.digits(), true))
            addDecimal(value, true, unit);
    }
    void add(const ZVBudgetAmountSum& other, const Unit& unit) { add(other, false, unit); }
    void subtract(const ZVBudgetAmountSum& other, const Unit& unit) { add(other, true, unit); }

    QBDecimal value() const;

private:
    static constexpr int MaxShift = 18; // 10^18 is the largest power of ten within 64 bits
    static constexpr std::array<std::int64_t, MaxShift + 1> powersOfTen = [] {
        std::array<std::int64_t, MaxShift + 1> powers{};
        powers[0] = 1;
        for (int i = 1; i <= MaxShift; ++i)
            powers[i] = powers[i - 1] * 10;
        return powers;
    }();

    // The value as a count of units, when it is a whole one within 64 bits.
    static bool unitsOf(const QBDecimal& value, int digits, std::int64_t* units)
    {
        if (value.isZero()) {
            *units = 0;
            return true;
        }
        const int shift = value.exponent() + digits;
        if (digits < 0 || value.isNaN() || shift < 0 || shift > MaxShift || (value.mantissa() >> 63) != 0)
            return false;
        std::int64_t magnitude = 0;
        if (__builtin_mul_overflow(static_cast<std::int64_t>(value.mantissa()), powersOfTen[shift], &magnitude))
            return false;
        *units = value.isNegative() ? -magnitude : magnitude;
        return true;
    }
    // False on overflow or a count in other units, the sum left as it was.
    bool addUnits(std::int64_t units, int digits, bool negate)
    {
        if (digits < 0)
            return units == 0;
        if (units_ != 0 && digits != digits_)
            return false;
        std::int64_t sum = 0;
        if (negate ? __builtin_sub_overflow(units_, units, &sum) : __builtin_add_overflow(units_, units, &sum))
            return false;
        units_ = sum;
        digits_ = static_cast<std::int8_t>(digits);
        return true;
    }
    // The decimal way from here on (a missing value adds nothing).
    void addDecimal(const QBDecimal& value, bool negate, const Unit& unit);
    void add(const ZVBudgetAmountSum& other, bool negate, const Unit& unit);

    QBDecimal decimal_; // the sum once it left units
    std::int64_t units_ = 0;
    // What units_ counts (10^-digits_), so that a sum read after its
    // currency changed still reads right.
    std::int8_t digits_ = 0;
    bool inUnits_ = true;
};
