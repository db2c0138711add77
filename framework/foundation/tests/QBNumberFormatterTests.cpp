/*
 * Checks QBNumberFormatter in both directions: typed text, which may be a small calculation, to an
 * exact decimal, and numbers to text in the manner of a locale. Most cases sit in tables, and each
 * sets its locale before it creates the formatter. Results are compared as QBDecimal or as the
 * exact string, separators and special spaces included. The last tests cover the static functions,
 * whose shared instances must follow the locale and be separate in each thread.
 */
#include "foundation/QBNumberFormatter.h"

#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

using ZVTestEnvironment::ScopedLocale;

// Reads the expected values with a dot as decimal mark, whichever locale the test has set.
QBDecimal D(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

struct ParseCase {
    const char* locale;
    const char* text;
    const char* value; // nullptr: refused
};

class QBNumberFormatterParse : public testing::TestWithParam<ParseCase> {};

TEST_P(QBNumberFormatterParse, ReadsTypedTexts)
{
    const ParseCase& c = GetParam();
    ScopedLocale locale(QString::fromLatin1(c.locale));
    QBNumberFormatter formatter;
    std::optional<QBDecimal> value;
    const bool ok = formatter.getObjectValue(&value, QString::fromUtf8(c.text));
    // For a refused text only the return value is checked, not what is left in value.
    if (!c.value) {
        EXPECT_FALSE(ok) << c.text;
        return;
    }
    ASSERT_TRUE(ok) << c.text;
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, D(c.value)) << c.text << " gave " << value->toString().toStdString();
}

// Multiplication binds tighter (12.50 + 3 * 2 is 18.5) and equal operators group from the left: 10
// - 2 - 3 is 5, not 11, and 8 / 2 / 2 is 2, not 8. The quotient 1/3 is cut to a finite number of
// digits before it is multiplied, so 1/3*3 stays just below 1, while 0.1+0.2 is exactly 0.3.
// Doubled brackets, a bracket without an operator before it, exponents and division by zero are
// refused. So are blanks alone, unlike an empty text.
INSTANTIATE_TEST_SUITE_P(Expressions, QBNumberFormatterParse,
                         testing::Values(ParseCase{"en_US", "12.50 + 3 * 2", "18.5"}, ParseCase{"en_US", "10 - 2 - 3", "5"},
                                         ParseCase{"en_US", "2 * (3 + 4)", "14"}, ParseCase{"en_US", "8 / 2 / 2", "2"},
                                         ParseCase{"en_US", "-(1 + 2)", "-3"}, ParseCase{"en_US", "5 - -3", "8"},
                                         ParseCase{"en_US", "+5", "5"}, ParseCase{"en_US", "-5", "-5"},
                                         ParseCase{"en_US", "1/3*3", "0.99999999999999999999999999999999999999"},
                                         ParseCase{"en_US", "0.1+0.2", "0.3"},
                                         ParseCase{"en_US", "12345678901234567890.123456789", "12345678901234567890.123456789"},
                                         ParseCase{"en_US", "2 *", nullptr}, ParseCase{"en_US", "(1 + 2", nullptr},
                                         ParseCase{"en_US", "1 + 2)", nullptr}, ParseCase{"en_US", "((1+2))", nullptr},
                                         ParseCase{"en_US", "2(3)", nullptr}, ParseCase{"en_US", "1 / 0", nullptr},
                                         ParseCase{"en_US", "   ", nullptr}, ParseCase{"en_US", "abc", nullptr},
                                         ParseCase{"en_US", "1.2.3,4,5", nullptr}, ParseCase{"en_US", "* 3", nullptr},
                                         ParseCase{"en_US", "1e5", nullptr}));

// With two different marks the later one is the decimal mark, whatever the locale: "1.234,56" is
// 1234.56 in en_US too. A mark that repeats separates groups. A single mark depends on the digits
// and the locale: "12,5" is 12.5 in en_US, since one digit is no group, but "1,234" is 1234 there
// and 1.234 in fr_FR. U+202F is the narrow space and U+2019 the curly apostrophe that these
// locales use between groups.
INSTANTIATE_TEST_SUITE_P(Separators, QBNumberFormatterParse,
                         testing::Values(ParseCase{"en_US", "1,234.56", "1234.56"}, ParseCase{"en_US", "1.234,56", "1234.56"},
                                         ParseCase{"en_US", "12,5", "12.5"}, ParseCase{"en_US", "1,234", "1234"},
                                         ParseCase{"en_US", "1,234,567", "1234567"}, ParseCase{"en_US", "1.234.567", "1234567"},
                                         ParseCase{"en_US", "1.5", "1.5"}, ParseCase{"en_US", "1.234", "1.234"},
                                         ParseCase{"fr_FR", "1,234", "1.234"}, ParseCase{"fr_FR", "1.234", "1.234"},
                                         ParseCase{"fr_FR", "1 234,5", "1234.5"}, ParseCase{"fr_FR", "1\u202f234,5", "1234.5"},
                                         ParseCase{"en_US", "1 234,5", "1234.5"}, ParseCase{"en_US", "1'234.5", "1234.5"},
                                         ParseCase{"de_CH", "1'234.5", "1234.5"}, ParseCase{"de_CH", "1\u2019234.50", "1234.5"},
                                         ParseCase{"de_CH", "12,5", "12.5"}, ParseCase{"de_DE", "1.234", "1234"}));

TEST(QBNumberFormatter, EmptyTextSucceedsWithoutValue)
{
    QBNumberFormatter formatter;
    // Holds a value beforehand to show that empty text clears it and does not just leave it alone.
    std::optional<QBDecimal> value = D("1");
    EXPECT_TRUE(formatter.getObjectValue(&value, QString()));
    EXPECT_FALSE(value.has_value());
    QVariant variant = 5;
    EXPECT_TRUE(formatter.getObjectValue(&variant, QString()));
    EXPECT_FALSE(variant.isValid());
}

// With guessing off, the group mark of the locale is skipped wherever it stands, so "12,5" in
// en_US and "12.5" in de_DE both become 125. A group mark after the decimal mark, or a mark
// foreign to the locale, is refused.
TEST(QBNumberFormatter, WithoutGuessingOnlyTheLocaleSeparatorsCount)
{
    const struct {
        const char* locale;
        const char* text;
        const char* value;
    } cases[] = {
        {"en_US", "1,234.5", "1234.5"}, {"en_US", "12,5", "125"}, {"en_US", "1.234,5", nullptr},
        {"en_US", "1'234.5", nullptr}, {"en_US", "1 234", nullptr}, {"de_DE", "1.234,5", "1234.5"},
        {"de_DE", "12.5", "125"}, {"de_DE", "1,234.5", nullptr},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(QString::fromLatin1(c.locale));
        QBNumberFormatter formatter;
        // Guessing is on unless switched off; the parse tables above rely on that.
        formatter.setGuessesSeparators(false);
        std::optional<QBDecimal> value;
        const bool ok = formatter.getObjectValue(&value, QString::fromLatin1(c.text));
        EXPECT_EQ(ok, c.value != nullptr) << c.locale << ' ' << c.text;
        // Both conditions are needed: without a value the optional may be empty, and D cannot take
        // a null pointer.
        if (ok && c.value) {
            EXPECT_EQ(*value, D(c.value)) << c.locale << ' ' << c.text;
        }
    }
}

TEST(QBNumberFormatter, SplitsIntoNestedLists)
{
    QBNumberFormatter formatter;
    const auto parts = formatter.componentsFromString(QStringLiteral("(1+2) * 3"));
    ASSERT_TRUE(parts.has_value());
    // A bracket becomes a single entry that is itself a list, and the bracket characters are
    // dropped. The operators stay in place as strings.
    const QVariantList expected{QVariant(QVariantList{QStringLiteral("1"), QStringLiteral("+"), QStringLiteral("2")}),
                                QStringLiteral("*"), QStringLiteral("3")};
    EXPECT_EQ(*parts, expected);
    // The sign is a part of its own and not joined to the digits.
    EXPECT_EQ(*formatter.componentsFromString(QStringLiteral("-5")), (QVariantList{QStringLiteral("-"), QStringLiteral("5")}));
    // Only the first of a run of operator characters counts.
    EXPECT_EQ(*formatter.componentsFromString(QStringLiteral("4*-2")),
              (QVariantList{QStringLiteral("4"), QStringLiteral("*"), QStringLiteral("-"), QStringLiteral("2")}));
}

TEST(QBNumberFormatter, ParsedValueIsRoundedByTheBehavior)
{
    EXPECT_EQ(QBNumberFormatter::parseString(QStringLiteral("10/3"), QBDecimalBehavior::plain(2)), D("3.33"));
    // This behavior rounds a half up: 2.345 becomes 2.35, where rounding to even would give 2.34.
    // Without a behavior, as in the next line, all digits are kept.
    EXPECT_EQ(QBNumberFormatter::parseString(QStringLiteral("2.345"), QBDecimalBehavior::plain(2)), D("2.35"));
    EXPECT_EQ(QBNumberFormatter::parseString(QStringLiteral("2.345")), D("2.345"));
    EXPECT_EQ(QBNumberFormatter::parseString(QStringLiteral("x")), std::nullopt);
}

// The expected texts contain the exact characters: U+202F or U+2019 between groups and the
// no-break space U+00A0 before the euro sign. An ordinary space or apostrophe would not match.
// Percent style multiplies by 100, so 0.05 reads 5%.
TEST(QBNumberFormatter, FormatsWithALeadingMinusInEveryLocale)
{
    const struct {
        const char* locale;
        QBNumberFormatter::NumberStyle style;
        const char* value;
        const char* text;
    } cases[] = {
        {"en_US", QBNumberFormatter::DecimalStyle, "-1234.5", "-1,234.5"},
        {"fr_FR", QBNumberFormatter::DecimalStyle, "-1234.5", "-1\u202f234,5"},
        {"de_CH", QBNumberFormatter::DecimalStyle, "1234567.125", "1\u2019234\u2019567.125"},
        // The platform shows negative amounts of these locales in parentheses.
        {"en_US", QBNumberFormatter::CurrencyStyle, "-5", "-$5.00"},
        {"fr_FR", QBNumberFormatter::CurrencyStyle, "-5", "-5,00\u00a0€"},
        {"en_US", QBNumberFormatter::CurrencyStyle, "1234.5", "$1,234.50"},
        {"en_US", QBNumberFormatter::PercentStyle, "0.05", "5%"},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(QString::fromLatin1(c.locale));
        QBNumberFormatter formatter;
        formatter.setNumberStyle(c.style);
        EXPECT_EQ(formatter.stringFromNumber(D(c.value)), QString::fromUtf8(c.text)) << c.locale << ' ' << c.value;
    }
}

// A tie goes to the even neighbour: 2.5 to 2, 3.5 to 4. This differs from the plain behavior used
// for parsing above.
TEST(QBNumberFormatter, ClassFormattingRoundsHalfToEven)
{
    EXPECT_EQ(QBNumberFormatter::formatValue(D("2.5")), QStringLiteral("2"));
    EXPECT_EQ(QBNumberFormatter::formatValue(D("3.5")), QStringLiteral("4"));
    // The tie 1.005 goes to 1.00, and the trailing zeros are not shown.
    EXPECT_EQ(QBNumberFormatter::formatValue(D("1.005"), 2), QStringLiteral("1"));
    EXPECT_EQ(QBNumberFormatter::formatValue(D("1.015"), 2), QStringLiteral("1.02"));
    // 1234.25 has an exact binary form, so the double is a true tie and goes to the even digit 2.
    EXPECT_EQ(QBNumberFormatter::formatValue(QVariant(1234.25), 1), QStringLiteral("1,234.2"));
    EXPECT_EQ(QBNumberFormatter::formatValue(QVariant(QStringLiteral("x"))), QString());
}

TEST(QBNumberFormatter, CachedInstancesFollowTheLocale)
{
    // No locale is set yet, so the comma comes from the one the tests start with. The same call
    // after the switch must not reuse its separators.
    EXPECT_EQ(QBNumberFormatter::formatValue(D("1234.5"), 1), QStringLiteral("1,234.5"));
    ScopedLocale locale(QStringLiteral("de_DE"));
    EXPECT_EQ(QBNumberFormatter::formatValue(D("1234.5"), 1), QStringLiteral("1.234,5"));
    EXPECT_EQ(QBNumberFormatter::parseString(QStringLiteral("1.234,5")), D("1234.5"));
}

TEST(QBNumberFormatter, EachThreadHasItsOwnInstances)
{
    QString other;
    // The two threads ask for different numbers of decimals at the same time; with an instance in
    // common, one could format with the setting of the other.
    std::unique_ptr<QThread> thread(QThread::create([&] { other = QBNumberFormatter::formatValue(D("7.25"), 2); }));
    thread->start();
    const QString here = QBNumberFormatter::formatValue(D("7.25"), 0);
    // Must come before other is read and before the locals go away, since the thread writes to
    // other by reference.
    thread->wait();
    EXPECT_EQ(other, QStringLiteral("7.25"));
    EXPECT_EQ(here, QStringLiteral("7"));
}

} // namespace
