/*
 * Pins down how JSON text and QVariant values convert into each other: which type each number
 * gets, which input is refused with which error, and the exact text written. Failures come back as
 * an empty optional plus an optional QBError, so the tests check both.
 */
#include "sync/http/QBJSONSerialization.h"

#include "platform/QBDecimal.h"

#include <gtest/gtest.h>

namespace {

// The number's size picks its type: qint64 where it fits, unsigned 64 bits up to
// 18446744073709551615, QBDecimal beyond that and for fractions or exponents. Decimals come back
// normalised, so 12.50 reads "12.5" and 1.5e3 reads "1500".
TEST(QBJSONSerializationTest, ReadsEveryKindOfValueWithoutLosingDigits)
{
    const std::optional<QVariant> value = QBJSONSerialization::JSONObjectFromString(
        QStringLiteral(R"({"list":[1,-2,true,null,"t\u00e9\n"],"big":9007199254740993,)"
                       R"("huge":123456789012345678901234567890,"max":18446744073709551615,)"
                       R"("price":12.50,"exp":1.5e3,"tiny":1e-400})"));
    ASSERT_TRUE(value.has_value());
    const QVariantMap map = value->toMap();
    const QVariantList list = map.value(QStringLiteral("list")).toList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(list[1].toLongLong(), -2);
    EXPECT_EQ(list[2].toBool(), true);
    EXPECT_TRUE(list[3].isNull());
    EXPECT_EQ(list[4].toString(), QStringLiteral("té\n"));
    // Past 2^53 a double would round to ...992.
    EXPECT_EQ(map.value(QStringLiteral("big")).toLongLong(), 9007199254740993LL);
    EXPECT_EQ(map.value(QStringLiteral("max")).toULongLong(), 18446744073709551615ULL);
    EXPECT_EQ(map.value(QStringLiteral("huge")).value<QBDecimal>().toString(),
              QStringLiteral("123456789012345678901234567890"));
    EXPECT_EQ(map.value(QStringLiteral("price")).value<QBDecimal>().toString(), QStringLiteral("12.5"));
    EXPECT_EQ(map.value(QStringLiteral("exp")).value<QBDecimal>().toString(), QStringLiteral("1500"));
    // 1e-400 is below the range of a double; it must not make the whole text fail.
    EXPECT_TRUE(map.contains(QStringLiteral("tiny")));
}

TEST(QBJSONSerializationTest, RefusesMalformedInput)
{
    // Besides broken syntax, these cover trailing text, a byte that is not UTF-8, a lone
    // surrogate, too deep nesting and an exponent out of range.
    const QList<QByteArray> cases{
        "", "   ", "{", R"({"a":1)", R"({"a":1}x)", "[1,]", R"({"a" 1})", "tru", "\"\xff\"", R"("\ud800")",
        QByteArray(600, '[') + QByteArray(600, ']'), "1e999999",
    };
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        QBError error;
        EXPECT_FALSE(QBJSONSerialization::JSONObjectWithData(text, &error).has_value());
        EXPECT_EQ(error.domain(), QBJSONSerialization::QBJSONErrorDomain);
    }
    QBError error;
    QBJSONSerialization::JSONObjectWithData(QByteArray(600, '[') + QByteArray(600, ']'), &error);
    EXPECT_EQ(error.code(), QBJSONSerialization::DepthError);
    // 500 levels pass and 600 fail, so the depth limit lies between them.
    EXPECT_TRUE(QBJSONSerialization::JSONObjectWithData(QByteArray(500, '[') + QByteArray(500, ']')).has_value());
}

TEST(QBJSONSerializationTest, WritesCompactlyAndReadsBackTheSameValues)
{
    const QVariantMap object{
        {QStringLiteral("name"), QStringLiteral("a \"quoted\"\\ line\n\x01 é")},
        {QStringLiteral("count"), 3},
        {QStringLiteral("amount"), QVariant::fromValue(QBDecimal::fromString(u"-12.34"))},
        {QStringLiteral("items"), QVariantList{true, QVariant(), 1.5}},
    };
    const std::optional<QString> text = QBJSONSerialization::JSONRepresentationFromObject(object);
    ASSERT_TRUE(text.has_value());
    // QVariantMap sorts its keys, hence "amount" first and "name" last. Control characters are
    // escaped, while é is written as it is.
    EXPECT_EQ(*text, QStringLiteral(R"({"amount":-12.34,"count":3,"items":[true,null,1.5],)"
                                    R"("name":"a \"quoted\"\\ line\n\u0001 é"})"));
    const std::optional<QVariant> back = QBJSONSerialization::JSONObjectFromString(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toMap().value(QStringLiteral("name")), object.value(QStringLiteral("name")));

    QBError error;
    // Raw bytes have no JSON form, so they are refused rather than converted silently.
    EXPECT_FALSE(QBJSONSerialization::dataWithJSONObject(QVariantList{QByteArray("raw")}, &error).has_value());
    EXPECT_EQ(error.code(), QBJSONSerialization::UnsupportedValueError);
    // JSON has no NaN either. The error argument may be left out.
    EXPECT_FALSE(QBJSONSerialization::dataWithJSONObject(qQNaN()).has_value());
}

} // namespace
