/*
 * Checks QBDecimal from reading text through arithmetic, rounding, conversion, comparison and
 * hashing, mostly with tables: D reads the operands, the operation runs, and the result is
 * compared as text. The values behind them have a mantissa of at most 38 decimal digits, an
 * exponent from -128 to 127 and one canonical form per number, with NaN as the answer to failure.
 * Later tests set two ways of making or writing a value against each other over random parts, and
 * QBDecimalSum against repeated addition.
 */
#include "platform/QBDecimal.h"
#include "platform/QBDecimalSum.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QVariant>

#include <limits>
#include <random>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace {

// Reports an unreadable literal by its own text, since the value would otherwise go on as a silent
// NaN.
QBDecimal D(const char* text)
{
    bool ok = false;
    const QBDecimal value = QBDecimal::fromString(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return value;
}

using Behavior = QBDecimalBehavior;

// Writing drops the sign of zero and trailing zeros after the point, and writes an exponent out as
// digits. In the row of 38 nines and .5 the rounding carries through to 10^38, which fits because
// its zeros go into the exponent.
TEST(QBDecimalText, ReadsAndWritesTheEnglishFormExactly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"10.50", "10.5"},
        {"-1234.5", "-1234.5"},
        {"+7", "7"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0.001", "0.001"},
        {"1e3", "1000"},
        {"1.5E-3", "0.0015"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001"},
        // 39 digits: rounded plain to 38.
        {"123456789012345678901234567890123456785", "123456789012345678901234567890123456790"},
        {"99999999999999999999999999999999999999.5", "100000000000000000000000000000000000000"},
        {"NaN", "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D(c.in).toString(), QString::fromLatin1(c.out)) << c.in;
}

TEST(QBDecimalText, RefusesWhatIsNotANumber)
{
    for (const char* text : {"", "-", ".", "1.2.3", "1,5", " 1", "1 ", "abc", "1e", "1e+", "--1", "0x10", "1e99999"}) {
        // Starts as true, so a fromString that left the flag alone would fail here. The whole text
        // must be a number: a space, a comma or an unfinished exponent refuses it, and 1e99999 is
        // refused for its size.
        bool ok = true;
        EXPECT_TRUE(QBDecimal::fromString(QString::fromLatin1(text), &ok).isNaN()) << text;
        EXPECT_FALSE(ok) << text;
    }
}

// Results are exact up to 38 digits: 1e20 + 1e-17 needs 21 + 17 = 38 and keeps them all, while 1/3
// and 2/3 are rounded at the 38th. The square of 12345678901234567890 has 39 digits but ends in
// two zeros, so a mantissa of 37 is enough.
TEST(QBDecimalArithmetic, ExactResults)
{
    const struct {
        const char* a;
        char op;
        const char* b;
        const char* result;
    } cases[] = {
        {"0.1", '+', "0.2", "0.3"},
        {"10", '-', "10.01", "-0.01"},
        {"-2.5", '+', "2.5", "0"},
        {"1e20", '+', "1e-17", "100000000000000000000.00000000000000001"},
        {"1.5", '*', "-4", "-6"},
        {"12345678901234567890", '*', "12345678901234567890", "152415787532388367501905199875019052100"},
        {"1", '/', "8", "0.125"},
        {"1", '/', "3", "0.33333333333333333333333333333333333333"},
        {"2", '/', "3", "0.66666666666666666666666666666666666667"},
        {"-2", '/', "3", "-0.66666666666666666666666666666666666667"},
        {"100", '/', "0.25", "400"},
        {"123456789012345678901234567890", '/', "12345678901234567890123", "10000000.000000000000000369999093329992"},
        // Far apart exponents: the smaller operand only steers the rounding.
        {"1e40", '+', "0.4", "10000000000000000000000000000000000000000"},
        {"1e30", '+', "0.4", "1000000000000000000000000000000.4"},
        {"99999999999999999999999999999999999999", '+', "0.5", "100000000000000000000000000000000000000"},
        {"1e30", '-', "0.4", "999999999999999999999999999999.6"},
    };
    for (const auto& c : cases) {
        const QBDecimal a = D(c.a), b = D(c.b);
        QBDecimal r;
        switch (c.op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        default: r = a / b; break;
        }
        EXPECT_EQ(r.toString(), QString::fromLatin1(c.result)) << c.a << ' ' << c.op << ' ' << c.b;
    }
}

TEST(QBDecimalArithmetic, SumsOfOperandsAtNearbyExponents)
{
    // Amounts with different digits after the point are aligned in 128 bits when the
    // larger one scaled stays within 38 digits: right at that limit, past it, across the
    // widest gap aligned so and the next, and with scales that do or do not round.
    const struct {
        const char* a;
        char op;
        const char* b;
        // The scale counts places after the point, and a negative one rounds before it. The sum
        // 13.75 becomes 13.8 under plain(1), 13.7 under down(1) and 10 under plain(-1); 0.375 is
        // halfway for Bankers at 2 and goes to the even 0.38. Empty braces take the default
        // behaviour.
        Behavior behavior;
        const char* result;
    } cases[] = {
        {"10.5", '+', "3.25", {}, "13.75"},
        {"-10.5", '+', "3.25", {}, "-7.25"},
        {"3.25", '-', "10.5", {}, "-7.25"},
        {"123456789.5", '-', "123456789.25", {}, "0.25"},
        {"0.25", '+', "0.25", {}, "0.5"},
        {"1e19", '+', "1", {}, "10000000000000000001"},
        {"1", '-', "1e19", {}, "-9999999999999999999"},
        {"1e20", '+', "1", {}, "100000000000000000001"},
        {"9999999999999999999999999999999999999e1", '+', "9", {}, "99999999999999999999999999999999999999"},
        {"9999999999999999999999999999999999999e1", '+', "0.1", {}, "99999999999999999999999999999999999990"},
        {"9999999999999999999999999999999999999e1", '+', "99999999999999999999999999999999999999", {},
         "199999999999999999999999999999999999990"},
        {"18446744073709551616", '+', "4", {}, "18446744073709551620"},
        {"1e-127", '+', "1e-128", {},
         "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000011"},
        {"10.5", '+', "3.25", Behavior::plain(2), "13.75"},
        {"10.5", '+', "3.25", Behavior::plain(1), "13.8"},
        {"10.5", '+', "3.25", Behavior::down(1), "13.7"},
        {"10.5", '+', "3.25", Behavior::plain(-1), "10"},
        {"1.25", '+', "1.26", Behavior::plain(1), "2.5"},
        {"1.25", '-', "0.5", Behavior::plain(2), "0.75"},
        {"-0.125", '+', "0.5", {Behavior::Bankers, 2}, "0.38"},
    };
    for (const auto& c : cases) {
        const QBDecimal a = D(c.a), b = D(c.b);
        const QBDecimal r = c.op == '+' ? a.decimalNumberByAdding(b, c.behavior) : a.decimalNumberBySubtracting(b, c.behavior);
        EXPECT_EQ(r.toString(), QString::fromLatin1(c.result)) << c.a << ' ' << c.op << ' ' << c.b << " scale " << c.behavior.scale;
        // Equal numbers keep one form: the sum equals the same number read from its text.
        EXPECT_EQ(r, D(c.result)) << c.a << ' ' << c.op << ' ' << c.b;
    }
    // Both operands have the largest exponent, 127. The sum needs a 39th digit, and rounding it
    // away would take exponent 128.
    EXPECT_TRUE((D("99999999999999999999999999999999999999e127") + D("9999999999999999999999999999999999999e127")).isNaN());
}

TEST(QBDecimalArithmetic, FailuresGiveNotANumber)
{
    EXPECT_TRUE((D("100") / D("0")).isNaN());
    EXPECT_TRUE((D("0") / D("0")).isNaN());
    // 9e167 would need a mantissa of 41 digits at exponent 127.
    EXPECT_TRUE((D("9e127") * D("1e40")).isNaN());               // overflow
    // 1e-200 lies far below the smallest exponent and gives NaN, not zero.
    EXPECT_TRUE((D("1e-100") * D("1e-100")).isNaN());             // underflow
    EXPECT_TRUE((QBDecimal::notANumber() + D("1")).isNaN());
    EXPECT_TRUE((D("1") * QBDecimal::notANumber()).isNaN());
    // A full mantissa at the largest exponent is still a number.
    EXPECT_FALSE((D("99999999999999999999999999999999999999e127") * D("1")).isNaN());
}

// Plain sends a half away from zero, so -2.5 gives -3. Down and Up go toward negative and positive
// infinity, not toward and away from zero: -2.3 goes down to -3 and -2.7 up to -2. Bankers sends
// an exact half to the even neighbour, 2.5 to 2, but 2.51 is past the half and goes to 3. A scale
// finer than the value adds no zeros.
TEST(QBDecimalRounding, ModesAtAScale)
{
    const struct {
        const char* value;
        Behavior behavior;
        const char* result;
    } cases[] = {
        {"2.345", Behavior::plain(2), "2.35"},
        {"-2.345", Behavior::plain(2), "-2.35"},
        {"2.344999", Behavior::plain(2), "2.34"},
        {"2.5", Behavior::plain(0), "3"},
        {"-2.5", Behavior::plain(0), "-3"},
        {"2.7", Behavior::down(0), "2"},
        {"-2.3", Behavior::down(0), "-3"},
        {"-2", Behavior::down(0), "-2"},
        {"2.3", {Behavior::Up, 0}, "3"},
        {"-2.7", {Behavior::Up, 0}, "-2"},
        {"2.5", {Behavior::Bankers, 0}, "2"},
        {"3.5", {Behavior::Bankers, 0}, "4"},
        {"2.51", {Behavior::Bankers, 0}, "3"},
        {"1250", Behavior::plain(-2), "1300"},
        {"0.001", Behavior::plain(2), "0"},
        {"-0.001", Behavior::down(2), "-0.01"},
        {"9.999", Behavior::plain(2), "10"},
        {"12.3", Behavior::plain(5), "12.3"},
        // Already within the scale: the value stays as it is, zero unsigned.
        {"-123.45", Behavior::plain(2), "-123.45"},
        {"1250", Behavior::plain(2), "1250"},
        {"-0.00", Behavior::plain(2), "0"},
        {"12345678901234567890123456789012345678", Behavior::plain(0), "12345678901234567890123456789012345678"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D(c.value).decimalNumberByRoundingAccordingToBehavior(c.behavior).toString(), QString::fromLatin1(c.result))
            << c.value << " scale " << c.behavior.scale;
}

TEST(QBDecimalRounding, QuotientIsRoundedOnceAtTheScale)
{
    // 2/3 = 0.666..., down at scale 2 must give 0.66 (not a rounded-up 38-digit value cut again).
    EXPECT_EQ(D("2").decimalNumberByDividingBy(D("3"), Behavior::down(2)).toString(), QStringLiteral("0.66"));
    // -0.666... lies between -1 and 0, and down takes the lower.
    EXPECT_EQ(D("-2").decimalNumberByDividingBy(D("3"), Behavior::down(0)).toString(), QStringLiteral("-1"));
    EXPECT_EQ(D("1").decimalNumberByDividingBy(D("3"), Behavior::plain(2)).toString(), QStringLiteral("0.33"));
    // Digits far below the other operand still decide a rounding toward negative infinity.
    EXPECT_EQ(D("1e38").decimalNumberBySubtracting(D("1e-40"), Behavior::down(0)).toString(),
              QStringLiteral("99999999999999999999999999999999999999"));
    // The exact sum is just above -1e38, so down returns to -1e38; the difference before it is
    // just below 1e38 and loses a whole unit.
    EXPECT_EQ(D("-1e38").decimalNumberByAdding(D("1e-40"), Behavior::down(0)).toString(),
              QStringLiteral("-100000000000000000000000000000000000000"));
}

TEST(QBDecimalConstruction, FromIntegersAndDoubles)
{
    // The magnitude of the smallest signed 64-bit integer, 2^63, does not fit in the same type, so
    // negating it there would overflow.
    EXPECT_EQ(QBDecimal::decimalNumberWithInteger(std::numeric_limits<std::int64_t>::min()).toString(),
              QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(QBDecimal(std::numeric_limits<std::uint64_t>::max()).toString(), QStringLiteral("18446744073709551615"));
    const struct {
        double x;
        // The number of decimal places kept: 0.125 at 2 is 12.5 hundredths, rounded to 13. At -2
        // the value is counted in hundreds, and 1500 is 15 of them.
        int precision;
        const char* result;
    } cases[] = {
        {0.125, 2, "0.13"}, {-0.125, 2, "-0.13"}, {2.5, 0, "3"}, {1234.5678, 2, "1234.57"}, {-1.0, 0, "-1"}, {1500, -2, "1500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBDecimal::decimalNumberWithDouble(c.x, c.precision).toString(), QString::fromLatin1(c.result)) << c.x;
}

// A value beyond the signed 64-bit range used to be converted with undefined behaviour.
TEST(QBDecimalConstruction, DoubleBeyondSixtyFourBitsGivesNotANumber)
{
    EXPECT_TRUE(QBDecimal::decimalNumberWithDouble(1e19, 0).isNaN());
    // The value scaled by the precision has to fit: 1.0 at 19 places is 10^19, above the signed
    // 64-bit limit of about 9.22e18.
    EXPECT_TRUE(QBDecimal::decimalNumberWithDouble(1.0, 19).isNaN());
    EXPECT_TRUE(QBDecimal::decimalNumberWithDouble(-9.3e18, 0).isNaN());
    EXPECT_TRUE(QBDecimal::decimalNumberWithDouble(std::numeric_limits<double>::infinity(), 2).isNaN());
    EXPECT_TRUE(QBDecimal::decimalNumberWithDouble(std::numeric_limits<double>::quiet_NaN(), 2).isNaN());
    // Still inside, since the lowest signed 64-bit value is about -9.223e18.
    EXPECT_FALSE(QBDecimal::decimalNumberWithDouble(-9.2e18, 0).isNaN());
}

TEST(QBDecimalConstruction, FromVariantNumbers)
{
    // The double nearest to 0.1 is slightly larger than 0.1, yet the result has to be the short
    // decimal and not the full expansion of the binary value.
    EXPECT_EQ(QBDecimal::decimalNumber(QVariant(0.1)), D("0.1"));
    EXPECT_EQ(QBDecimal::decimalNumber(QVariant(qint64(-42))), D("-42"));
    EXPECT_EQ(QBDecimal::decimalNumber(QVariant::fromValue(D("1.25"))), D("1.25"));
    EXPECT_TRUE(QBDecimal::decimalNumber(QVariant(QStringLiteral("x"))).isNaN());
    EXPECT_EQ(D("0.1").toDouble(), 0.1);
    // Cuts toward zero, unlike rounding down, which would give -12346.
    EXPECT_EQ(D("-12345.678").toLongLong(), -12345);
}

TEST(QBDecimalComparison, OrdersNumbersAndNotANumber)
{
    // Has to stay in strictly rising order, as neighbours are compared in both directions and must
    // give exactly -1 and 1.
    const char* ascending[] = {"-1e20", "-2", "-1.5", "-0.001", "0", "0.0000001", "0.1", "1", "1.0000000001", "10", "1e30"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(D(ascending[i]).compare(D(ascending[i + 1])), -1) << ascending[i];
        EXPECT_EQ(D(ascending[i + 1]).compare(D(ascending[i])), 1) << ascending[i];
        EXPECT_LT(D(ascending[i]), D(ascending[i + 1]));
    }
    EXPECT_EQ(D("1.50").compare(D("1.5")), 0);
    // Unlike a floating-point NaN this one equals itself and sorts below even a very negative
    // number, so sorting and lookup can handle it like a value.
    EXPECT_EQ(QBDecimal::notANumber(), QBDecimal::notANumber());
    EXPECT_LT(QBDecimal::notANumber(), D("-1e100"));
}

// A hash container looks only among entries of the same hash, so 10.50 and 10.5 must agree there,
// or a set would hold one number twice.
TEST(QBDecimalComparison, EqualValuesHashAlike)
{
    EXPECT_EQ(qHash(D("10.50")), qHash(D("10.5")));
    EXPECT_EQ(std::hash<QBDecimal>{}(D("1e2")), std::hash<QBDecimal>{}(D("100")));
    QSet<QBDecimal> set{D("1"), D("1.0"), D("2")};
    EXPECT_EQ(set.size(), 2);
    std::unordered_set<QBDecimal> stdSet{D("0.5"), D(".50")};
    EXPECT_EQ(stdSet.size(), 1u);
}

TEST(QBDecimalVariant, ComparesAndConvertsInsideVariants)
{
    const QVariant a = QVariant::fromValue(D("2.50"));
    const QVariant b = QVariant::fromValue(D("2.5"));
    const QVariant c = QVariant::fromValue(D("3"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(QVariant::compare(a, c), QPartialOrdering::Less);
    EXPECT_EQ(a.toString(), QStringLiteral("2.5"));
    EXPECT_EQ(a.toDouble(), 2.5);
    // The variant holds a text, so this passes only with a conversion from QString to QBDecimal
    // registered in Qt's meta-type system.
    EXPECT_EQ(QVariant(QStringLiteral("-7.25")).value<QBDecimal>(), D("-7.25"));
}

TEST(QBDecimalOperations, SmallDecimalOperations)
{
    // The remainder takes the sign of the divisor, as if the quotient were rounded down: -7 is -3
    // times 3 plus 2, and 7 is -3 times -3 minus 2.
    EXPECT_EQ(D("-7").reminderOfDivisionBy(D("3")), D("2"));
    EXPECT_EQ(D("7").reminderOfDivisionBy(D("-3")), D("-2"));
    EXPECT_EQ(D("7").reminderOfDivisionBy(D("3")), D("1"));
    EXPECT_EQ(D("6").reminderOfDivisionBy(D("3")), D("0"));
    EXPECT_EQ(D("7.5").reminderOfDivisionBy(D("2")), D("1.5"));
    EXPECT_TRUE(D("7").reminderOfDivisionBy(D("0")).isNaN());

    EXPECT_EQ(D("0").absoluteDecimalNumber(), D("0"));
    EXPECT_EQ(D("-0.5").absoluteDecimalNumber(), D("0.5"));
    EXPECT_EQ(D("3").oppositeDecimalNumber(), D("-3"));

    // A missing operand leaves the value itself as the answer.
    EXPECT_EQ(D("3").minimum(std::nullopt), D("3"));
    EXPECT_EQ(D("3").maximum(std::nullopt), D("3"));
    EXPECT_EQ(D("3").minimum(D("2")), D("2"));
    EXPECT_EQ(D("3").maximum(D("2")), D("3"));

    // The order of operands matters: zero differs from 5 and from -5, but 5 and -5 do not differ
    // from zero.
    const struct {
        const char* self;
        const char* other;
        bool differs;
    } signs[] = {{"0", "5", true}, {"0", "-5", true}, {"5", "0", false}, {"-5", "0", false}, {"-5", "5", true}, {"0", "0", false}, {"2", "3", false}};
    for (const auto& s : signs)
        EXPECT_EQ(D(s.self).hasDifferentSignThanDecimalNumber(D(s.other)), s.differs) << s.self << " vs " << s.other;

    // At two places 1.004 counts as 1.00, while 1.005 is halfway to 1.01 and no longer does.
    EXPECT_TRUE(D("1.004").isEqualToDecimalNumber(D("1.00"), 2));
    EXPECT_FALSE(D("1.005").isEqualToDecimalNumber(D("1.00"), 2));
}

// Mantissas within 64 bits take a shorter way than the general rounding one; text goes the
// general way, so both must make the same canonical value.
TEST(QBDecimalConstruction, FromPartsWithinSixtyFourBitsAgreesWithTheGeneralWay)
{
    std::mt19937_64 random(54);
    // The fixed rows sit at the edges: exponents -128 and 127, one step beyond either, zero with
    // an exponent, and the largest 64-bit mantissa. 12345000e128 can still be written as
    // 123450000e127, but 5e-129 has no digit to give up.
    std::vector<std::tuple<std::uint64_t, int>> cases = {
        {0, 0}, {0, -3}, {1, 127}, {10, 127}, {1000, 126}, {1, -128}, {100, -128},
        {std::numeric_limits<std::uint64_t>::max(), 0}, {std::numeric_limits<std::uint64_t>::max(), 127},
        {10000000000000000000ULL, -128}, {12345000, 128}, {5, -129}, {1200, -2}};
    for (int i = 0; i < 20000; ++i) {
        // A shift by 0 to 63 bits spreads the mantissas over all lengths; unshifted draws would
        // nearly all be close to 64 bits long.
        std::uint64_t mantissa = random() >> (random() % 64);
        // Adds up to three trailing zeros, which the canonical form has to move into the exponent
        // where there is room. The bound keeps the product within 64 bits.
        for (int zeros = int(random() % 4); zeros > 0 && mantissa <= std::numeric_limits<std::uint64_t>::max() / 10; --zeros)
            mantissa *= 10;
        // From -140 to 139, past both ends of the exponent range, so that out-of-range results are
        // compared as well.
        cases.emplace_back(mantissa, int(random() % 280) - 140);
    }
    for (const auto& [mantissa, exponent] : cases) {
        for (const bool negative : {false, true}) {
            const QString text = QStringLiteral("%1%2e%3").arg(negative ? "-" : "").arg(mantissa).arg(exponent);
            const QBDecimal parts = QBDecimal::fromParts(mantissa, exponent, negative);
            const QBDecimal general = QBDecimal::fromString(text);
            ASSERT_EQ(parts, general) << text.toStdString();
            // Equal values with equal exponents have equal mantissas, so both ways have settled on
            // one form.
            ASSERT_EQ(parts.exponent(), general.exponent()) << text.toStdString();
        }
    }
}


// The text of random values on both sides of the 64-bit mantissa boundary, at every exponent:
// the plain form digit by digit, and read back to the same value.
TEST(QBDecimalText, WritesEveryMantissaAndExponentAsThePlainForm)
{
    using Mantissa = QBDecimal::Mantissa;
    // A model of the text in simple string steps, independent of toString. A negative exponent has
    // two cases: 25 with -3 has too few digits and is filled up to 0.025, while 12345 with -2 gets
    // its point at 5 - 2 = 3, giving 123.45.
    const auto plain = [](Mantissa mantissa, int exponent, bool negative) {
        std::string digits;
        for (Mantissa m = mantissa; m != 0; m /= 10)
            digits.insert(digits.begin(), char('0' + int(m % 10)));
        // Returns before the sign is added, so zero never gets a minus.
        if (digits.empty())
            return std::string("0");
        if (exponent >= 0)
            digits += std::string(exponent, '0');
        else if (int(digits.size()) <= -exponent)
            digits = "0." + std::string(-exponent - digits.size(), '0') + digits;
        else
            digits.insert(digits.size() + exponent, ".");
        return (negative ? "-" : "") + digits;
    };
    std::mt19937_64 random(55);
    const Mantissa max64 = std::numeric_limits<std::uint64_t>::max();
    // The last three lie at and above the largest 64-bit integer, where one machine word stops
    // being enough.
    std::vector<Mantissa> mantissas = {1, 9, 10, max64, max64 + 1, max64 * 10 + 7};
    for (int i = 0; i < 4000; ++i) {
        // Two draws make 128 bits, and the shift by 0 to 127 spreads the lengths. The bound in the
        // next step is about 2^126, or 8.5e37, which is below 10^38.
        const Mantissa wide = (Mantissa(random()) << 64 | random()) >> (random() % 128);
        mantissas.push_back(wide % (Mantissa(max64) * max64 / 4)); // within 38 digits
    }
    for (qsizetype i = 0; i < qsizetype(mantissas.size()); ++i) {
        // The six fixed mantissas get -128, -77, -26, 25, 76 and 127, so both ends of the range
        // occur whatever the generator gives.
        const int exponent = i < 6 ? -128 + int(i) * 51 : int(random() % 256) - 128;
        const bool negative = random() % 2;
        const QBDecimal value = QBDecimal::fromParts(mantissas[i], exponent, negative);
        ASSERT_FALSE(value.isNaN());
        const QString text = value.toString();
        // Takes the parts back from the value, since fromParts may have changed them: 10 with
        // exponent -26 is the same number as 1 with -25.
        ASSERT_EQ(text.toStdString(), plain(value.mantissa(), value.exponent(), value.isNegative()));
        ASSERT_EQ(QBDecimal::fromString(text), value) << text.toStdString();
    }
}

// QBDecimalSum ------------------------------------------------------------------------

QBDecimal addedOneByOne(const std::vector<QBDecimal>& terms)
{
    // The default value is also the expected result for no terms, which the empty row below
    // compares.
    QBDecimal sum;
    for (const QBDecimal& term : terms)
        sum = sum + term;
    return sum;
}

QBDecimal summed(const std::vector<QBDecimal>& terms)
{
    QBDecimalSum sum;
    for (const QBDecimal& term : terms)
        sum.add(term);
    return sum.value();
}

TEST(QBDecimalSum, EqualsAddingTheTermsOneByOne)
{
    // The expected value comes from rounding at each step: 1e30 + 1e-10 goes back to 1e30, so
    // -1e30 leaves 0 where an exact sum would leave 1e-10. A faster sum has to give the same 0.
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"10.25", "-3.75", "0.5"},
        {"1.5", "0.001", "100", "-0.0005"},
        {"5", "-5", "0.125", "7"},       // back to zero, then another exponent
        {"0", "0", "-0"},
        {"1e30", "1e-10", "-1e30"},      // 41 digits apart: no integer holds both
        {"99999999999999999999999999999999999999", "1", "-2"},       // past 38 digits: rounded
        {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"}, // past 128 bits
        {"-9999999999999999999999999999999999999.9", "-99999999999999999999999999999999999999"},
        {"-99999999999999999999999999999999999999", "-0.4", "0.4"},
        {"0.1", "9999999999999999999999999999999999999", "0.01"},    // the sum scaled past 38 digits
        {"1e127", "1e127"},
        {"NaN", "1"},
        {"1", "NaN", "2"},
    };
    for (const std::vector<const char*>& texts : cases) {
        std::vector<QBDecimal> terms;
        for (const char* text : texts)
            terms.push_back(D(text));
        // NaN equals itself in QBDecimal, so the rows that end in NaN need no branch of their own.
        EXPECT_EQ(summed(terms), addedOneByOne(terms)) << testing::PrintToString(texts);
    }
}

TEST(QBDecimalSum, EqualsAddingOneByOneOverManyAmountsOfMixedScales)
{
    std::mt19937_64 random(20270101);
    // A term stays within 10^15 and has at most 6 places, so 20000 of them need at most 26 digits.
    // No addition rounds here; the test is about aligning mixed exponents.
    std::uniform_int_distribution<qint64> mantissa(-1'000'000'000'000, 1'000'000'000'000);
    std::uniform_int_distribution<int> exponent(-6, 3);
    std::vector<QBDecimal> terms;
    for (int i = 0; i < 20000; ++i) {
        terms.push_back(QBDecimal::decimalNumberWithInteger(mantissa(random))
                            .decimalNumberByMultiplyingByPowerOf10(exponent(random)));
        if (i % 1000 == 999) {
            EXPECT_EQ(summed(terms), addedOneByOne(terms)) << i;
        }
    }
}

} // namespace
