/*
 * Checks ZVImportedValues, a record of text fields that keeps insertion order, holds each key once
 * and tells a null value from an empty one. The first tests edit small records by hand and compare
 * the different ways of adding a field. The later ones apply long runs of random edits to a record
 * and to a QMap side by side, and compare the two after each step. The last test also fills a
 * record to MaximumFields to see which inserts are still accepted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QMap>
#include <QRandomGenerator>

#include "import/session/ZVImportedValues.h"

namespace {

TEST(ZVImportedValuesTest, KeysAreUniqueLaterValuesReplaceAndEqualityIgnoresOrder)
{
    ZVImportedValues values;
    values.insert(QStringLiteral("NAME"), QStringLiteral("Bakery"));
    values.insert(QStringLiteral("MEMO"), QString());
    // Replacing a value keeps the key's place, so NAME still comes before MEMO in keys() and the
    // size stays at 2.
    values.insert(QStringLiteral("NAME"), QStringLiteral("Shop"));
    EXPECT_EQ(values.size(), 2);
    EXPECT_EQ(values.value(QStringLiteral("NAME")), QStringLiteral("Shop"));
    EXPECT_TRUE(values.contains(QStringLiteral("MEMO")));
    // An absent field reads as null, just like MEMO, which is present with a null value. Only
    // contains() tells the two apart.
    EXPECT_TRUE(values.value(QStringLiteral("FITID")).isNull());
    EXPECT_EQ(values.keys(), (QStringList{QStringLiteral("NAME"), QStringLiteral("MEMO")}));
    const ZVImportedValues reordered{{QStringLiteral("MEMO"), QString()}, {QStringLiteral("NAME"), QStringLiteral("Shop")}};
    EXPECT_TRUE(values == reordered);
    const ZVImportedValues shorter{{QStringLiteral("NAME"), QStringLiteral("Shop")}};
    EXPECT_TRUE(values != shorter);
    EXPECT_TRUE(values.remove(QStringLiteral("MEMO")));
    // The result says whether the key was there, so a repeated remove returns false.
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
    // The first field grows from 2 to 24 units and the last shrinks from 6 to 1, then one between
    // them goes away. Each edit could disturb the text of the other fields, so all the survivors
    // are read back after squeeze.
    values.insert(QStringLiteral("FITID"), QStringLiteral("a much longer identifier"));
    values.insert(QStringLiteral("TRNAMT"), QStringLiteral("7"));
    EXPECT_TRUE(values.remove(QStringLiteral("NAME")));
    values.squeeze();
    EXPECT_EQ(values.keys(), (QStringList{QStringLiteral("FITID"), QStringLiteral("MEMO"), QStringLiteral("TRNAMT")}));
    EXPECT_EQ(values.value(QStringLiteral("FITID")), QStringLiteral("a much longer identifier"));
    EXPECT_EQ(values.value(QStringLiteral("TRNAMT")), QStringLiteral("7"));
    // QString treats null and empty as equal in comparisons, so the difference has to be checked
    // with isNull.
    EXPECT_FALSE(values.value(QStringLiteral("MEMO")).isNull());
    EXPECT_TRUE(values.value(QStringLiteral("MEMO")).isEmpty());
    // Storing null over an existing value is not a removal: the key stays and still counts towards
    // the size of 3.
    values.insert(QStringLiteral("MEMO"), QString());
    EXPECT_TRUE(values.value(QStringLiteral("MEMO")).isNull());
    EXPECT_TRUE(values.contains(QStringLiteral("MEMO")));
    // A prefix of the stored key FITID must not match it.
    EXPECT_FALSE(values.contains(QStringLiteral("FIT")));
    EXPECT_EQ(values.size(), 3);
}

// A reader adds a record's distinct keys without a search: as texts of their own
// (insertNew) or written in place (insertNewWritten). Either record reads, compares,
// grows and replaces as one made by insert.
TEST(ZVImportedValuesTest, FieldsAddedNewOrWrittenInPlaceMatchInsertedOnes)
{
    // The keys are distinct, as insertNew needs, and the values cover null, empty, one unit and
    // longer texts.
    const QList<std::pair<QString, QString>> fields{{QStringLiteral("TRNTYPE"), QStringLiteral("DEBIT")},
                                                    {QStringLiteral("MEMO"), QString()},
                                                    {QStringLiteral("NAME"), QStringLiteral("")},
                                                    {QStringLiteral("FITID"), QStringLiteral("F")},
                                                    {QStringLiteral("TRNAMT"), QStringLiteral("-12.50")}};
    ZVImportedValues inserted;
    ZVImportedValues added;
    ZVImportedValues written;
    // Only this record reserves ahead. The comparisons below therefore also show that reserving
    // does not change what a record contains.
    written.reserve(2, 20);
    for (const auto& [key, value] : fields) {
        inserted.insert(key, value);
        added.insertNew(key, value);
        // Only a text of one unit or more is written in place.
        if (value.isEmpty())
            written.insertNew(key, value);
        else
            written.insertNewWritten(key, value.size(), [&value](QChar* out) { std::copy(value.cbegin(), value.cend(), out); });
    }
    // Equality ignores order and QString equality ignores null, so keys() and isNull are compared
    // separately.
    for (const ZVImportedValues* record : {&added, &written}) {
        EXPECT_TRUE(*record == inserted);
        EXPECT_EQ(record->keys(), inserted.keys());
        for (const auto& [key, value] : fields) {
            EXPECT_EQ(record->value(key), value) << key.toStdString();
            EXPECT_EQ(record->value(key).isNull(), value.isNull()) << key.toStdString();
            EXPECT_EQ(record->view(key), QStringView(value)) << key.toStdString();
        }
    }
    // FITID has TRNAMT stored after it, so giving it a longer value tests that the following field
    // survives. CHECKNUM is a new key and brings the size from 5 to 6.
    written.insert(QStringLiteral("FITID"), QStringLiteral("a longer identifier"));
    written.insert(QStringLiteral("CHECKNUM"), QStringLiteral("7"));
    EXPECT_EQ(written.value(QStringLiteral("FITID")), QStringLiteral("a longer identifier"));
    EXPECT_EQ(written.value(QStringLiteral("TRNAMT")), QStringLiteral("-12.50"));
    EXPECT_EQ(written.value(QStringLiteral("CHECKNUM")), QStringLiteral("7"));
    EXPECT_EQ(written.size(), 6);
}


// Random inserts and removes over keys that share prefixes and lengths, with
// null, empty and long values, against a plain map.
TEST(ZVImportedValuesTest, LookupsAgreeWithAMapOverRandomEdits)
{
    // "NOTE" shares its length and first unit with "NAME".
    const QStringList keys{QStringLiteral("FIT"), QStringLiteral("FITID"),  QStringLiteral("NAME"), QStringLiteral("MEMO"),
                           QStringLiteral("N"),   QStringLiteral("TRNAMT"), QStringLiteral(""),     QStringLiteral("NOTE")};
    // A fixed seed repeats the same edits on every run, so the step printed by a failure can be
    // reached again.
    QRandomGenerator generator(53);
    ZVImportedValues values;
    QMap<QString, QString> model;
    for (int step = 0; step < 2000; ++step) {
        const QString key = keys[int(generator.bounded(keys.size()))];
        // Of the five choices, 0 removes, 1 stores null, 2 stores an empty text, and 3 and 4 store
        // one letter repeated 0 to 39 times.
        const quint32 choice = generator.bounded(5);
        if (choice == 0) {
            // QMap::remove returns how many entries went away, which is 0 or 1 here and matches
            // the record's true or false.
            EXPECT_EQ(values.remove(key), model.remove(key) > 0);
        } else {
            const QString value = choice == 1   ? QString()
                                  : choice == 2 ? QStringLiteral("")
                                                : QString(int(generator.bounded(40)), QChar(u'a' + int(generator.bounded(26))));
            values.insert(key, value);
            model.insert(key, value);
        }
        // Probes all the keys, not just the edited one, so an edit that damages another field is
        // noticed at the step that did it.
        for (const QString& probe : keys) {
            ASSERT_EQ(values.contains(probe), model.contains(probe)) << step;
            const QString found = values.value(probe);
            ASSERT_EQ(found, model.value(probe)) << step;
            // Null is expected in two cases: the key is absent, or it is present with a null
            // value.
            ASSERT_EQ(found.isNull(), !model.contains(probe) || model.value(probe).isNull()) << step;
            ASSERT_EQ(values.view(probe), model.value(probe)) << step;
        }
        // All keys in one pass, one of them asked twice and one never there.
        std::vector<QStringView> asked(keys.cbegin(), keys.cend());
        asked.push_back(keys[1]);
        asked.push_back(u"ABSENT");
        std::vector<QStringView> found;
        // The answers come back in the order asked, one for each key including the repeated one,
        // so 8 + 2 = 10 entries. The views own no text, so they are read before the next step
        // edits the record.
        values.views(asked, found);
        ASSERT_EQ(found.size(), asked.size());
        for (size_t i = 0; i < asked.size(); ++i)
            ASSERT_EQ(found[i], model.value(asked[i].toString())) << step << " " << asked[i].toString().toStdString();
        ASSERT_EQ(values.size(), model.size());
    }
}

} // namespace

namespace {

// A record past the indexed size: random inserts of values of changing
// lengths (which move fields), removes and copies, against a plain map; then
// the bound, which drops new keys only.
TEST(ZVImportedValuesTest, AWideRecordAgreesWithAMapAndStopsTakingNewKeysAtTheBound)
{
    QStringList keys;
    // Gives 300 distinct keys of very different lengths. Where i is a multiple of 7 the key is "K"
    // followed by i / 7 letters "x", so 0 gives "K" and 294 gives "K" with 42 of them; the others
    // are like "K1" or "K299".
    for (int i = 0; i < 300; ++i)
        keys.append(QStringLiteral("K%1").arg(i % 7 ? QString::number(i) : QString(i / 7, u'x')));
    QRandomGenerator generator(61);
    ZVImportedValues values;
    QMap<QString, QString> model;
    for (int step = 0; step < 20000; ++step) {
        const QString& key = keys[int(generator.bounded(keys.size()))];
        const quint32 choice = generator.bounded(8);
        if (choice == 0) {
            ASSERT_EQ(values.remove(key), model.remove(key) > 0) << step;
        } else {
            const QString value = choice == 1 ? QString() : QString(int(generator.bounded(6)), QChar(u'a' + int(step % 26)));
            // At most 300 keys are ever present, so the test expects the bound never to refuse an
            // insert in this loop.
            EXPECT_TRUE(values.insert(key, value));
            model.insert(key, value);
        }
        // Runs at step 0 and then every 997 steps. The record is assigned from its own copy and
        // squeezed, and later edits continue on the result, so a fault in copying would also show
        // up in the steps that follow.
        if (step % 997 == 0) {
            const ZVImportedValues copy = values;
            values = copy;
            values.squeeze();
            ASSERT_TRUE(values == copy);
        }
        const QString& probe = keys[int(generator.bounded(keys.size()))];
        ASSERT_EQ(values.value(probe), model.value(probe)) << step;
        ASSERT_EQ(values.value(probe).isNull(), !model.contains(probe) || model.value(probe).isNull()) << step;
        ASSERT_EQ(values.view(probe), model.value(probe)) << step;
        // 7 and 300 have no common factor, so this index visits each key once in every 300 steps,
        // whatever the generator picks.
        const QString& other = keys[(step * 7) % keys.size()];
        std::vector<QStringView> found;
        values.views({probe, other, u"ABSENT"}, found);
        ASSERT_EQ(found[0], model.value(probe)) << step;
        ASSERT_EQ(found[1], model.value(other)) << step;
        ASSERT_TRUE(found[2].isEmpty()) << step;
        ASSERT_EQ(values.size(), model.size()) << step;
    }
    // The record lists keys in insertion order and the map in sorted order, so both lists are
    // sorted before comparing.
    QStringList seen = values.keys();
    seen.sort();
    QStringList expected = model.keys();
    expected.sort();
    EXPECT_EQ(seen, expected);
    // Built in the map's order, which differs from the order of the edits, so equality has to hold
    // whatever the order and history of the fields.
    ZVImportedValues fromModel;
    for (auto it = model.cbegin(); it != model.cend(); ++it)
        fromModel.insert(it.key(), it.value());
    EXPECT_TRUE(values == fromModel);

    const qsizetype bound = ZVImportedValues::MaximumFields;
    ZVImportedValues full;
    // Inserts two keys more than fit. Those numbered 0 to bound - 1 are accepted, while bound and
    // bound + 1 return false and are counted as dropped.
    for (qsizetype i = 0; i < bound + 2; ++i)
        EXPECT_EQ(full.insert(QString::number(i), QStringLiteral("v")), i < bound);
    EXPECT_EQ(full.size(), bound);
    EXPECT_EQ(full.droppedFields(), 2);
    // A full record still accepts a new value for a key it already has.
    EXPECT_TRUE(full.insert(QStringLiteral("0"), QStringLiteral("replaced")));
    EXPECT_EQ(full.value(QStringLiteral("0")), QStringLiteral("replaced"));
    EXPECT_TRUE(full.value(QString::number(bound)).isNull());
    // Removing one field frees one place, so the key bound + 1, refused earlier, is now accepted
    // and the size is back at the bound.
    EXPECT_TRUE(full.remove(QStringLiteral("1")));
    EXPECT_TRUE(full.insert(QString::number(bound + 1), QStringLiteral("room again")));
    EXPECT_EQ(full.size(), bound);
}

} // namespace
