#include "foundation/QBCSVWriter.h"
#include "platform/QBDecimal.h"
#include "platform/QBVariantNumber.h"

#include <gtest/gtest.h>

namespace {

// Every number type, as each reader of numbers sees it: they share one classification.
TEST(QBVariantNumber, EveryNumberTypeReadsAlikeEverywhere)
{
    const struct {
        QVariant value;
        QBVariantNumber::Kind kind;
        const char* text;
    } cases[] = {
        {QVariant::fromValue(char(65)), QBVariantNumber::Signed, "65"},
        {QVariant::fromValue(static_cast<signed char>(-5)), QBVariantNumber::Signed, "-5"},
        {QVariant::fromValue(static_cast<unsigned char>(200)), QBVariantNumber::Unsigned, "200"},
        {QVariant::fromValue(short(-300)), QBVariantNumber::Signed, "-300"},
        {QVariant::fromValue(static_cast<unsigned short>(60000)), QBVariantNumber::Unsigned, "60000"},
        {QVariant(-7), QBVariantNumber::Signed, "-7"},
        {QVariant(7u), QBVariantNumber::Unsigned, "7"},
        {QVariant::fromValue(-8L), QBVariantNumber::Signed, "-8"},
        {QVariant::fromValue(8UL), QBVariantNumber::Unsigned, "8"},
        {QVariant(qlonglong(-9)), QBVariantNumber::Signed, "-9"},
        {QVariant(qulonglong(9)), QBVariantNumber::Unsigned, "9"},
        {QVariant(2.5f), QBVariantNumber::Floating, "2.5"},
        {QVariant(0.25), QBVariantNumber::Floating, "0.25"},
        {QVariant(true), QBVariantNumber::Boolean, "1"},
        {QVariant(QStringLiteral("12")), QBVariantNumber::NotANumber, "12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QBVariantNumber::kind(c.value), c.kind) << c.value.metaType().name();
        EXPECT_EQ(QB::CSVLineWithSeparator({c.value}, QStringLiteral(",")).trimmed(), QString::fromLatin1(c.text))
            << c.value.metaType().name();
        const QBDecimal decimal = QBDecimal::decimalNumber(c.value);
        if (c.kind == QBVariantNumber::NotANumber)
            EXPECT_TRUE(decimal.isNaN()) << c.value.metaType().name();
        else
            EXPECT_EQ(decimal, QBDecimal::fromString(QString::fromLatin1(c.text))) << c.value.metaType().name();
    }
}

} // namespace
