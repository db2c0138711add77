/*
 * Checks the currency arithmetic and the rate quotient through tables of operands written as text,
 * with results compared as text too. operand() turns a null pointer into a missing decimal and
 * text() turns a missing result into "missing", so the tables can state both without building
 * decimals by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/QBCurrency.h"
#include "transactions/ZVAmountArithmetic.h"

namespace {

using A = ZVAmountArithmetic;

std::string text(const QBDecimal& value)
{
    return value.isNaN() ? "missing" : value.toString().toStdString();
}

QBDecimal operand(const char* text)
{
    return text ? QBDecimal::fromString(QString::fromLatin1(text)) : QBDecimal::notANumber();
}

} // namespace

// The shared currency arithmetic: a missing operand counts as zero, a missing
// receiver gives a missing result, division by zero gives a missing result.
TEST(ZVAmountArithmetic, AMissingReceiverGivesAMissingResultAndAMissingOperandCountsAsZero)
{
    // Two decimal places, so results computed with this currency are rounded to cents.
    const QBCurrency euro(QStringLiteral("EUR"), QStringLiteral("€"), 2, QBDecimal::one());
    using Operation = std::function<QBDecimal(const QBDecimal&, const QBDecimal&)>;
    // The last column follows from putting 0 in place of the missing operand: 10 + 0 = 10, 10 - 0
    // = 10, 10 * 0 = 0, and 10 / 0 has no result.
    const struct {
        const char* name;
        Operation apply;
        const char* bothPresent;   // 10 and 4
        const char* operandMissing; // 10 and none
    } operations[]{
        {"add", [&](auto& a, auto& b) { return A::add(a, b, &euro); }, "14", "10"},
        {"subtract", [&](auto& a, auto& b) { return A::subtract(a, b, &euro); }, "6", "10"},
        {"multiply", [&](auto& a, auto& b) { return A::multiply(a, b, &euro); }, "40", "0"},
        {"divide", [&](auto& a, auto& b) { return A::divide(a, b, &euro); }, "2.5", "missing"},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(text(operation.apply(operand("10"), operand("4"))), operation.bothPresent);
        EXPECT_EQ(text(operation.apply(operand("10"), operand(nullptr))), operation.operandMissing);
        EXPECT_EQ(text(operation.apply(operand(nullptr), operand("4"))), "missing");
        EXPECT_EQ(text(operation.apply(operand(nullptr), operand(nullptr))), "missing");
    }
    // Without a currency: unrounded, and still missing for a missing receiver.
    EXPECT_EQ(text(A::add(operand(nullptr), operand("0.125"), nullptr)), "missing");
    EXPECT_EQ(text(A::divide(operand("10"), operand("0"), &euro)), "missing");
    // The half cent goes up: 0.125 becomes 0.13 at two places, where rounding half to even would
    // give 0.12.
    EXPECT_EQ(text(A::add(operand("0.125"), operand("0"), &euro)), "0.13");
}

// A zero or missing rate on either side leaves no quotient. That includes 0 / 4, which plain
// division would answer with 0.
TEST(ZVAmountArithmetic, ARateQuotientNeedsTwoNonZeroRates)
{
    const struct {
        const char* from;
        const char* to;
        const char* quotient;
    } cases[]{{"2", "4", "0.5"}, {"0", "4", "missing"}, {"2", "0", "missing"},
              {nullptr, "4", "missing"}, {"2", nullptr, "missing"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.from ? row.from : "none") + " / " + (row.to ? row.to : "none"));
        EXPECT_EQ(text(A::rateQuotient(operand(row.from), operand(row.to))), row.quotient);
    }
}
