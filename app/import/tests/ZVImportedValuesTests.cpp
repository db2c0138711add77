#include <gtest/gtest.h>

#include <QMap>
#include <QRandomGenerator>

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


// Random inserts and removes over keys that share prefixes and lengths, with
// null, empty and long values, against a plain map.
TEST(ZVImportedValuesTest, LookupsAgreeWithAMapOverRandomEdits)
{
    const QStringList keys{QStringLiteral("FIT"), QStringLiteral("FITID"), QStringLiteral("NAME"), QStringLiteral("MEMO"),
                           QStringLiteral("N"),   QStringLiteral("TRNAMT"), QStringLiteral("")};
    QRandomGenerator generator(53);
    ZVImportedValues values;
    QMap<QString, QString> model;
    for (int step = 0; step < 2000; ++step) {
        const QString key = keys[int(generator.bounded(keys.size()))];
        const quint32 choice = generator.bounded(5);
        if (choice == 0) {
            EXPECT_EQ(values.remove(key), model.remove(key) > 0);
        } else {
            const QString value = choice == 1   ? QString()
                                  : choice == 2 ? QStringLiteral("")
                                                : QString(int(generator.bounded(40)), QChar(u'a' + int(generator.bounded(26))));
            values.insert(key, value);
            model.insert(key, value);
        }
        for (const QString& probe : keys) {
            ASSERT_EQ(values.contains(probe), model.contains(probe)) << step;
            const QString found = values.value(probe);
            ASSERT_EQ(found, model.value(probe)) << step;
            ASSERT_EQ(found.isNull(), !model.contains(probe) || model.value(probe).isNull()) << step;
        }
        ASSERT_EQ(values.size(), model.size());
    }
}

} // namespace
