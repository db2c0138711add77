#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/QBDecimal.h"

// QBDecimal::toString's text of a decimal, its point written as the given unit, made straight
// where a writer's line asks: every amount of an export (a mantissa of 64 bits, an exponent near
// zero) goes through here, with its digits counted first and then written in their places, no
// buffer and no text between. Any other decimal is left to the general path (fits() says which).
class ZVExportDecimalDigits {
public:
    // The most units write() takes: a sign, twenty digits and nineteen zeros after them, or a
    // sign, "0", the point and nineteen fraction digits.
    static constexpr size_t MostUnits = 1 + 20 + 19;

    static bool fits(const QBDecimal& value)
    {
        return !value.isNaN() && (value.mantissa() >> 64) == 0 && value.exponent() >= -19 && value.exponent() <= 19;
    }

    // The text of a decimal that fits at at (room for MostUnits); its end is returned.
    static char16_t* write(char16_t* at, const QBDecimal& value, char16_t point)
    {
        std::uint64_t rest = static_cast<std::uint64_t>(value.mantissa());
        if (rest == 0) {
            *at = u'0';
            return at + 1;
        }
        if (value.isNegative())
            *at++ = u'-';
        const int exponent = value.exponent();
        const int count = digitCount(rest);
        if (exponent >= 0) {
            // The digits, then the exponent's zeros.
            char16_t* end = at + count;
            writeBackwards(end, rest, count);
            return std::fill_n(end, exponent, u'0');
        }
        const int fraction = -exponent;
        if (count <= fraction) {
            // "0", the point and zeros up to the digits.
            *at++ = u'0';
            *at++ = point;
            at = std::fill_n(at, fraction - count, u'0');
            writeBackwards(at + count, rest, count);
            return at + count;
        }
        // The integer digits, the point, the fraction's digits.
        char16_t* const end = at + count + 1;
        rest = writeBackwards(end, rest, fraction);
        end[-fraction - 1] = point;
        writeBackwards(end - fraction - 1, rest, count - fraction);
        return end;
    }

    // Every digit of a value above zero, ending just before end; where they begin is returned.
    static char16_t* writeDigitsBefore(char16_t* end, std::uint64_t value)
    {
        const int count = digitCount(value);
        writeBackwards(end, value, count);
        return end - count;
    }

    // Every digit of a value ("0" for zero), written from at; their end is returned.
    static char16_t* writeDigits(char16_t* at, std::uint64_t value)
    {
        const int count = value == 0 ? 1 : digitCount(value);
        writeBackwards(at + count, value, count);
        return at + count;
    }

private:
    static constexpr std::uint64_t powers_[20] = {1ull,
                                                  10ull,
                                                  100ull,
                                                  1000ull,
                                                  10000ull,
                                                  100000ull,
                                                  1000000ull,
                                                  10000000ull,
                                                  100000000ull,
                                                  1000000000ull,
                                                  10000000000ull,
                                                  100000000000ull,
                                                  1000000000000ull,
                                                  10000000000000ull,
                                                  100000000000000ull,
                                                  1000000000000000ull,
                                                  10000000000000000ull,
                                                  100000000000000000ull,
                                                  1000000000000000000ull,
                                                  10000000000000000000ull};

    // Decimal digits of a value above zero: the power of ten below its highest bit, corrected once.
    static int digitCount(std::uint64_t value)
    {
        const int guess = (std::bit_width(value) * 1233) >> 12;
        return guess + (value >= powers_[guess] ? 1 : 0);
    }

    // The value's last count digits, ending at end, two at a time; what is left of the value above
    // them is returned.
    static std::uint64_t writeBackwards(char16_t* end, std::uint64_t value, int count)
    {
        for (; count >= 2; count -= 2) {
            end -= 2;
            std::memcpy(end, pairs_.data() + 2 * (value % 100), 2 * sizeof(char16_t));
            value /= 100;
        }
        if (count != 0) {
            *--end = char16_t(u'0' + value % 10);
            value /= 10;
        }
        return value;
    }

    // "00" to "99".
    static constexpr auto pairs_ = [] {
        std::array<char16_t, 200> units{};
        for (int i = 0; i < 100; ++i) {
            units[size_t(2 * i)] = char16_t(u'0' + i / 10);
            units[size_t(2 * i + 1)] = char16_t(u'0' + i % 10);
        }
        return units;
    }();
};
