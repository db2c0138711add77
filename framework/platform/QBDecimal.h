#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <optional>

class QBCurrencyProtocol;
class QDebug;

// How an operation rounds its exact result.
//   Plain:   to the nearest value at the scale; a tie goes away from zero (2.345 -> 2.35, -2.345 -> -2.35).
//   Down:    toward negative infinity (2.7 -> 2, -2.3 -> -3).
//   Up:      toward positive infinity (2.3 -> 3, -2.7 -> -2).
//   Bankers: to the nearest value; a tie goes to the even neighbour (2.5 -> 2, 3.5 -> 4).
// The scale is the number of digits kept after the decimal point (negative scales round to tens,
// hundreds, ...). `NoScale` keeps every digit the 38-digit mantissa can hold.
struct QBDecimalBehavior {
    enum RoundingMode : std::uint8_t { Plain, Down, Up, Bankers };
    static constexpr std::int16_t NoScale = INT16_MAX;

    RoundingMode roundingMode = Plain;
    std::int16_t scale = NoScale;

    // Plain rounding without a scale: what an operation without a behaviour uses.
    static QBDecimalBehavior defaultBehavior() { return {}; }
    static QBDecimalBehavior plain(std::int16_t scale) { return {Plain, scale}; }
    static QBDecimalBehavior down(std::int16_t scale) { return {Down, scale}; }

    friend bool operator==(const QBDecimalBehavior&, const QBDecimalBehavior&) = default;
};

// An immutable base-10 number: mantissa x 10^exponent with a mantissa of at most 38 decimal
// digits, an exponent from -128 to 127, a sign, and a distinct not-a-number value.
//
// Failures never end the program and never throw. Each gives not-a-number:
//   - division by zero;
//   - overflow (the value needs an exponent above 127 even with a full 38-digit mantissa);
//   - underflow (a non-zero result that rounds to zero only because the exponent cannot go below -128);
//   - any operation with a not-a-number operand;
//   - text that is not a number, and a double that is not finite or does not fit the construction.
// A result with more than 38 significant digits is rounded to 38 digits by the operation's
// rounding mode (plain when none is given); that is not a failure.
//
// Values are kept in one canonical form (no trailing zeros in the mantissa, positive zero), so
// equal numbers compare, hash and print alike: 10.50 prints as "10.5".
//
// Ordering: not-a-number equals itself and sorts below every number, so that the type has a
// total order for sorting and hashing. Arithmetic never treats it as a number.
//
// There is no conversion from double except the named `decimalNumberWithDouble`, which rounds at a
// precision you choose.
class QBDecimal {
public:
    using Mantissa = unsigned __int128;
    static constexpr int MaxDigits = 38;
    // The largest mantissa: MaxDigits nines.
    static constexpr Mantissa MaxMantissa = [] {
        Mantissa power = 1;
        for (int i = 0; i < MaxDigits; ++i)
            power *= 10;
        return power - 1;
    }();
    static constexpr int MinExponent = -128;
    static constexpr int MaxExponent = 127;

    QBDecimal() = default; // zero

    // Exact value of an integer.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    explicit QBDecimal(T value)
        : QBDecimal(std::is_signed_v<T> ? decimalNumberWithInteger(static_cast<std::int64_t>(value))
                                        : fromUnsigned(static_cast<std::uint64_t>(value)))
    {
    }
    template <std::floating_point T>
    QBDecimal(T) = delete; // use decimalNumberWithDouble(value, precision)

    static QBDecimal zero() { return {}; }
    static QBDecimal one() { return QBDecimal(1); }
    static QBDecimal notANumber();

    // mantissa |n|, exponent 0, negative when n < 0.
    static QBDecimal decimalNumberWithInteger(std::int64_t n);
    // m = x * 10^precision rounded to the nearest integer, halves away from zero; the result is
    // m * 10^-precision. Not-a-number when x is not finite or m does not fit a signed 64-bit integer.
    static QBDecimal decimalNumberWithDouble(double x, int precision);
    // mantissa x 10^exponent; more than 38 digits are rounded plain; out of range gives not-a-number.
    static QBDecimal fromParts(Mantissa mantissa, int exponent, bool negative);

    // The decimal value of any number held in a variant (through the number's own decimal
    // conversion: a double by its shortest exact text); a decimal returns itself. Anything that is
    // not a number gives not-a-number.
    static QBDecimal decimalNumber(const QVariant& number);

    // Reads the "en_US" form: optional sign, digits with at most one "." (at least one digit),
    // optionally followed by an exponent "e" or "E" with optional sign and digits; "NaN" reads
    // not-a-number. No spaces, no grouping. Anything else gives not-a-number and *ok = false.
    static QBDecimal fromString(QStringView text, bool* ok = nullptr);
    // The "en_US" form without exponent notation ("-1234.5", "0.001", "NaN").
    QString toString() const;
    // The same form in ASCII into `out`, which holds MaxTextLength characters; its length.
    static constexpr int MaxTextLength = 1 + 2 + (-MinExponent) + MaxDigits + 1 + MaxExponent;
    int writeText(char* out) const;

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && mantissa_ == 0; }
    bool isNegative() const { return negative_; } // false for zero and not-a-number
    // -1, 0 or 1; 0 for not-a-number.
    int sign() const { return nan_ || mantissa_ == 0 ? 0 : (negative_ ? -1 : 1); }
    Mantissa mantissa() const { return mantissa_; }
    int exponent() const { return exponent_; }

    // Nearest double (0 for not-a-number is not useful: not-a-number gives a quiet NaN).
    double toDouble() const;
    // Integer part, truncated toward zero and clamped to the 64-bit range; 0 for not-a-number.
    std::int64_t toLongLong() const;

    // Arithmetic. Without a behaviour the exact result is kept (up to 38 digits, plain rounding).
    QBDecimal decimalNumberByAdding(const QBDecimal& other,
                                    const QBDecimalBehavior& behavior = QBDecimalBehavior::defaultBehavior()) const;
    QBDecimal decimalNumberBySubtracting(const QBDecimal& other,
                                         const QBDecimalBehavior& behavior = QBDecimalBehavior::defaultBehavior()) const;
    QBDecimal decimalNumberByMultiplyingBy(const QBDecimal& other,
                                           const QBDecimalBehavior& behavior = QBDecimalBehavior::defaultBehavior()) const;
    QBDecimal decimalNumberByDividingBy(const QBDecimal& other,
                                        const QBDecimalBehavior& behavior = QBDecimalBehavior::defaultBehavior()) const;
    // this x 10^power.
    QBDecimal decimalNumberByMultiplyingByPowerOf10(int power,
                                                    const QBDecimalBehavior& behavior = QBDecimalBehavior::defaultBehavior()) const;
    QBDecimal decimalNumberByRoundingAccordingToBehavior(const QBDecimalBehavior& behavior) const;

    // Currency-rounded arithmetic: a missing operand counts as zero; the exact result is rounded
    // by the currency's behaviour (plain at its fraction digits). Without a currency the result is
    // not rounded to a scale. Never raises; overflow and division by zero give not-a-number.
    QBDecimal decimalNumberByAdding(const std::optional<QBDecimal>& other, const QBCurrencyProtocol* currency) const;
    QBDecimal decimalNumberBySubtracting(const std::optional<QBDecimal>& other, const QBCurrencyProtocol* currency) const;
    QBDecimal decimalNumberByMultiplyingBy(const std::optional<QBDecimal>& other, const QBCurrencyProtocol* currency) const;
    QBDecimal decimalNumberByDividingBy(const std::optional<QBDecimal>& other, const QBCurrencyProtocol* currency) const;

    // this x (-1).
    QBDecimal oppositeDecimalNumber() const;
    // The opposite when below zero, else the value itself.
    QBDecimal absoluteDecimalNumber() const;
    // This when `other` is missing or this compares below it; otherwise `other` (a tie gives `other`).
    QBDecimal minimum(const std::optional<QBDecimal>& other) const;
    // This when `other` is missing or this compares above it; otherwise `other` (a tie gives `other`).
    QBDecimal maximum(const std::optional<QBDecimal>& other) const;
    // this - floor(this / d) x d: takes the sign of the divisor (-7 rem 3 = 2); not-a-number for d = 0.
    QBDecimal reminderOfDivisionBy(const QBDecimal& divisor) const;
    // True when this <= 0 and other > 0, or this >= 0 and other < 0.
    bool hasDifferentSignThanDecimalNumber(const QBDecimal& other) const;
    // Both rounded plain at scale `precision`, then compared for numeric equality.
    bool isEqualToDecimalNumber(const QBDecimal& other, int precision) const;

    // -1 (ascending), 0 (same) or 1 (descending); see Ordering above for not-a-number.
    int compare(const QBDecimal& other) const;

    friend bool operator==(const QBDecimal& a, const QBDecimal& b)
    {
        return a.nan_ == b.nan_ && (a.nan_ || (a.mantissa_ == b.mantissa_ && a.exponent_ == b.exponent_ && a.negative_ == b.negative_));
    }
    friend std::strong_ordering operator<=>(const QBDecimal& a, const QBDecimal& b)
    {
        const int c = a.compare(b);
        return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    friend QBDecimal operator+(const QBDecimal& a, const QBDecimal& b) { return a.decimalNumberByAdding(b); }
    friend QBDecimal operator-(const QBDecimal& a, const QBDecimal& b) { return a.decimalNumberBySubtracting(b); }
    friend QBDecimal operator*(const QBDecimal& a, const QBDecimal& b) { return a.decimalNumberByMultiplyingBy(b); }
    friend QBDecimal operator/(const QBDecimal& a, const QBDecimal& b) { return a.decimalNumberByDividingBy(b); }
    QBDecimal operator-() const { return oppositeDecimalNumber(); }
    QBDecimal& operator+=(const QBDecimal& b) { return *this = *this + b; }
    QBDecimal& operator-=(const QBDecimal& b) { return *this = *this - b; }

    std::size_t hashValue() const;

private:
    static QBDecimal fromUnsigned(std::uint64_t value);

    // The mantissa in four words: four-byte aligned, a decimal takes 20 bytes
    // rather than 32 (padding a 16-byte alignment) or 24 (an eight-byte one), so
    // every object holding decimals is smaller (a row can pack its small fields
    // beside one) and a QVariant keeps one without allocating.
    class PackedMantissa {
    public:
        PackedMantissa() = default;
        PackedMantissa(Mantissa value) { std::memcpy(words_, &value, sizeof(words_)); }
        operator Mantissa() const
        {
            Mantissa value;
            std::memcpy(&value, words_, sizeof(value));
            return value;
        }

    private:
        std::uint32_t words_[4] = {};
    };

    PackedMantissa mantissa_;
    std::int16_t exponent_ = 0;
    bool negative_ = false;
    bool nan_ = false;

    friend struct QBDecimalMath;
};

inline std::size_t qHash(const QBDecimal& value, std::size_t seed = 0) noexcept
{
    return value.hashValue() ^ (seed + 0x9e3779b97f4a7c15ULL + (value.hashValue() << 6));
}

template <>
struct std::hash<QBDecimal> {
    std::size_t operator()(const QBDecimal& value) const noexcept { return value.hashValue(); }
};

QDebug operator<<(QDebug debug, const QBDecimal& value);
// Readable values in test failure messages.
void PrintTo(const QBDecimal& value, std::ostream* os);

Q_DECLARE_METATYPE(QBDecimal)
