#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <random>

#include "export/ZVExportDecimalDigits.h"
#include "platform/QBDecimal.h"

namespace {

// The general path's text: the decimal's own, its point replaced.
QString expectedText(const QBDecimal& value, char16_t point)
{
    QString text = value.toString();
    text.replace(u'.', QChar(point));
    return text;
}

QString writtenText(const QBDecimal& value, char16_t point)
{
    std::array<char16_t, ZVExportDecimalDigits::MostUnits + 8> room{};
    room.fill(u'#');
    const char16_t* end = ZVExportDecimalDigits::write(room.data(), value, point);
    EXPECT_LE(size_t(end - room.data()), ZVExportDecimalDigits::MostUnits);
    return QString(reinterpret_cast<const QChar*>(room.data()), qsizetype(end - room.data()));
}

QBDecimal decimal(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

} // namespace

// Every decimal the straight path takes is written as the decimal's own text, with either point;
// the others are left to the general path.
TEST(ZVExportDecimalDigitsTest, WritesTheDecimalsOwnTextOrLeavesIt)
{
    struct Case {
        QBDecimal value;
        bool fits;
    };
    constexpr std::uint64_t largest = ~std::uint64_t(0);
    const Case cases[] = {
        {decimal("0"), true},
        {decimal("0.2"), true},
        {decimal("-0.2"), true},
        {decimal("-200.21"), true},
        {decimal("7"), true},
        {decimal("10"), true},                                 // kept as 1 and an exponent
        {decimal("-123456789.125"), true},
        {decimal("0.05"), true},                               // zeros between the point and the digits
        {decimal("0.1234567890123456789"), true},              // nineteen fraction digits
        {decimal("-0.0000000000000000001"), true},             // nineteen fraction digits, one of them not zero
        {decimal("1.234567890123456789"), true},               // as many digits as fraction digits and one
        {decimal("18446744073709551615"), true},               // the largest 64-bit mantissa
        {decimal("-1844674407370955161.5"), true},             // the same with a fraction digit
        {QBDecimal::fromParts(largest, 19, true), true},       // the most zeros after it
        {QBDecimal::fromParts(largest, -19, false), true},     // the most fraction digits
        {QBDecimal::fromParts(12, 3, false), true},            // 12000
        {decimal("18446744073709551616"), false},              // a mantissa beyond 64 bits
        {decimal("-9999999999999999999999999999.99"), false},  // a 128-bit mantissa with fraction digits
        {QBDecimal::fromParts(5, -20, true), false},           // more fraction digits than it takes
        {QBDecimal::fromParts(5, 20, false), false},           // more zeros than it takes
        {QBDecimal::notANumber(), false},
    };
    for (const Case& c : cases) {
        const QString text = c.value.toString();
        EXPECT_EQ(ZVExportDecimalDigits::fits(c.value), c.fits) << qPrintable(text);
        if (!c.fits || !ZVExportDecimalDigits::fits(c.value))
            continue;
        for (const char16_t point : {u'.', u','})
            EXPECT_EQ(writtenText(c.value, point), expectedText(c.value, point)) << qPrintable(text);
    }
}

// Mantissas of every length at every exponent the straight path takes, against the decimal's text.
TEST(ZVExportDecimalDigitsTest, RandomDecimalsAreTheirOwnTexts)
{
    std::mt19937_64 random(96);
    for (int i = 0; i < 20000; ++i) {
        // A length of 1 to 20 digits, then a value of at most that many.
        const int length = 1 + int(random() % 20);
        std::uint64_t mantissa = random();
        if (length < 20) {
            std::uint64_t bound = 1;
            for (int k = 0; k < length; ++k)
                bound *= 10;
            mantissa %= bound;
        }
        const int exponent = int(random() % 39) - 19;
        const QBDecimal value = QBDecimal::fromParts(mantissa, exponent, (random() & 1) != 0);
        if (!ZVExportDecimalDigits::fits(value))
            continue;
        ASSERT_EQ(writtenText(value, u'.'), expectedText(value, u'.')) << qPrintable(value.toString());
    }
}
