#include <gtest/gtest.h>

#include "import/session/ZVImportedValues.h"

namespace {

TEST(ZVImportedValuesTest, KeysAreUniqueLaterValuesReplaceAndEqualityIgnoresOrder)
{
    ZVImportedValues values;
    values.insert(QStringLiteral("NAME"), QStringLiteral("Bakery"));
    values.insert(QStringLiteral("MEMO"), QString());
    values.insert(QStringLiteral("NAME"), QStringLiteral("Shop"));
    EXPECT_EQ(values.size(), 2);
    EXPECT_EQ(values.value(QStringLiteral("NAME")), QStringLiteral("Shop"));
    EXPECT_TRUE(values.contains(QStringLiteral("MEMO")));
    EXPECT_TRUE(values.value(QStringLiteral("FITID")).isNull());
    EXPECT_EQ(values.keys(), (QStringList{QStringLiteral("NAME"), QStringLiteral("MEMO")}));
    const ZVImportedValues reordered{{QStringLiteral("MEMO"), QString()}, {QStringLiteral("NAME"), QStringLiteral("Shop")}};
    EXPECT_TRUE(values == reordered);
    const ZVImportedValues shorter{{QStringLiteral("NAME"), QStringLiteral("Shop")}};
    EXPECT_TRUE(values != shorter);
    EXPECT_TRUE(values.remove(QStringLiteral("MEMO")));
    EXPECT_FALSE(values.remove(QStringLiteral("MEMO")));
    QStringList seen;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        seen.append(it.key() + u'=' + it.value());
    EXPECT_EQ(seen, QStringList{QStringLiteral("NAME=Shop")});
}

TEST(ZVImportedValuesTest, ReplacingOrRemovingAFieldKeepsItsNeighboursAndTellsEmptyFromNull)
{
    ZVImportedValues values{{QStringLiteral("FITID"), QStringLiteral("A1")},
                            {QStringLiteral("MEMO"), QStringLiteral("")},
                            {QStringLiteral("NAME"), QString()},
                            {QStringLiteral("TRNAMT"), QStringLiteral("-12.50")}};
    values.insert(QStringLiteral("FITID"), QStringLiteral("a much longer identifier"));
    values.insert(QStringLiteral("TRNAMT"), QStringLiteral("7"));
    EXPECT_TRUE(values.remove(QStringLiteral("NAME")));
    values.squeeze();
    EXPECT_EQ(values.keys(), (QStringList{QStringLiteral("FITID"), QStringLiteral("MEMO"), QStringLiteral("TRNAMT")}));
    EXPECT_EQ(values.value(QStringLiteral("FITID")), QStringLiteral("a much longer identifier"));
    EXPECT_EQ(values.value(QStringLiteral("TRNAMT")), QStringLiteral("7"));
    EXPECT_FALSE(values.value(QStringLiteral("MEMO")).isNull());
    EXPECT_TRUE(values.value(QStringLiteral("MEMO")).isEmpty());
    values.insert(QStringLiteral("MEMO"), QString());
    EXPECT_TRUE(values.value(QStringLiteral("MEMO")).isNull());
    EXPECT_TRUE(values.contains(QStringLiteral("MEMO")));
    EXPECT_FALSE(values.contains(QStringLiteral("FIT")));
    EXPECT_EQ(values.size(), 3);
}

} // namespace
