/*
 * Checks decimal arithmetic that rounds to a currency's fraction digits, and the currency type
 * that supplies them. Passing a currency to an operation rounds its result, while a null currency
 * leaves it unrounded. The remaining tests cover the rounding behaviour, the archive round trip
 * and the choice of a default currency from the current locale.
 */
#include "foundation/QBCurrency.h"

#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

QBDecimal D(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

QBCurrency currencyWithDigits(std::int16_t digits)
{
    return QBCurrency(QStringLiteral("EUR"), QStringLiteral("€"), digits, QBDecimal(1));
}

TEST(QBCurrencyArithmetic, RoundsToTheCurrencyFractionDigits)
{
    const QBCurrency two = currencyWithDigits(2), none = currencyWithDigits(0);
    // Halves are rounded away from zero: -10.005 gives -10.01 and 5 / 2 gives 3 without fraction
    // digits. Rounding is applied to the result: 10.004 - 0.001 = 10.003 becomes 10. A missing
    // operand counts as zero, so adding it still rounds and multiplying by it gives 0.
    const struct {
        const char* a;
        char op;
        const char* b; // nullptr: a missing operand
        const QBCurrency* currency;
        const char* result;
    } cases[] = {
        {"10.005", '+', nullptr, &two, "10.01"},
        {"-10.005", '+', "0", &two, "-10.01"},
        {"1", '/', "3", &two, "0.33"},
        {"2", '/', "3", &two, "0.67"},
        {"5", '/', "2", &none, "3"},
        {"10.004", '-', "0.001", &two, "10"},
        {"1.25", '*', "1.1", &two, "1.38"},
        {"3", '*', nullptr, &two, "0"},
        {"1", '/', "3", nullptr, "0.33333333333333333333333333333333333333"},
        {"10.005", '+', nullptr, nullptr, "10.005"},
    };
    for (const auto& c : cases) {
        const std::optional<QBDecimal> b = c.b ? std::optional<QBDecimal>(D(c.b)) : std::nullopt;
        const QBDecimal a = D(c.a);
        QBDecimal r;
        switch (c.op) {
        case '+': r = a.decimalNumberByAdding(b, c.currency); break;
        case '-': r = a.decimalNumberBySubtracting(b, c.currency); break;
        case '*': r = a.decimalNumberByMultiplyingBy(b, c.currency); break;
        default: r = a.decimalNumberByDividingBy(b, c.currency); break;
        }
        // The texts are compared, so a result must also come without padding zeros: "10", not
        // "10.00".
        EXPECT_EQ(r.toString(), QString::fromLatin1(c.result)) << c.a << ' ' << c.op << ' ' << (c.b ? c.b : "none");
    }
}

TEST(QBCurrencyArithmetic, DivisionByZeroGivesNotANumberInAnyCurrency)
{
    const QBCurrency two = currencyWithDigits(2);
    EXPECT_TRUE(D("100").decimalNumberByDividingBy(D("0"), &two).isNaN());
    // A missing divisor counts as zero too. Rounding to the currency must let the not-a-number
    // result through unchanged.
    EXPECT_TRUE(D("100").decimalNumberByDividingBy(std::nullopt, &two).isNaN());
    EXPECT_TRUE(D("100").decimalNumberByDividingBy(D("0"), nullptr).isNaN());
}

TEST(QBCurrency, BehaviorFollowsFractionDigits)
{
    QBCurrency currency = currencyWithDigits(2);
    EXPECT_EQ(currency.behavior(), QBDecimalBehavior::plain(2));
    // The behaviour must follow the new digit count even though it was already read once with the
    // old one.
    currency.setFractionDigits(3);
    EXPECT_EQ(currency.behavior(), QBDecimalBehavior::plain(3));
}

TEST(QBCurrency, ArchiveKeepsEveryField)
{
    const QBCurrency original(QStringLiteral("CHF"), QStringLiteral("Fr."), 2, D("0.9312"));
    QVariantMap archive;
    original.encodeWithCoder(archive);
    // The digits go into the currency as a 16-bit value but are archived as a 64-bit one. The
    // stored type is checked because it belongs to the archive's format.
    EXPECT_EQ(archive.value(QStringLiteral("fractionDigits")).metaType(), QMetaType::fromType<qint64>());
    const QBCurrency copy = QBCurrency::initWithCoder(archive);
    EXPECT_EQ(copy.code(), QStringLiteral("CHF"));
    EXPECT_EQ(copy.symbol(), QStringLiteral("Fr."));
    EXPECT_EQ(copy.fractionDigits(), 2);
    EXPECT_EQ(copy.changeRate(), D("0.9312"));

    // Missing keys give empty or zero fields and no failure. The rate becomes 0, not 1, so a
    // caller can't take it for a usable rate.
    const QBCurrency empty = QBCurrency::initWithCoder({});
    EXPECT_TRUE(empty.code().isEmpty());
    EXPECT_EQ(empty.fractionDigits(), 0);
    EXPECT_TRUE(empty.changeRate().isZero());
}

TEST(QBCurrency, DefaultCurrencyFollowsTheLocale)
{
    const struct {
        const char* locale;
        const char* code;
    } cases[] = {{"en_US", "USD"}, {"fr_FR", "EUR"}, {"de_CH", "CHF"}};
    for (const auto& c : cases) {
        // The locale has to be in place before the default currency is asked for. That currency
        // starts with rate 1 in each locale.
        ZVTestEnvironment::ScopedLocale locale(QString::fromLatin1(c.locale));
        const QBCurrency currency = QBCurrency::defaultCurrency();
        EXPECT_EQ(currency.code(), QString::fromLatin1(c.code));
        EXPECT_FALSE(currency.symbol().isEmpty());
        EXPECT_EQ(currency.fractionDigits(), 2);
        EXPECT_EQ(currency.changeRate(), QBDecimal(1));
    }
}

} // namespace
