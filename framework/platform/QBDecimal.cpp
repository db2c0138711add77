/*
 * Does decimal arithmetic on a sign, a mantissa of at most 38 digits and a power-of-ten exponent,
 * so a value such as 0.1 is held exactly. Integers, doubles, text and variants are turned into
 * these parts, and the operations hand them to QBDecimalMath, which works in 128 bits where the
 * digits fit and in 256 bits otherwise. Rounding follows the behavior given by the caller or by a
 * currency, and the result is stored in canonical form, on which hashing depends. Errors are
 * reported as NaN, which the arithmetic passes on and compare() orders below the numbers.
 */
#include "platform/QBDecimal.h"

#include "platform/QBCurrencyProtocol.h"
#include "platform/QBVariantNumber.h"

#include <QDebug>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string_view>
#include <type_traits>

// Objects of many rows hold decimals, and sorting and key-value paths carry
// them in QVariants: both depend on the packed size.
// (A QVariant keeps a relocatable value of at most 24 bytes, aligned as a double, inline.)
static_assert(sizeof(QBDecimal) == 20 && alignof(QBDecimal) == 4);
// Keeps copies plain byte copies. A member with its own copy constructor or destructor would stop
// the build here.
static_assert(std::is_trivially_copyable_v<QBDecimal>);

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// Unsigned 256-bit integer, wide enough for the product of two 38-digit mantissas (< 10^76)
// and for a dividend scaled to 77 digits.
struct U256 {
    std::array<u64, 4> w{}; // little-endian words

    static U256 from(u128 v)
    {
        U256 r;
        r.w[0] = static_cast<u64>(v);
        r.w[1] = static_cast<u64>(v >> 64);
        return r;
    }
    bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    bool fits128() const { return (w[2] | w[3]) == 0; }
    u128 low128() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }

    // *this *= m; the caller guarantees no overflow.
    void mulSmall(u64 m)
    {
        u64 carry = 0;
        for (auto& word : w) {
            // Cannot overflow: the largest case, (2^64 - 1)^2 + (2^64 - 1), is still below 2^128.
            const u128 p = static_cast<u128>(word) * m + carry;
            word = static_cast<u64>(p);
            carry = static_cast<u64>(p >> 64);
        }
    }
    // *this /= d; returns the remainder.
    u64 divSmall(u64 d)
    {
        u128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            // Long division from the top word down. The remainder carried in is less than d, so
            // each quotient fits one 64-bit word. d must not be zero.
            const u128 cur = (rem << 64) | w[i];
            w[i] = static_cast<u64>(cur / d);
            rem = cur % d;
        }
        return static_cast<u64>(rem);
    }
    void add(const U256& o)
    {
        u64 carry = 0;
        for (int i = 0; i < 4; ++i) {
            const u128 s = static_cast<u128>(w[i]) + o.w[i] + carry;
            w[i] = static_cast<u64>(s);
            carry = static_cast<u64>(s >> 64);
        }
    }
    // *this -= o; requires *this >= o.
    void sub(const U256& o)
    {
        u64 borrow = 0;
        for (int i = 0; i < 4; ++i) {
            // When the word is too small the 128-bit difference wraps, which leaves its upper half
            // non-zero; that is how the borrow is detected.
            const u128 d = static_cast<u128>(w[i]) - o.w[i] - borrow;
            w[i] = static_cast<u64>(d);
            borrow = (d >> 64) != 0 ? 1 : 0;
        }
    }
    int cmp(const U256& o) const
    {
        for (int i = 3; i >= 0; --i) {
            if (w[i] != o.w[i])
                return w[i] < o.w[i] ? -1 : 1;
        }
        return 0;
    }
    static U256 mul(u128 a, u128 b)
    {
        const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
        const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
        U256 r;
        const u128 p00 = static_cast<u128>(a0) * b0;
        const u128 p01 = static_cast<u128>(a0) * b1;
        const u128 p10 = static_cast<u128>(a1) * b0;
        const u128 p11 = static_cast<u128>(a1) * b1;
        r.w[0] = static_cast<u64>(p00);
        // Schoolbook product in 64-bit halves: the low halves of the cross terms belong to word 1
        // and their high halves to word 2. Three summands below 2^64 cannot overflow the 128-bit
        // sum, and what exceeds 64 bits is carried into the next word.
        u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
        r.w[1] = static_cast<u64>(mid);
        u128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<u64>(p11);
        r.w[2] = static_cast<u64>(high);
        r.w[3] = static_cast<u64>((high >> 64) + static_cast<u64>(p11 >> 64));
        return r;
    }
    int bitLength() const
    {
        for (int i = 3; i >= 0; --i) {
            // The zero test must come first, because __builtin_clzll is undefined for 0.
            if (w[i] != 0)
                return i * 64 + (64 - __builtin_clzll(w[i]));
        }
        return 0;
    }
    // *this *= 10^n in steps of at most 10^19; the caller guarantees no overflow.
    void mulPow10(int n)
    {
        // 10^19 is the largest power of ten that fits 64 bits, hence the step limit. For example,
        // n = 45 is done as 19, 19 and 7.
        while (n > 0) {
            const int step = n > 19 ? 19 : n;
            u64 factor = 1;
            for (int i = 0; i < step; ++i)
                factor *= 10;
            mulSmall(factor);
            n -= step;
        }
    }
    bool bit(int i) const { return (w[i / 64] >> (i % 64)) & 1U; }
    void setBit(int i) { w[i / 64] |= (u64(1) << (i % 64)); }
};

constexpr int kPowTableSize = 78; // 10^0 .. 10^77 (10^77 < 2^256)

const std::array<U256, kPowTableSize>& powers()
{
    // Built once on first use; initialisation of a local static is thread-safe. Each entry is ten
    // times the one before, so entry d is the smallest number with d + 1 digits, which is what
    // digitCount() relies on.
    static const std::array<U256, kPowTableSize> table = [] {
        std::array<U256, kPowTableSize> t;
        t[0] = U256::from(1);
        for (int i = 1; i < kPowTableSize; ++i) {
            t[i] = t[i - 1];
            t[i].mulSmall(10);
        }
        return t;
    }();
    return table;
}

// n may be at most 38; 10^39 no longer fits 128 bits.
constexpr u128 pow10_128(int n)
{
    u128 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// 10^0 .. 10^19, and per power the largest mantissa that times it stays below 10^38.
constexpr std::array<u128, 20> kSmallPowers = [] {
    std::array<u128, 20> powers{};
    for (int n = 0; n < 20; ++n)
        powers[size_t(n)] = pow10_128(n);
    return powers;
}();
constexpr std::array<u128, 20> kLargestScalable = [] {
    std::array<u128, 20> largest{};
    for (int n = 0; n < 20; ++n)
        largest[size_t(n)] = QBDecimal::MaxMantissa / pow10_128(n);
    return largest;
}();

// Zero counts as one digit. The limit of 39 ends the loop before p is used again, since 10^39
// would have wrapped around in 128 bits.
int digitCount128(u128 v)
{
    int d = 1;
    u128 p = 10;
    while (d < 39 && v >= p) {
        ++d;
        p *= 10;
    }
    return d;
}

int digitCount(const U256& v)
{
    if (v.fits128())
        return digitCount128(v.low128());
    const auto& p = powers();
    // A value that needs more than 128 bits is at least 2^128, about 3.4 x 10^38, so it has 39
    // digits or more and the search can start there.
    int d = 39;
    while (d < kPowTableSize && v.cmp(p[d]) >= 0)
        ++d;
    return d;
}

// How the dropped digits of a rounding compare with half a unit of the last kept digit.
enum class Dropped { Zero, BelowHalf, Half, AboveHalf };

// v /= 10^k; says what was dropped. `sticky` marks non-zero digits already dropped before.
Dropped dropDigits(U256& v, int k, bool sticky)
{
    // No digit is removed, so a sticky mark can only say that something non-zero lies below the
    // last digit, not how much. finish() avoids depending on this guess, as explained there.
    if (k <= 0)
        return sticky ? Dropped::BelowHalf : Dropped::Zero;
    // A 256-bit value has at most 78 digits, so dropping more than that leaves zero, and whatever
    // was there is less than half a unit.
    if (k > kPowTableSize) {
        const bool any = !v.isZero() || sticky;
        v = U256{};
        return any ? Dropped::BelowHalf : Dropped::Zero;
    }
    // All dropped digits but the highest only matter as zero or non-zero, so they are divided off
    // first and collected in `rest`. The highest one then decides. For 12501 with k = 3, the
    // digits 01 set `rest`, the digit 5 then gives AboveHalf, and v becomes 12.
    bool rest = sticky;
    int remaining = k - 1;
    while (remaining > 0) {
        const int step = remaining > 19 ? 19 : remaining;
        u64 divisor = 1;
        for (int i = 0; i < step; ++i)
            divisor *= 10;
        if (v.divSmall(divisor) != 0)
            rest = true;
        remaining -= step;
    }
    const u64 digit = v.divSmall(10);
    if (digit > 5 || (digit == 5 && rest))
        return Dropped::AboveHalf;
    if (digit == 5)
        return Dropped::Half;
    if (digit > 0 || rest)
        return Dropped::BelowHalf;
    return Dropped::Zero;
}

// Says whether the magnitude must grow by one unit after truncation. Down and Up are directions on
// the number line, not towards or away from zero: to whole numbers, -2.5 goes to -3 with Down and
// to -2 with Up, while 2.5 goes to 2 and 3. Plain moves a half away from zero, and Bankers moves
// it to the even neighbour.
bool roundsAway(QBDecimalBehavior::RoundingMode mode, Dropped dropped, bool negative, bool lastDigitOdd)
{
    if (dropped == Dropped::Zero)
        return false;
    switch (mode) {
    case QBDecimalBehavior::Plain:
        return dropped == Dropped::Half || dropped == Dropped::AboveHalf;
    case QBDecimalBehavior::Down:
        return negative;
    case QBDecimalBehavior::Up:
        return !negative;
    case QBDecimalBehavior::Bankers:
        return dropped == Dropped::AboveHalf || (dropped == Dropped::Half && lastDigitOdd);
    }
    return false;
}

} // namespace

// Builds results: every operation ends in `finish`, which applies the precision, the scale and
// the exponent range in a single rounding so that no value is rounded twice.
struct QBDecimalMath {
    static QBDecimal nan()
    {
        QBDecimal d;
        d.nan_ = true;
        return d;
    }

    // v x 10^exponent, exact apart from `sticky` (non-zero digits below v's last digit were lost).
    static QBDecimal finish(U256 v, int exponent, bool negative, bool sticky, const QBDecimalBehavior& behavior)
    {
        const bool wasNonZero = !v.isZero() || sticky;
        if (!wasNonZero)
            return {};
        const int digits = v.isZero() ? 0 : digitCount(v);
        // `target` is the exponent of the last digit that may stay. It starts at the exact
        // exponent and is raised, as needed, by the 38-digit limit, by the scale and by the lowest
        // exponent. For 12.345 at scale 2, v is 12345 and the exponent -3; the target becomes -2,
        // one digit is dropped, and Plain gives 12.35. Taking the coarsest limit first is what
        // allows a single rounding.
        int target = exponent;
        if (digits > QBDecimal::MaxDigits)
            target = exponent + (digits - QBDecimal::MaxDigits);
        const bool hasScale = behavior.scale != QBDecimalBehavior::NoScale;
        if (hasScale && target < -behavior.scale)
            target = -behavior.scale;
        if (target < QBDecimal::MinExponent)
            target = QBDecimal::MinExponent;

        // Callers that set `sticky` pass more than 38 digits (divide() at least 39, fromString()
        // 76), so the precision limit then forces at least one real digit to be dropped, and that
        // digit, not the mark alone, decides about the half. A new caller must keep this up.
        if (target > exponent || sticky) {
            const Dropped dropped = dropDigits(v, target - exponent, sticky);
            exponent = target;
            // Read after the digits are dropped, as Bankers needs the parity of the last digit
            // kept. The lowest bit suffices because ten is even.
            const bool odd = (v.w[0] & 1U) != 0;
            if (roundsAway(behavior.roundingMode, dropped, negative, odd)) {
                v.add(U256::from(1));
                if (!v.fits128() || v.low128() > QBDecimal::MaxMantissa) { // 99..9 rounded up to 10^38
                    // This division is exact, 10^38 to 10^37 with the exponent one higher, so it
                    // is not a second rounding.
                    v.divSmall(10);
                    ++exponent;
                }
            }
            // For example, 0.004 at scale 2 drops its only digit and becomes zero, while a value
            // too small for the lowest exponent becomes NaN.
            if (v.isZero()) {
                // Rounded away by the scale: a true zero. By the exponent limit alone: underflow.
                const bool byScale = hasScale && -behavior.scale >= QBDecimal::MinExponent && target == -behavior.scale;
                return byScale ? QBDecimal{} : nan();
            }
        }
        u128 m = v.low128();
        // An exponent above the limit may still be representable: zeros are moved into the
        // mantissa while 38 digits have room for them. Only when that room runs out is the result
        // NaN.
        while (exponent > QBDecimal::MaxExponent && m <= QBDecimal::MaxMantissa / 10) {
            m *= 10;
            --exponent;
        }
        if (exponent > QBDecimal::MaxExponent)
            return nan();
        return canonical(m, exponent, negative); // m is not zero: zeros returned above
    }

    // A mantissa that fits and an exponent in range, in the canonical form: no trailing
    // zeros while the exponent can grow, positive zero.
    template <class Mantissa>
    static QBDecimal canonical(Mantissa v, int exponent, bool negative)
    {
        if (v == 0)
            return {};
        if constexpr (sizeof(Mantissa) > sizeof(u64)) {
            // Amounts fit 64 bits, where a division by ten is a multiplication.
            if (v <= std::numeric_limits<u64>::max())
                return canonical(u64(v), exponent, negative);
        }
        // Stripping zeros gives each value one representation: 1.50 and 1.5 both end as 15 with
        // exponent -1. At the highest exponent the zeros stay, which is still unique because the
        // exponent cannot grow.
        while (v % 10 == 0 && exponent < QBDecimal::MaxExponent) {
            v /= 10;
            ++exponent;
        }
        QBDecimal d;
        d.mantissa_ = v;
        d.exponent_ = static_cast<std::int16_t>(exponent);
        d.negative_ = negative;
        return d;
    }

    // Shortcut past the 256-bit path. The conditions are the same limits that finish() would
    // apply, so if one is changed there it must be changed here too.
    static QBDecimal finish128(u128 v, int exponent, bool negative, const QBDecimalBehavior& behavior)
    {
        // Nothing to round: the digits fit and none lies below the scale.
        if (v <= QBDecimal::MaxMantissa && exponent >= QBDecimal::MinExponent && exponent <= QBDecimal::MaxExponent
            && (behavior.scale == QBDecimalBehavior::NoScale || exponent >= -behavior.scale)) {
            return canonical(v, exponent, negative);
        }
        return finish(U256::from(v), exponent, negative, false, behavior);
    }

    // The widest exponent gap add() aligns in 128 bits.
    static constexpr int kSmallGap = 19;

    // x + y (each with its sign) at one exponent; both below 10^38, so the sum fits 128 bits.
    static QBDecimal addAligned(u128 x, bool xNeg, u128 y, bool yNeg, int exponent, const QBDecimalBehavior& behavior)
    {
        // Equal signs add the magnitudes; otherwise the smaller is taken from the larger, because
        // the unsigned subtraction must not go below zero, and the larger gives the sign. Equal
        // magnitudes give 0, which becomes positive zero.
        if (xNeg == yNeg)
            return finish128(x + y, exponent, xNeg, behavior);
        if (x >= y)
            return finish128(x - y, exponent, xNeg, behavior);
        return finish128(y - x, exponent, yNeg, behavior);
    }

    static QBDecimal add(const QBDecimal& a, const QBDecimal& b, bool subtract, const QBDecimalBehavior& behavior)
    {
        if (a.nan_ || b.nan_)
            return nan();
        // Subtraction is addition with the sign of b flipped, so the rest of the method only looks
        // at bNeg.
        const bool bNeg = subtract ? !b.negative_ : b.negative_;
        if (b.mantissa_ == 0)
            return finish128(a.mantissa_, a.exponent_, a.negative_, behavior);
        if (a.mantissa_ == 0)
            return finish128(b.mantissa_, b.exponent_, bNeg, behavior);

        if (a.exponent_ == b.exponent_) // the common case of amounts: no alignment
            return addAligned(a.mantissa_, a.negative_, b.mantissa_, bNeg, a.exponent_, behavior);
        // Amounts of a few digits after the point (10.5 and 3.25): the one with the larger
        // exponent scaled up exactly in 128 bits, where the wide alignment below would keep
        // every digit too.
        if (const int gap = a.exponent_ - b.exponent_; gap > 0 && gap <= kSmallGap) {
            // 10.5 + 3.25 arrives as 105 with exponent -1 and 325 with exponent -2. The gap is 1,
            // 105 becomes 1050, and the sum 1375 with exponent -2 is 13.75. The table check keeps
            // the scaled mantissa within 38 digits.
            if (const u128 m = a.mantissa_; m <= kLargestScalable[size_t(gap)])
                return addAligned(m * kSmallPowers[size_t(gap)], a.negative_, b.mantissa_, bNeg, b.exponent_, behavior);
        } else if (gap < 0 && gap >= -kSmallGap) {
            if (const u128 m = b.mantissa_; m <= kLargestScalable[size_t(-gap)])
                return addAligned(a.mantissa_, a.negative_, m * kSmallPowers[size_t(-gap)], bNeg, a.exponent_, behavior);
        }

        // Align: scale the operand with the larger exponent up as far as 75 digits allow and cut
        // the other down, keeping one jam digit so that lost digits still steer the rounding.
        const bool aHigh = a.exponent_ > b.exponent_;
        const QBDecimal& hi = aHigh ? a : b;
        const QBDecimal& lo = aHigh ? b : a;
        const bool hiNeg = aHigh ? a.negative_ : bNeg;
        const bool loNeg = aHigh ? bNeg : a.negative_;

        const int gap = hi.exponent_ - lo.exponent_;
        // Leaves h below 10^75. With the jam digit it stays below 10^76, and even the sum with l
        // remains under 2^256, about 1.16 x 10^77.
        const int room = 75 - digitCount128(hi.mantissa_);
        const int shift = gap < room ? gap : room;
        U256 h = U256::from(hi.mantissa_);
        h.mulPow10(shift);
        int exponent = hi.exponent_ - shift;
        U256 l = U256::from(lo.mantissa_);
        bool sticky = false;
        // Reached only when the gap was larger than the room, so h then has 75 digits and the
        // digits cut from l lie far below the 38 that can be kept.
        if (exponent > lo.exponent_) {
            const int cut = exponent - lo.exponent_;
            if (cut > kPowTableSize) {
                l = U256{};
                sticky = true;
            } else {
                int remaining = cut;
                while (remaining > 0) {
                    const int step = remaining > 19 ? 19 : remaining;
                    u64 divisor = 1;
                    for (int i = 0; i < step; ++i)
                        divisor *= 10;
                    if (l.divSmall(divisor) != 0)
                        sticky = true;
                    remaining -= step;
                }
            }
            // Both operands get one extra digit, and l's is 1 if anything non-zero was cut. The
            // result is then neither exact nor exactly half way, so finish() sees that something
            // was lost. 10^100 + 1, for instance, becomes 10^75 + 1 with exponent 25, which Up
            // still rounds upwards.
            h.mulSmall(10);
            l.mulSmall(10);
            if (sticky)
                l.add(U256::from(1));
            --exponent;
        }
        U256 result;
        bool negative;
        if (hiNeg == loNeg) {
            result = h;
            result.add(l);
            negative = hiNeg;
        } else if (h.cmp(l) >= 0) {
            result = h;
            result.sub(l);
            negative = hiNeg;
        } else {
            result = l;
            result.sub(h);
            negative = loNeg;
        }
        if (result.isZero())
            return {};
        return finish(result, exponent, negative, false, behavior);
    }

    static QBDecimal multiply(const QBDecimal& a, const QBDecimal& b, const QBDecimalBehavior& behavior)
    {
        if (a.nan_ || b.nan_)
            return nan();
        const bool negative = a.negative_ != b.negative_;
        if (a.mantissa_ == 0 || b.mantissa_ == 0)
            return {};
        const int exponent = a.exponent_ + b.exponent_;
        // Two factors below 2^63 have a product below 2^126, so 128 bits are enough.
        if ((a.mantissa_ >> 63) == 0 && (b.mantissa_ >> 63) == 0)
            return finish128(a.mantissa_ * b.mantissa_, exponent, negative, behavior);
        return finish(U256::mul(a.mantissa_, b.mantissa_), exponent, negative, false, behavior);
    }

    static QBDecimal divide(const QBDecimal& a, const QBDecimal& b, const QBDecimalBehavior& behavior)
    {
        if (a.nan_ || b.nan_ || b.mantissa_ == 0)
            return nan();
        if (a.mantissa_ == 0)
            return {};
        const bool negative = a.negative_ != b.negative_;
        // Scale the dividend to 77 digits so that the quotient has at least 39; the remainder
        // becomes the sticky mark.
        const int scaleUp = 77 - digitCount128(a.mantissa_);
        // Dividing 1 by 3 makes n = 10^76. The quotient is 76 threes with remainder 1, so `sticky`
        // is set and finish() keeps 38 of the threes. A dividend below 10^77 still fits 256 bits.
        U256 n = U256::from(a.mantissa_);
        n.mulPow10(scaleUp);
        const int exponent = a.exponent_ - scaleUp - b.exponent_;
        bool sticky;
        if ((b.mantissa_ >> 64) == 0) {
            sticky = n.divSmall(static_cast<u64>(b.mantissa_)) != 0;
        } else {
            // divSmall() takes only 64-bit divisors, so wider ones use binary long division: bring
            // down one bit, subtract if possible, and set that quotient bit.
            U256 q;
            u128 rem = 0;
            const u128 d = b.mantissa_;
            for (int i = n.bitLength() - 1; i >= 0; --i) {
                rem = (rem << 1) | (n.bit(i) ? 1U : 0U); // rem < 2d < 2^128
                if (rem >= d) {
                    rem -= d;
                    q.setBit(i);
                }
            }
            n = q;
            sticky = rem != 0;
        }
        return finish(n, exponent, negative, sticky, behavior);
    }

    static QBDecimal make(u128 mantissa, int exponent, bool negative)
    {
        return finish128(mantissa, exponent, negative, QBDecimalBehavior::defaultBehavior());
    }
};

QBDecimal QBDecimal::notANumber()
{
    return QBDecimalMath::nan();
}

QBDecimal QBDecimal::decimalNumberWithInteger(std::int64_t n)
{
    const bool negative = n < 0;
    // Negating the smallest 64-bit integer directly would overflow. Adding 1 first and restoring
    // it in 128 bits avoids that: -5 gives -(-4) + 1 = 5.
    const u128 magnitude = negative ? static_cast<u128>(-(n + 1)) + 1 : static_cast<u128>(n);
    return QBDecimalMath::make(magnitude, 0, negative);
}

QBDecimal QBDecimal::fromUnsigned(std::uint64_t value)
{
    return QBDecimalMath::make(value, 0, false);
}

QBDecimal QBDecimal::decimalNumberWithDouble(double x, int precision)
{
    if (!std::isfinite(x) || precision < -400 || precision > 400)
        return notANumber();
    // Keeps `precision` digits after the point and rounds halves away from zero, so 0.1 + 0.2 with
    // precision 2 becomes 30, stored as 3 with exponent -1. The range check below must precede the
    // cast, as converting an out-of-range double to an integer is undefined.
    const double scaled = std::round(x * std::pow(10.0, precision));
    // 2^63 is exactly representable; anything at or beyond it does not fit a signed 64-bit integer.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= limit || scaled < -limit)
        return notANumber();
    const auto m = static_cast<std::int64_t>(scaled);
    const bool negative = m < 0;
    const u128 magnitude = negative ? static_cast<u128>(-(m + 1)) + 1 : static_cast<u128>(m);
    return QBDecimalMath::finish(U256::from(magnitude), -precision, negative, false, QBDecimalBehavior::defaultBehavior());
}

QBDecimal QBDecimal::fromParts(Mantissa mantissa, int exponent, bool negative)
{
    // Within 64 bits (sums kept as integers become decimals here) the canonical form needs
    // no 128-bit divisions.
    if ((mantissa >> 64) == 0 && exponent >= MinExponent && exponent <= MaxExponent)
        return QBDecimalMath::canonical(static_cast<u64>(mantissa), exponent, negative);
    // Rejecting extreme exponents here keeps the int arithmetic on exponents in finish() far from
    // overflow.
    if (exponent < -100000 || exponent > 100000)
        return mantissa == 0 ? QBDecimal{} : notANumber();
    return QBDecimalMath::finish(U256::from(mantissa), exponent, negative, false, QBDecimalBehavior::defaultBehavior());
}

QBDecimal QBDecimal::decimalNumber(const QVariant& number)
{
    // A decimal is returned as it is. Going through one of the number kinds below could cost it
    // digits.
    if (number.metaType() == QMetaType::fromType<QBDecimal>())
        return number.value<QBDecimal>();
    switch (QBVariantNumber::kind(number)) {
    case QBVariantNumber::Boolean:
        return QBDecimal(number.toBool() ? 1 : 0);
    case QBVariantNumber::Signed:
        return decimalNumberWithInteger(number.toLongLong());
    case QBVariantNumber::Unsigned:
        return fromUnsigned(number.toULongLong());
    case QBVariantNumber::Floating: {
        const double value = number.toDouble();
        if (!std::isfinite(value))
            return notANumber();
        char buffer[64];
        // to_chars writes the shortest text that reads back as the same double, so 0.1 becomes
        // exactly 0.1 and not the long binary expansion behind it. That text is at most 24
        // characters long.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return fromString(QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer)));
    }
    case QBVariantNumber::NotANumber:
        break;
    }
    return notANumber();
}

QBDecimal QBDecimal::fromString(QStringView text, bool* ok)
{
    auto fail = [ok] {
        if (ok)
            *ok = false;
        return notANumber();
    };
    if (ok)
        *ok = true;
    // The text NaN is valid input and leaves *ok true, unlike malformed text, which gives the same
    // value but sets *ok to false.
    if (text == u"NaN")
        return notANumber();
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    U256 v;
    int kept = 0;       // significant digits accumulated
    int exponent = 0;
    bool sticky = false;
    bool anyDigit = false;
    bool seenPoint = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (seenPoint)
                return fail();
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        anyDigit = true;
        const int digit = c.unicode() - u'0';
        // Leading zeros do not use up the 76 digits, but after the point they still move the
        // exponent. In 0.05 the zero after the point gives -1, then the 5 makes v = 5 with
        // exponent -2.
        if (kept == 0 && digit == 0) {
            if (seenPoint)
                --exponent;
            continue;
        }
        // 76 digits stay within 256 bits and are twice what a result can keep. Later digits only
        // set the sticky mark, and those before the point raise the exponent so that the magnitude
        // is preserved.
        if (kept < 76) {
            v.mulSmall(10);
            v.add(U256::from(static_cast<u128>(digit)));
            ++kept;
            if (seenPoint)
                --exponent;
        } else {
            if (digit != 0)
                sticky = true;
            if (!seenPoint)
                ++exponent;
        }
    }
    // Accepts .5 and 5. but not a lone point or sign.
    if (!anyDigit)
        return fail();
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        int e = 0;
        bool expDigit = false;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            expDigit = true;
            // Stops the exponent from growing past seven digits, so a long run of exponent digits
            // cannot overflow the int. The remaining digits are still consumed, so the text is not
            // rejected for them.
            if (e < 1000000)
                e = e * 10 + (text[i].unicode() - u'0');
        }
        if (!expDigit)
            return fail();
        exponent += expNegative ? -e : e;
    }
    // The whole text must be used up; trailing spaces or units make it fail.
    if (i != n)
        return fail();
    // Zero is returned before the exponent is considered, so 0e999999 is zero and -0 has no sign.
    if (v.isZero() && !sticky)
        return {};
    if (exponent < -1000000)
        exponent = -1000000;
    if (exponent > 1000000)
        exponent = 1000000;
    const QBDecimal result = QBDecimalMath::finish(v, exponent, negative, sticky, QBDecimalBehavior::defaultBehavior());
    // A well-formed number outside the exponent range also counts as a failure.
    if (result.isNaN() && ok)
        *ok = false;
    return result;
}

QString QBDecimal::toString() const
{
    char text[MaxTextLength];
    return QString::fromLatin1(text, writeText(text));
}

// Writes plain digits without an exponent or a terminating null and returns the length. The caller
// provides room for the longest form, MaxTextLength characters as in toString().
int QBDecimal::writeText(char* out) const
{
    const auto put = [out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return int(text.size());
    };
    if (nan_)
        return put("NaN");
    if (mantissa_ == 0)
        return put("0");
    // Least significant first; a mantissa within 64 bits (every amount) divides without the
    // 128-bit division routine.
    char digits[40];
    int count = 0;
    if (mantissa_ <= std::numeric_limits<std::uint64_t>::max()) {
        for (auto m = static_cast<std::uint64_t>(mantissa_); m != 0; m /= 10)
            digits[count++] = static_cast<char>('0' + static_cast<int>(m % 10));
    } else {
        for (u128 m = mantissa_; m != 0; m /= 10)
            digits[count++] = static_cast<char>('0' + static_cast<int>(m % 10));
    }
    const int fraction = exponent_ < 0 ? -exponent_ : 0;
    const int trailingZeros = exponent_ > 0 ? exponent_ : 0;
    char* at = out;
    if (negative_)
        *at++ = '-';
    // There are three layouts. 15 with exponent 2 is written as 1500; 5 with exponent -3 needs
    // leading zeros and is written as 0.005; 12345 with exponent -2 has its point inside the
    // digits and is written as 123.45.
    if (fraction == 0) {
        for (int k = count - 1; k >= 0; --k)
            *at++ = digits[k];
        for (int k = 0; k < trailingZeros; ++k)
            *at++ = '0';
    } else if (count <= fraction) {
        *at++ = '0';
        *at++ = '.';
        for (int k = 0; k < fraction - count; ++k)
            *at++ = '0';
        for (int k = count - 1; k >= 0; --k)
            *at++ = digits[k];
    } else {
        for (int k = count - 1; k >= 0; --k) {
            if (k == fraction - 1)
                *at++ = '.';
            *at++ = digits[k];
        }
    }
    return int(at - out);
}

double QBDecimal::toDouble() const
{
    if (nan_)
        return std::numeric_limits<double>::quiet_NaN();
    if (mantissa_ == 0)
        return 0.0;
    // Through the exponent form, read by the locale-independent reader: correctly rounded.
    char buffer[64];
    int count = 0;
    char digits[40];
    u128 m = mantissa_;
    while (m != 0) {
        digits[count++] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    }
    // Builds text such as -1235e-2 for -12.35. Computing mantissa times a power of ten in doubles
    // could round more than once.
    int pos = 0;
    if (negative_)
        buffer[pos++] = '-';
    for (int k = count - 1; k >= 0; --k)
        buffer[pos++] = digits[k];
    buffer[pos++] = 'e';
    const auto res = std::to_chars(buffer + pos, buffer + sizeof buffer, static_cast<int>(exponent_));
    double value = 0;
    std::from_chars(buffer, res.ptr, value);
    return value;
}

// Drops the fraction towards zero, so -7.9 gives -7. Values out of range are held at the nearest
// 64-bit limit, and NaN gives 0.
std::int64_t QBDecimal::toLongLong() const
{
    if (nan_ || mantissa_ == 0)
        return 0;
    u128 m = mantissa_;
    if (exponent_ < 0) {
        for (int i = 0; i < -exponent_ && m != 0; ++i)
            m /= 10;
    } else {
        for (int i = 0; i < exponent_; ++i) {
            // Beyond 2^64 the result is saturated anyway, and stopping here keeps the next
            // multiplication by ten within 128 bits.
            if (m > (static_cast<u128>(1) << 64))
                break;
            m *= 10;
        }
    }
    const u128 limit = static_cast<u128>(std::numeric_limits<std::int64_t>::max());
    if (negative_)
        return m > limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(m);
    return m > limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(m);
}

QBDecimal QBDecimal::decimalNumberByAdding(const QBDecimal& other, const QBDecimalBehavior& behavior) const
{
    return QBDecimalMath::add(*this, other, false, behavior);
}

QBDecimal QBDecimal::decimalNumberBySubtracting(const QBDecimal& other, const QBDecimalBehavior& behavior) const
{
    return QBDecimalMath::add(*this, other, true, behavior);
}

QBDecimal QBDecimal::decimalNumberByMultiplyingBy(const QBDecimal& other, const QBDecimalBehavior& behavior) const
{
    return QBDecimalMath::multiply(*this, other, behavior);
}

QBDecimal QBDecimal::decimalNumberByDividingBy(const QBDecimal& other, const QBDecimalBehavior& behavior) const
{
    return QBDecimalMath::divide(*this, other, behavior);
}

QBDecimal QBDecimal::decimalNumberByMultiplyingByPowerOf10(int power, const QBDecimalBehavior& behavior) const
{
    if (nan_)
        return notANumber();
    if (mantissa_ == 0)
        return {};
    // The limit keeps the sum of the exponents small. Such powers already lie far outside the
    // exponent range, so finish() settles the result.
    if (power < -100000)
        power = -100000;
    if (power > 100000)
        power = 100000;
    return QBDecimalMath::finish(U256::from(mantissa_), exponent_ + power, negative_, false, behavior);
}

QBDecimal QBDecimal::decimalNumberByRoundingAccordingToBehavior(const QBDecimalBehavior& behavior) const
{
    if (nan_)
        return notANumber();
    // A value already within the scale, as most amounts read are, is only made canonical.
    return QBDecimalMath::finish128(mantissa_, exponent_, negative_, behavior);
}

namespace {
QBDecimalBehavior behaviorOf(const QBCurrencyProtocol* currency)
{
    // Without a currency the default behavior applies, so callers may pass null.
    return currency ? currency->behavior() : QBDecimalBehavior::defaultBehavior();
}
} // namespace

QBDecimal QBDecimal::decimalNumberByAdding(const std::optional<QBDecimal>& other, const QBCurrencyProtocol* currency) const
{
    // A missing operand counts as zero in these four overloads. Adding or subtracting it only
    // rounds this value to the currency, and multiplying by it gives zero.
    return decimalNumberByAdding(other.value_or(QBDecimal{}), behaviorOf(currency));
}

QBDecimal QBDecimal::decimalNumberBySubtracting(const std::optional<QBDecimal>& other, const QBCurrencyProtocol* currency) const
{
    return decimalNumberBySubtracting(other.value_or(QBDecimal{}), behaviorOf(currency));
}

QBDecimal QBDecimal::decimalNumberByMultiplyingBy(const std::optional<QBDecimal>& other, const QBCurrencyProtocol* currency) const
{
    return decimalNumberByMultiplyingBy(other.value_or(QBDecimal{}), behaviorOf(currency));
}

QBDecimal QBDecimal::decimalNumberByDividingBy(const std::optional<QBDecimal>& other, const QBCurrencyProtocol* currency) const
{
    // Here a missing operand is a zero divisor, so the result is NaN.
    return decimalNumberByDividingBy(other.value_or(QBDecimal{}), behaviorOf(currency));
}

QBDecimal QBDecimal::oppositeDecimalNumber() const
{
    // Multiplying rather than flipping the sign keeps zero positive, since multiply() returns a
    // plain zero when either factor is zero.
    return decimalNumberByMultiplyingBy(decimalNumberWithInteger(-1));
}

QBDecimal QBDecimal::absoluteDecimalNumber() const
{
    // NaN compares below zero and takes the first branch, but multiplying it gives NaN again.
    return compare(QBDecimal{}) < 0 ? oppositeDecimalNumber() : *this;
}

QBDecimal QBDecimal::minimum(const std::optional<QBDecimal>& other) const
{
    // NaN orders lowest, so it is the minimum whenever either value is NaN.
    if (!other || compare(*other) < 0)
        return *this;
    return *other;
}

QBDecimal QBDecimal::maximum(const std::optional<QBDecimal>& other) const
{
    // For the same reason the maximum is the number when only one value is NaN.
    if (!other || compare(*other) > 0)
        return *this;
    return *other;
}

QBDecimal QBDecimal::reminderOfDivisionBy(const QBDecimal& divisor) const
{
    // The quotient is rounded down, not towards zero, so the remainder takes the sign of the
    // divisor: -7 by 2 gives the quotient -4, the product -8 and the remainder 1. A zero divisor
    // gives NaN.
    const QBDecimal quotient = decimalNumberByDividingBy(divisor, QBDecimalBehavior::down(0));
    const QBDecimal product = quotient.decimalNumberByMultiplyingBy(divisor);
    return decimalNumberBySubtracting(product);
}

bool QBDecimal::hasDifferentSignThanDecimalNumber(const QBDecimal& other) const
{
    const QBDecimal zero;
    const int self = compare(zero);
    // A zero on this side differs from positive and negative values alike, whereas a zero passed
    // as `other` never counts as different.
    if (self <= 0 && other.compare(zero) > 0)
        return true;
    if (self >= 0)
        return other.compare(zero) < 0;
    return false;
}

bool QBDecimal::isEqualToDecimalNumber(const QBDecimal& other, int precision) const
{
    // Clamped so that the cast to 16 bits cannot wrap. Both sides are rounded before comparing: at
    // precision 2, 1.004 equals 1, but 1.004 and 1.006 differ, as they become 1 and 1.01.
    const auto scale = static_cast<std::int16_t>(std::clamp(precision, -32000, 32000));
    const QBDecimalBehavior behavior = QBDecimalBehavior::plain(scale);
    return decimalNumberByRoundingAccordingToBehavior(behavior).compare(other.decimalNumberByRoundingAccordingToBehavior(behavior)) == 0;
}

int QBDecimal::compare(const QBDecimal& other) const
{
    // NaN equals NaN and sorts below the numbers. This gives a total order, which sorting
    // requires, unlike the NaN of a double.
    if (nan_ || other.nan_)
        return nan_ == other.nan_ ? 0 : (nan_ ? -1 : 1);
    const int s1 = sign(), s2 = other.sign();
    if (s1 != s2)
        return s1 < s2 ? -1 : 1;
    if (s1 == 0)
        return 0;
    // Same sign: compare magnitudes by the position of the leading digit, then digit by digit.
    const int d1 = digitCount128(mantissa_), d2 = digitCount128(other.mantissa_);
    // The leading digit's position settles most magnitudes without scaling: 1.23 has 3 - 2 = 1 and
    // 0.99 has 2 - 2 = 0, so 1.23 is larger.
    const int lead1 = d1 + exponent_, lead2 = d2 + other.exponent_;
    int magnitude;
    if (lead1 != lead2) {
        magnitude = lead1 < lead2 ? -1 : 1;
    } else {
        // Same leading position: pad the shorter mantissa to the same digit count.
        u128 a = mantissa_, b = other.mantissa_;
        for (int i = d1; i < d2; ++i)
            a *= 10;
        for (int i = d2; i < d1; ++i)
            b *= 10;
        magnitude = a == b ? 0 : (a < b ? -1 : 1);
    }
    return s1 > 0 ? magnitude : -magnitude;
}

std::size_t QBDecimal::hashValue() const
{
    // One fixed value, because NaNs compare equal and equal values must hash alike.
    if (nan_)
        return 0x7ff8000000000001ULL;
    // Hashing the raw parts is correct only because results are canonical; two representations of
    // one value would hash differently.
    const u64 lo = static_cast<u64>(mantissa_), hi = static_cast<u64>(mantissa_ >> 64);
    std::size_t h = std::hash<u64>{}(lo);
    h ^= std::hash<u64>{}(hi) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(static_cast<std::uint16_t>(exponent_)) * 0x100000001b3ULL + (negative_ ? 0x5bd1e995U : 0U);
    return h;
}

QDebug operator<<(QDebug debug, const QBDecimal& value)
{
    // Restores the caller's spacing on return, which nospace() would otherwise leave changed.
    QDebugStateSaver saver(debug);
    debug.nospace() << "QBDecimal(" << value.toString() << ')';
    return debug;
}

// GoogleTest finds a function of this name and signature by argument lookup and uses it to print
// values in failure messages.
void PrintTo(const QBDecimal& value, std::ostream* os)
{
    *os << value.toString().toStdString();
}

namespace {
// Lets QVariant show, compare and convert decimals like the built-in number types.
void registerDecimalConversions()
{
    QMetaType::registerConverter<QBDecimal, QString>(&QBDecimal::toString);
    QMetaType::registerConverter<QBDecimal, double>(&QBDecimal::toDouble);
    // Malformed text arrives as NaN rather than as a failed conversion, since the callback drops
    // the ok flag.
    QMetaType::registerConverter<QString, QBDecimal>([](const QString& text) { return QBDecimal::fromString(text); });
}
} // namespace
// Runs the registration during static initialisation, when the program or library is loaded, so no
// explicit call is needed.
Q_CONSTRUCTOR_FUNCTION(registerDecimalConversions)
