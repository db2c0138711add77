/*
 * Checks the builders that compare one value of two objects and return either null, when there is
 * nothing to decide, or a change that shows both sides and can apply either. The setter passed to
 * a builder is called later, by applyChoice(): keeping this side hands this side's value to the
 * other object, and keeping the other side hands the other value to the original of the local
 * object. The tests therefore look at which object was written as well as at what the change
 * displays.
 */
#include "LibraryTestSupport.h"

#include "platform/QBDecimal.h"
#include "store/QBSynchronizationChange.h"

#include <gtest/gtest.h>

namespace {

// Two copies of one document: "local" objects stand for the working copy, each with its
// original in the document; "other" objects come from the other copy.
class BuildersTest : public ::testing::Test {
protected:
    TestDocument document;
    TestDocument otherCopy;

    // A local object whose original (in the document) is a separate object with the same ID.
    std::pair<TestAccount*, TestAccount*> localAndOriginal(const QString& name)
    {
        // Both objects live in the same document and start with the same name, so a later
        // difference between them shows which one a change has written to.
        auto* original = document.create<TestAccount>();
        original->setName(name);
        auto* local = document.create<TestAccount>();
        local->setName(name);
        local->setOriginalObject(original);
        return {local, original};
    }

    // Writes to whichever object the change passes in, which lets a test see the target that was
    // chosen. The cast is unchecked, so it may be used only with changes between TestAccount
    // objects.
    static QBSynchronizationChange::ValueSetter nameSetter()
    {
        return [](QBDatabaseObject* target, const QVariant& value) {
            static_cast<TestAccount*>(target)->setName(value.toString());
        };
    }
};

TEST_F(BuildersTest, ValuesThatDoNotDifferGiveNoChange)
{
    auto [local, original] = localAndOriginal(QStringLiteral("A"));
    auto* other = otherCopy.create<TestAccount>();
    struct Case {
        QVariant a;
        QVariant b;
        bool change;
    };
    // Two absent values count as equal, but an absent value against a present one is a difference.
    const Case cases[] = {
        {QVariant(), QVariant(), false},
        {QStringLiteral("x"), QStringLiteral("x"), false},
        {QVariant(), QStringLiteral("x"), true},
        {QStringLiteral("x"), QStringLiteral("y"), true},
    };
    for (const Case& c : cases) {
        // The compared values are passed in separately from the objects. The accounts' own names
        // play no part in whether a change results.
        const auto change = QBSynchronizationChange::compareValue(c.a, local, c.b, other,
                                                                  QStringLiteral("LibraryObject.name"), nameSetter());
        EXPECT_EQ(change != nullptr, c.change) << c.a.toString().toStdString() << "/" << c.b.toString().toStdString();
    }
    // Without a difference test there is never a change.
    EXPECT_EQ(QBSynchronizationChange::compareValue(QStringLiteral("x"), local, QStringLiteral("y"), other,
                                                    QStringLiteral("k"), nameSetter(), {}, {}, {}),
              nullptr);
}

TEST_F(BuildersTest, ValueChangeShowsBothSidesAndAppliesEitherWay)
{
    auto [local, original] = localAndOriginal(QStringLiteral("Checking"));
    auto* other = otherCopy.create<TestAccount>();
    other->setName(QStringLiteral("Current account"));

    const auto change = QBSynchronizationChange::compareValue(QStringLiteral("Checking"), local,
                                                              QStringLiteral("Current account"), other,
                                                              QStringLiteral("LibraryObject.name"), nameSetter());
    ASSERT_NE(change, nullptr);
    // The title is looked up from the key "LibraryObject.name", not taken from the key itself.
    EXPECT_EQ(change->title(), QStringLiteral("Name")); // the framework's "Synchronization" table
    EXPECT_EQ(change->value(), QStringLiteral("Checking"));
    EXPECT_EQ(change->otherValue(), QStringLiteral("Current account"));
    EXPECT_TRUE(change->image().isNull());
    // A new change keeps this side until told otherwise, so the first applyChoice() below goes to
    // the other copy.
    EXPECT_FALSE(change->keepOther());

    // Keeping this side writes into the other copy only.
    change->applyChoice();
    EXPECT_EQ(other->name(), QStringLiteral("Checking"));
    EXPECT_EQ(original->name(), QStringLiteral("Checking"));

    // Keeping the other side writes into the document's own object, looked up when applied.
    other->setName(QStringLiteral("Current account"));
    auto* replacement = document.create<TestAccount>();
    // The original is swapped after the change was built. A change that had remembered the first
    // original would write to the wrong object, and the checks below would show it.
    local->setOriginalObject(replacement);
    change->setKeepOther(true);
    change->applyChoice();
    EXPECT_EQ(replacement->name(), QStringLiteral("Current account"));
    EXPECT_EQ(original->name(), QStringLiteral("Checking"));
    // The local working object is not written either: its name stays as it was although the other
    // side was kept.
    EXPECT_EQ(local->name(), QStringLiteral("Checking"));
}

TEST_F(BuildersTest, MissingTitleKeyShowsTheKey)
{
    auto [local, original] = localAndOriginal(QStringLiteral("A"));
    const auto change = QBSynchronizationChange::compareValue(QStringLiteral("a"), local, QStringLiteral("b"),
                                                              otherCopy.create<TestAccount>(),
                                                              QStringLiteral("Nowhere.at.all"), nameSetter());
    ASSERT_NE(change, nullptr);
    // A key with no entry in the table still gives a readable title instead of an empty one.
    EXPECT_EQ(change->title(), QStringLiteral("Nowhere.at.all"));
}

TEST_F(BuildersTest, BooleansShowIconsAndSetTheFlag)
{
    auto [local, original] = localAndOriginal(QStringLiteral("A"));
    auto* other = otherCopy.create<TestAccount>();
    auto setter = [](QBDatabaseObject* target, bool value) { static_cast<TestAccount*>(target)->setHidden(value); };
    EXPECT_EQ(QBSynchronizationChange::compareBool(false, local, false, other, QStringLiteral("k"), setter), nullptr);

    const auto change = QBSynchronizationChange::compareBool(true, local, false, other,
                                                             QStringLiteral("LibraryObject.hidden"), setter);
    ASSERT_NE(change, nullptr);
    // Flags are shown by picture alone, so both texts are null and the sides are told apart by
    // their icons.
    EXPECT_TRUE(change->value().isNull());
    EXPECT_TRUE(change->otherValue().isNull());
    EXPECT_EQ(change->image(), QBSynchronizationChange::boolIcon(true));
    EXPECT_EQ(change->otherImage(), QBSynchronizationChange::boolIcon(false));
    change->applyChoice();
    // This side's true was written into the other account.
    EXPECT_TRUE(other->isHidden());
    change->setKeepOther(true);
    // Set to true first, so that the false expected below can only come from the setter having run
    // on the original.
    original->setHidden(true);
    change->applyChoice();
    EXPECT_FALSE(original->isHidden());
}

TEST_F(BuildersTest, NumbersDatesAndColoursShowTheirForms)
{
    auto [local, original] = localAndOriginal(QStringLiteral("A"));
    auto* other = otherCopy.create<TestAccount>();

    // Receives the value given to the setter. With the other side kept, that is 12 and not 3.
    qint32 written = 0;
    const auto integers = QBSynchronizationChange::compareInt(
        3, local, 12, other, QStringLiteral("k"), [&](QBDatabaseObject*, qint32 value) { written = value; });
    ASSERT_NE(integers, nullptr);
    EXPECT_EQ(integers->value(), QStringLiteral("3"));
    EXPECT_EQ(integers->otherValue(), QStringLiteral("12"));
    integers->setKeepOther(true);
    integers->applyChoice();
    EXPECT_EQ(written, 12);
    // An empty setter is enough here and in the checks below, as these changes are inspected but
    // never applied.
    EXPECT_EQ(QBSynchronizationChange::compareInt64(7, local, 7, other, QStringLiteral("k"), {}), nullptr);
    EXPECT_EQ(QBSynchronizationChange::compareDouble(0.5, local, 0.25, other, QStringLiteral("k"), {})->value(),
              QStringLiteral("0.5"));

    // Late evening on purpose: in a zone two hours ahead of UTC, 22:30 is already 0:30 on the
    // 15th. Expecting 3/14/26 means the day must not shift to local time.
    const QDateTime date(QDate(2026, 3, 14), QTime(22, 30), Qt::UTC);
    const auto dates = QBSynchronizationChange::compareDate(date, local, QDateTime(), other, QStringLiteral("k"), {});
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(dates->value(), QStringLiteral("3/14/26"));
    // A missing date shows as empty text but still counts as different from a real one.
    EXPECT_TRUE(dates->otherValue().isEmpty());
    EXPECT_EQ(QBSynchronizationChange::compareDate(date, local, date, other, QStringLiteral("k"), {}), nullptr);

    const auto colours =
        QBSynchronizationChange::compareColor(QColor(Qt::red), local, QColor(), other, QStringLiteral("k"), {});
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->image().deviceIndependentSize(), QSizeF(16, 16));
    // An invalid colour has no swatch. Below, the named red and the red given by components are
    // the same colour and give no change.
    EXPECT_TRUE(colours->otherImage().isNull());
    EXPECT_EQ(
        QBSynchronizationChange::compareColor(QColor(Qt::red), local, QColor(255, 0, 0), other, QStringLiteral("k"), {}),
        nullptr);

    // Shown with at most two decimals and no trailing zeros: 0.055 becomes 5.5%, and 0.12346,
    // which is 12.346%, rounds to 12.35%.
    const auto percentages = QBSynchronizationChange::comparePercentage(
        QBDecimal::fromString(u"0.055"), local, QBDecimal::fromString(u"0.12346"), other, QStringLiteral("k"), {});
    ASSERT_NE(percentages, nullptr);
    EXPECT_EQ(percentages->value(), QStringLiteral("5.5%"));
    EXPECT_EQ(percentages->otherValue(), QStringLiteral("12.35%"));

    // Amounts in the currency that each side's own object names.
    auto* euro = document.create<TestCurrency>();
    euro->setCode(QStringLiteral("EUR"));
    local->setCurrency(euro);
    // The last argument names the property that holds the currency, read from each side's own
    // object. The local account has the euro, so 12.5 appears as 12.50 with its sign, while the
    // other account has no currency set and shows none. The checks use contains() and so leave the
    // position of the sign open.
    const auto amounts = QBSynchronizationChange::compareAmount(QBDecimal::fromString(u"12.5"), local,
                                                                QBDecimal::fromString(u"13"), other,
                                                                QStringLiteral("k"), {}, QStringLiteral("currency"));
    ASSERT_NE(amounts, nullptr);
    EXPECT_TRUE(amounts->value().contains(QStringLiteral("12.50"))) << amounts->value().toStdString();
    EXPECT_TRUE(amounts->value().contains(QStringLiteral("€"))) << amounts->value().toStdString();
    EXPECT_FALSE(amounts->otherValue().contains(QStringLiteral("€"))) << amounts->otherValue().toStdString();
}

TEST_F(BuildersTest, ImagesCompareByTheLengthOfTheirJPEG)
{
    auto [local, original] = localAndOriginal(QStringLiteral("A"));
    auto* other = otherCopy.create<TestAccount>();
    auto solid = [](QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    const QImage red = solid(QSize(64, 32), Qt::red);
    const QImage green = solid(QSize(64, 32), Qt::green);
    // A precondition for the next check: the two pictures differ in colour but encode to the same
    // number of bytes.
    ASSERT_EQ(QBSynchronizationChange::jpegLength(red), QBSynchronizationChange::jpegLength(green));
    // Different pixels with equal encoded length count as the same picture. Only the length is
    // compared, not the content.
    EXPECT_EQ(QBSynchronizationChange::compareImage(red, local, green, other, QStringLiteral("k"), {}, QSize(24, 24)),
              nullptr);
    EXPECT_EQ(QBSynchronizationChange::compareImage(red, local, red, other, QStringLiteral("k"), {}, QSize(24, 24)),
              nullptr);
    EXPECT_EQ(QBSynchronizationChange::compareImage(QImage(), local, QImage(), other, QStringLiteral("k"), {},
                                                    QSize(24, 24)),
              nullptr);

    QImage drawn = solid(QSize(64, 32), Qt::white);
    drawn.setPixelColor(3, 3, Qt::black);
    drawn.setPixelColor(40, 20, Qt::blue);
    const auto change =
        QBSynchronizationChange::compareImage(drawn, local, QImage(), other, QStringLiteral("k"), {}, QSize(24, 24));
    ASSERT_NE(change, nullptr);
    // Scaled to fit 24 by 24 with its proportions kept: 64 by 32 times 0.375 gives 24 by 12.
    EXPECT_EQ(change->image().size(), QSize(24, 12));
    EXPECT_TRUE(change->otherImage().isNull());
}

TEST_F(BuildersTest, CollectionsShowTheirCount)
{
    auto [local, original] = localAndOriginal(QStringLiteral("A"));
    auto* other = otherCopy.create<TestAccount>();
    const auto change = QBSynchronizationChange::compareCollection(
        QVariantList{1}, local, QVariantList{1, 2}, other, QStringLiteral("k"), {});
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->value().contains(u'1'));
    EXPECT_TRUE(change->otherValue().contains(u'2'));
    // With the digits removed only the wording is left, and it must differ between one element and
    // two.
    EXPECT_NE(QString(change->value()).remove(u'1'), QString(change->otherValue()).remove(u'2')); // "Item", "Items"
    const auto empty =
        QBSynchronizationChange::compareCollection(QVariantList{}, local, QVariantList{1}, other, QStringLiteral("k"), {});
    ASSERT_NE(empty, nullptr);
    // Zero elements are worded like one: once the digits are gone, the texts for 0 and 1 are
    // equal.
    EXPECT_EQ(QString(empty->value()).remove(u'0'), QString(empty->otherValue()).remove(u'1'));
    EXPECT_EQ(QBSynchronizationChange::compareCollection(QVariantList{1}, local, QVariantList{1}, other,
                                                         QStringLiteral("k"), {}),
              nullptr);
}

TEST_F(BuildersTest, OrderChangeOnlyForSharedElementsInAnotherOrder)
{
    auto [owner, ownerOriginal] = localAndOriginal(QStringLiteral("Group"));
    auto* otherOwner = otherCopy.create<TestAccount>();
    // Sets the ID explicitly, because elements of the two documents are matched by ID and would
    // otherwise have nothing in common.
    auto make = [](TestDocument& doc, const QString& ID) {
        auto* account = doc.create<TestAccount>();
        account->setID(ID);
        account->setName(ID);
        return static_cast<QBDatabaseObject*>(account);
    };
    QHash<QString, QBDatabaseObject*> local;
    QHash<QString, QBDatabaseObject*> other;
    for (const QString& ID : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}) {
        local.insert(ID, make(document, ID));
        other.insert(ID, make(otherCopy, ID));
    }
    QStringList received;
    // Also checks the target: the order has to go to the owner's original in the document, not to
    // the local owner that was passed in.
    auto setter = [&](QBDatabaseObject* target, const QStringList& IDs) {
        EXPECT_EQ(target, ownerOriginal);
        received = IDs;
    };

    // The shared elements are B and C. This side has them as B, C and the other as C, B, so the
    // order differs, and A, which only this side has, does not matter for that.
    const auto change = QBSynchronizationChange::compareOrderBetweenArray(
        {local["A"], local["B"], local["C"]}, owner, {other["C"], other["B"]}, otherOwner, QStringLiteral("k"), setter);
    ASSERT_NE(change, nullptr);
    // The texts list each side's full array, including A, which took no part in the comparison.
    EXPECT_EQ(change->value(), QStringLiteral("Account A, Account B, Account C"));
    EXPECT_EQ(change->otherValue(), QStringLiteral("Account C, Account B"));
    change->applyChoice(); // keeping this side's order changes nothing
    EXPECT_TRUE(received.isEmpty());
    change->setKeepOther(true);
    change->applyChoice();
    // The setter receives exactly the other side's IDs. A is not among them, so a real setter has
    // to decide where elements unknown to the other side go.
    EXPECT_EQ(received, (QStringList{QStringLiteral("C"), QStringLiteral("B")}));

    // A and D are each on one side only. The shared B and C come in the same order on both, so
    // there is no order change, although the arrays differ.
    EXPECT_EQ(QBSynchronizationChange::compareOrderBetweenArray({local["A"], local["B"], local["C"]}, owner,
                                                                {other["B"], other["C"], other["D"]}, otherOwner,
                                                                QStringLiteral("k"), setter),
              nullptr);
}

} // namespace
