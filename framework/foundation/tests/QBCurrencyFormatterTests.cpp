/*
 * Checks how amounts, percentages and colours are turned into text and read back. The currency
 * tests give a formatter its own currency and a list of others, then parse typed text, which may
 * be a sum and may name a currency by symbol or code. Amounts in another currency are converted by
 * the two change rates. Locale and user defaults are shared by the whole process, so scoped
 * objects set them and undo the change when the block ends.
 */
#include "foundation/QBColorFormatter.h"
#include "foundation/QBCurrency.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBPercentageFormatter.h"

#include "platform/QBUserDefaults.h"

#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using ZVTestEnvironment::ScopedLocale;

QBDecimal D(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

// A refused text and an accepted one that yields no value both come back as nullopt, so a test
// that expects nullopt does not tell them apart.
std::optional<QBDecimal> parse(const QBNumberFormatter& formatter, const QString& text)
{
    std::optional<QBDecimal> value;
    if (!formatter.getObjectValue(&value, text))
        return std::nullopt;
    return value;
}

// Turns the user default on or off for one block. The destructor removes the key, so later tests
// meet the default setting even when a failed assertion leaves the block early.
class AutomaticDecimalSeparator {
public:
    explicit AutomaticDecimalSeparator(bool on)
    {
        QBUserDefaults::standardUserDefaults()->setBool(on, QBCurrencyFormatter::AutomaticallyInsertDecimalSeparatorKey);
    }
    ~AutomaticDecimalSeparator()
    {
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBCurrencyFormatter::AutomaticallyInsertDecimalSeparatorKey);
    }
};

class QBCurrencyFormatterTest : public testing::Test {
protected:
    // The formatters are given the addresses of these currencies, so they are fixture members that
    // live longer than the formatters in the test bodies. With the euro at rate 1, ten dollars are
    // worth 9.
    QBCurrency euro{QStringLiteral("EUR"), QStringLiteral("€"), 2, D("1")};
    QBCurrency dollar{QStringLiteral("USD"), QStringLiteral("$"), 2, D("0.9")};
    QBCurrency usDollar{QStringLiteral("USX"), QStringLiteral("US$"), 2, D("0.8")};
    QBCurrency noRate{QStringLiteral("XXX"), QStringLiteral("¤"), 2, QBDecimal::notANumber()};
};

TEST_F(QBCurrencyFormatterTest, ConvertsAmountsTypedInOtherCurrencies)
{
    QBCurrencyFormatter formatter;
    formatter.setCurrency(&euro);
    formatter.setCurrencies({&euro, &dollar, &usDollar, &noRate});
    // "$10 + 5" converts only the amount with the symbol: 10 * 0.9 + 5 = 14. "US$10" must match
    // the longer symbol and give 8, because finding just "$" in it would give 9. A currency whose
    // rate is not a number leaves the amount as typed, a symbol alone reads as 0, and 12.345 is
    // rounded to the euro's two digits.
    const struct {
        const char* text;
        const char* value; // nullptr: refused
    } cases[] = {
        {"$10", "9"},     {"10 USD", "9"},  {"10 $", "9"},     {"€", "0"},          {"€ 12.5", "12.5"},
        {"US$10", "8"},   {"$10 + 5", "14"}, {"$1/3", "0.3"},   {"¤7", "7"},        {"10 XXX", "10"},
        {"$", "0"},       {"$abc", nullptr}, {"12.345", "12.35"}, {"-$5", "-4.5"},
    };
    for (const auto& c : cases) {
        const auto value = parse(formatter, QString::fromUtf8(c.text));
        if (!c.value) {
            EXPECT_EQ(value, std::nullopt) << c.text;
            continue;
        }
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, D(c.value)) << c.text << " gave " << value->toString().toStdString();
    }
}

TEST_F(QBCurrencyFormatterTest, SymbolBeforeTheMinusSign)
{
    QBCurrencyFormatter formatter;
    formatter.setCurrency(&dollar);
    formatter.setCurrencies({&dollar});
    // The minus is moved in front of the symbol, so the amount negated is "$10". The formatter's
    // own currency is the dollar, so no rate changes the value. In the sum below, (5 - 10) * 2
    // gives -10.
    EXPECT_EQ(*formatter.componentsFromString(QStringLiteral("$-10")), (QVariantList{QStringLiteral("-"), QStringLiteral("$10")}));
    EXPECT_EQ(parse(formatter, QStringLiteral("$-10")), D("-10"));
    EXPECT_EQ(parse(formatter, QStringLiteral("(5 + $-10) * 2")), D("-10"));
}

// An empty symbol or code was searched for, found in every text and "converted" it.
TEST_F(QBCurrencyFormatterTest, EmptySymbolOrCodeNeverMatches)
{
    // The blank currency stands first in the list and has rate 2, so a match on its empty symbol
    // or code would show as 20 instead of 10.
    const QBCurrency blank(QString(), QString(), 2, D("2"));
    QBCurrencyFormatter formatter;
    formatter.setCurrency(&euro);
    formatter.setCurrencies({&blank, &euro});
    EXPECT_EQ(parse(formatter, QStringLiteral("10")), D("10"));
    EXPECT_EQ(parse(formatter, QStringLiteral("-10")), D("-10"));
    EXPECT_EQ(parse(formatter, QStringLiteral("€3")), D("3"));
}

TEST_F(QBCurrencyFormatterTest, DeeplyNestedSymbolsAreRefusedNotOverflowed)
{
    QBCurrencyFormatter formatter;
    formatter.setCurrency(&euro);
    formatter.setCurrencies({&euro});
    // The text is 20000 euro signs and a 5. Parsing has to give up with no value, since one nested
    // call for each sign could exhaust the stack.
    EXPECT_EQ(parse(formatter, QString(20000, QChar(0x20AC)) + u'5'), std::nullopt);
}

TEST_F(QBCurrencyFormatterTest, AutomaticDecimalSeparator)
{
    QBCurrencyFormatter formatter;
    formatter.setCurrency(&euro);
    formatter.setCurrencies({&euro});
    {
        // With the setting on, a number typed without a separator has its last two digits taken as
        // decimals: 1250 reads as 12.5. This holds for each number in a sum, so "2 * 1250" is 0.02
        // * 12.5 = 0.25. A typed point or comma switches it off for that number.
        AutomaticDecimalSeparator on(true);
        EXPECT_EQ(parse(formatter, QStringLiteral("1250")), D("12.5"));
        EXPECT_EQ(parse(formatter, QStringLiteral("1250.0")), D("1250"));
        EXPECT_EQ(parse(formatter, QStringLiteral("2 * 1250")), D("0.25"));
        EXPECT_EQ(parse(formatter, QStringLiteral("12,5")), D("12.5"));
        // The formatter's own switch overrules the user setting, which is still on here.
        formatter.setCanInsertDecimalSeparatorAutomatically(false);
        EXPECT_EQ(parse(formatter, QStringLiteral("1250")), D("1250"));
    }
    // The guard is gone and its key removed, so permission from the formatter alone inserts
    // nothing. Both have to agree.
    formatter.setCanInsertDecimalSeparatorAutomatically(true);
    EXPECT_EQ(parse(formatter, QStringLiteral("1250")), D("1250"));
}

TEST_F(QBCurrencyFormatterTest, FormatsInTheCurrency)
{
    // The yen has no fraction digits and shows that halves go to the even neighbour: 12.5 gives 12
    // and 13.5 gives 14. Without a currency up to six decimals are kept and no zeros are added.
    const QBCurrency yen(QStringLiteral("JPY"), QStringLiteral("¥"), 0, D("0.006"));
    const struct {
        const char* locale;
        const QBCurrencyProtocol* currency;
        const char* value;
        const char* text;
    } cases[] = {
        {"en_US", &dollar, "1234.5", "$1,234.50"},
        {"en_US", &dollar, "-5", "-$5.00"},
        {"en_US", &yen, "12.5", "¥12"},
        {"en_US", &yen, "13.5", "¥14"},
        {"en_US", nullptr, "1.1234567", "1.123457"},
        {"en_US", nullptr, "-2", "-2"},
        {"fr_FR", &euro, "-1234.5", "-1\u202f234,50\u00a0€"},
        {"de_CH", &euro, "1234.5", "1\u2019234.50\u00a0€"},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(QBCurrencyFormatter::formatValue(D(c.value), c.currency), QString::fromUtf8(c.text)) << c.locale << ' ' << c.value;
    }
}

TEST_F(QBCurrencyFormatterTest, FormattedAmountsReadBack)
{
    for (const char* name : {"en_US", "fr_FR", "de_CH", "de_DE"}) {
        ScopedLocale locale(QString::fromLatin1(name));
        QBCurrencyFormatter formatter;
        formatter.setCurrency(&euro);
        QBCurrencyFormatter unlisted; // its own currency only
        unlisted.setCurrency(&euro);
        formatter.setCurrencies({&euro, &dollar});
        for (const char* amount : {"-1234.5", "1234567.89", "0.05", "-0.99"}) {
            const QString text = formatter.stringFromNumber(D(amount));
            // Grouping characters, the decimal sign, the minus and the place of the symbol differ
            // by locale, and parsing must accept what formatting wrote. The amounts have at most
            // two decimals, so rounding loses nothing.
            EXPECT_EQ(parse(formatter, text), D(amount)) << name << ' ' << text.toStdString();
            EXPECT_EQ(parse(unlisted, text), D(amount)) << name << ' ' << text.toStdString();
        }
    }
}

TEST(QBPercentageFormatter, ReadsPercentTexts)
{
    // The percent sign is optional, and the division by 100 applies to the whole result: "10 + 5%"
    // is 15 / 100 = 0.15, not 10.05.
    const struct {
        const char* text;
        const char* value;
    } cases[] = {{"5", "0.05"}, {"5%", "0.05"}, {"5 %", "0.05"}, {"10 + 5%", "0.15"}, {"12,5%", "0.125"}, {"-3%", "-0.03"}};
    for (const auto& c : cases)
        EXPECT_EQ(QBPercentageFormatter::parseString(QString::fromLatin1(c.text)), D(c.value)) << c.text;
    EXPECT_EQ(QBPercentageFormatter::parseString(QStringLiteral("%")), std::nullopt);
    EXPECT_EQ(QBPercentageFormatter::parseString(QString()), std::nullopt);
    EXPECT_EQ(QBPercentageFormatter::formatValue(D("0.05"), 2), QStringLiteral("5%"));
    // 12.345 lies halfway between two results and goes to the even digit, 12.34. The digit count
    // is a maximum, which is why 0.05 above is "5%" without zeros.
    EXPECT_EQ(QBPercentageFormatter::formatValue(D("0.12345"), 2), QStringLiteral("12.34%"));
    EXPECT_EQ(QBPercentageFormatter::formatValue(D("-0.5"), 0), QStringLiteral("-50%"));
}

TEST(QBColorFormatter, WebColors)
{
    QBColorFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(QColor(Qt::red)), QStringLiteral("#FF0000"));
    EXPECT_EQ(formatter.stringForObjectValue(QColor::fromRgbF(0.5, 0.25, 1.0)), QStringLiteral("#8040FF"));
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("red")), QString());
    const struct {
        const char* text;
        // Digits are read in pairs from the left, and a lone last digit counts by itself: "#12345"
        // gives 0x12, 0x34 and 5. Missing parts are 0, a fourth pair is ignored, and text without
        // hex digits gives black instead of a refusal.
        QColor color;
    } cases[] = {{"00ff00", QColor(0, 255, 0)}, {"#0000FF", QColor(0, 0, 255)}, {"xyz", QColor(0, 0, 0)},
                 {"#1", QColor(1, 0, 0)},       {"#12345", QColor(0x12, 0x34, 5)}, {"#AbCdEf99", QColor(0xab, 0xcd, 0xef)}};
    for (const auto& c : cases) {
        QVariant value;
        EXPECT_TRUE(formatter.getObjectValue(&value, QString::fromLatin1(c.text)));
        EXPECT_EQ(value.value<QColor>().rgba(), c.color.rgba()) << c.text;
    }
    // The variant starts out as red to show that empty text succeeds and clears the old value.
    QVariant none = QColor(Qt::red);
    EXPECT_TRUE(formatter.getObjectValue(&none, QString()));
    EXPECT_FALSE(none.isValid());
}

} // namespace
