/*
 * Holds QBDecimalSum to the result of adding the same terms with operator+ one after the other,
 * rounding included. D reads the literals, addedOneByOne gives the expected value and summed the
 * value under test. One test takes chosen hard rows, the other long runs of random amounts.
 */
#include "platform/QBDecimalSum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

QBDecimal D(const char* text)
{
    bool ok = false;
    const QBDecimal value = QBDecimal::fromString(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return value;
}

// The reference rounds after each addition, so it can differ from the exact sum: 1e30, 1e-10 and
// -1e30 end at 0, because 1e30 + 1e-10 would need 41 digits and falls back to 1e30.
QBDecimal addedOneByOne(const std::vector<QBDecimal>& terms)
{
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
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"10.25", "-3.75", "0.5"},
        {"1.5", "0.001", "100", "-0.0005"},
        {"5", "-5", "0.125", "7"},       // back to zero, then another exponent
        {"0", "0", "-0"},
        {"1e30", "1e-10", "-1e30"},      // 41 digits apart: no integer holds both
        {"99999999999999999999999999999999999999", "1", "-2"},       // past 38 digits: rounded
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
        const QBDecimal expected = addedOneByOne(terms);
        const QBDecimal sum = summed(terms);
        EXPECT_EQ(sum.isNaN(), expected.isNaN()) << testing::PrintToString(texts);
        if (!expected.isNaN())
            EXPECT_EQ(sum.toString(), expected.toString()) << testing::PrintToString(texts);
    }
}

TEST(QBDecimalSum, EqualsAddingOneByOneOverManyAmountsOfMixedScales)
{
    std::mt19937_64 random(20270101);
    std::uniform_int_distribution<qint64> mantissa(-1'000'000'000'000, 1'000'000'000'000);
    std::uniform_int_distribution<int> exponent(-6, 3);
    std::vector<QBDecimal> terms;
    for (int i = 0; i < 20000; ++i) {
        terms.push_back(QBDecimal::decimalNumberWithInteger(mantissa(random))
                            .decimalNumberByMultiplyingByPowerOf10(exponent(random)));
        // Both sums are built anew from the first term, so this is done 20 times and not for each
        // term, which would take quadratic time.
        if (i % 1000 == 999)
            EXPECT_EQ(summed(terms), addedOneByOne(terms)) << i;
    }
}

} // namespace
