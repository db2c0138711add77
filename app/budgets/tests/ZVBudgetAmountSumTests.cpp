#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "budgets/ZVBudgetAmountSum.h"
#include "foundation/QBCurrency.h"
#include "transactions/ZVAmountArithmetic.h"

namespace {

// Terms a sum meets: whole cents, zero, missing, more digits than the
// currency keeps (rounded), and counts near the ends of 64 bits.
QBDecimal randomTerm(std::mt19937_64& random)
{
    switch (random() % 10) {
    case 0:
        return QBDecimal::notANumber();
    case 1:
        return QBDecimal::zero();
    case 2: // beyond the currency's digits
        return QBDecimal::fromParts(random() % 100000000, -int(random() % 6) - 2, random() % 2 == 0);
    case 3: // near the 64-bit limits, in cents
        return QBDecimal::fromParts(std::numeric_limits<std::int64_t>::max() - random() % 1000, -2, random() % 2 == 0);
    case 4: // more than 64 bits of cents
        return QBDecimal::fromParts(QBDecimal::Mantissa(random()) << 10, -2, random() % 2 == 0);
    case 5: // whole tens and hundreds
        return QBDecimal::fromParts(random() % 1000, int(random() % 4), random() % 2 == 0);
    default:
        return QBDecimal::fromParts(random() % 10000000, -int(random() % 3), random() % 2 == 0);
    }
}

// A sum kept in units equals adding its terms one by one, whatever they are.
TEST(ZVBudgetAmountSum, EqualsAddingTermByTerm)
{
    std::mt19937_64 random(54);
    const QBCurrency cents(QStringLiteral("EUR"), QStringLiteral("€"), 2, QBDecimal(1));
    const QBCurrency whole(QStringLiteral("JPY"), QStringLiteral("¥"), 0, QBDecimal(1));
    const QBCurrency fine(QStringLiteral("XFN"), QStringLiteral("F"), 18, QBDecimal(1));
    const QBCurrency beyond(QStringLiteral("XBY"), QStringLiteral("B"), 19, QBDecimal(1));
    for (const QBCurrencyProtocol* currency : std::vector<const QBCurrencyProtocol*>{&cents, &whole, &fine, &beyond, nullptr}) {
        const ZVBudgetAmountSum::Unit unit(currency);
        for (int run = 0; run < 300; ++run) {
            ZVBudgetAmountSum sum;
            ZVBudgetAmountSum other;
            QBDecimal expected = QBDecimal::zero();
            QBDecimal expectedOther = QBDecimal::zero();
            const int terms = int(random() % 12);
            for (int t = 0; t < terms; ++t) {
                const QBDecimal term = randomTerm(random);
                switch (random() % 4) {
                case 0:
                    sum.subtract(term, unit);
                    expected = ZVAmountArithmetic::subtract(expected, term, currency);
                    break;
                case 1:
                    other.add(term, unit);
                    expectedOther = ZVAmountArithmetic::add(expectedOther, term, currency);
                    break;
                default:
                    sum.add(term, unit);
                    expected = ZVAmountArithmetic::add(expected, term, currency);
                    break;
                }
                ASSERT_EQ(sum.value(), expected) << run << " " << t << " " << term.toString().toStdString();
            }
            ZVBudgetAmountSum both = sum;
            both.add(other, unit);
            EXPECT_EQ(both.value(), ZVAmountArithmetic::add(expected, expectedOther, currency)) << run;
            both = sum;
            both.subtract(other, unit);
            EXPECT_EQ(both.value(), ZVAmountArithmetic::subtract(expected, expectedOther, currency)) << run;
            EXPECT_EQ(ZVBudgetAmountSum(expectedOther, unit).value(), expectedOther) << run;
        }
    }
}

// Counted in cents, then added in a currency of other digits: the count is
// read in its own unit, never in the new one.
TEST(ZVBudgetAmountSum, KeepsItsUnitWhenTheCurrencyChanges)
{
    QBCurrency currency(QStringLiteral("EUR"), QStringLiteral("€"), 2, QBDecimal(1));
    ZVBudgetAmountSum sum(QBDecimal::fromString(u"12.34"), ZVBudgetAmountSum::Unit(&currency));
    ZVBudgetAmountSum cents = sum;
    currency.setFractionDigits(3);
    const ZVBudgetAmountSum::Unit thousandths(&currency);
    sum.add(QBDecimal::fromString(u"0.001"), thousandths);
    EXPECT_EQ(sum.value(), QBDecimal::fromString(u"12.341"));
    ZVBudgetAmountSum other(QBDecimal::fromString(u"0.002"), thousandths);
    other.add(cents, thousandths);
    EXPECT_EQ(other.value(), QBDecimal::fromString(u"12.342"));
}

} // namespace
