/*
 * Checks a synchronization change on its own, without a document: its identity, the choice between
 * two actions, and the static helpers that decide whether values differ and how they are shown as
 * text or picture. A change holds up to two callbacks, and applyChoice() runs the one selected by
 * keepOther. The last test covers the group that bundles changes under a title.
 */
#include "store/QBSynchronizationChange.h"
#include "store/QBSynchronizationChangesGroup.h"

#include "platform/QBDecimal.h"

#include <gtest/gtest.h>


namespace {

TEST(QBSynchronizationChange, NewChangeHasFreshIDAndKeepsThisSide)
{
    QBSynchronizationChange a(QStringLiteral("Name"));
    QBSynchronizationChange b;
    EXPECT_EQ(a.title(), QStringLiteral("Name"));
    EXPECT_TRUE(b.title().isNull());
    // The usual text form of a UUID without braces: 32 hexadecimal digits and 4 hyphens, in upper
    // case.
    EXPECT_EQ(a.ID().size(), 36);
    EXPECT_EQ(a.ID(), a.ID().toUpper());
    EXPECT_NE(a.ID(), b.ID());
    EXPECT_FALSE(a.keepOther());
}

TEST(QBSynchronizationChange, ApplyChoiceRunsTheChosenActionOnly)
{
    struct Case {
        bool keepOther;
        bool withBlock;
        bool withOtherBlock;
        QString ran;
    };
    const Case cases[] = {
        {false, true, true, QStringLiteral("this")},
        {true, true, true, QStringLiteral("other")},
        {false, false, true, QString()}, // the chosen action is absent: nothing
        {true, true, false, QString()},
    };
    for (const Case& c : cases) {
        // The callbacks append instead of assigning, so running both would give "thisother" and
        // fail the comparison.
        QString ran;
        QBSynchronizationChange change;
        if (c.withBlock)
            change.setBlock([&] { ran += QStringLiteral("this"); });
        if (c.withOtherBlock)
            change.setOtherBlock([&] { ran += QStringLiteral("other"); });
        change.setKeepOther(c.keepOther);
        change.applyChoice();
        EXPECT_EQ(ran, c.ran) << c.keepOther << c.withBlock << c.withOtherBlock;
    }
}

TEST(QBSynchronizationChange, KeepOtherIsObservable)
{
    QBSynchronizationChange change;
    QList<bool> seen;
    QObject::connect(&change, &QBSynchronizationChange::keepOtherChanged, [&](bool keep) { seen.append(keep); });
    change.setKeepOther(true);
    // Setting the value it already has must stay silent, so three calls give two signals.
    change.setKeepOther(true);
    change.setKeepOther(false);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

TEST(QBSynchronizationChange, ValuesDiffer)
{
    struct Case {
        QVariant a;
        QVariant b;
        bool differ;
    };
    // False against false is equal and a missing value against a real one is not, so a check for
    // mere presence would not do. Decimals are included because they are a custom type inside the
    // variant.
    const Case cases[] = {
        {QVariant(), QVariant(), false},
        {QVariant(), QVariant(QStringLiteral("x")), true},
        {QVariant(QStringLiteral("x")), QVariant(), true},
        {QVariant(QStringLiteral("x")), QVariant(QStringLiteral("x")), false},
        {QVariant(QStringLiteral("x")), QVariant(QStringLiteral("y")), true},
        {QVariant(3), QVariant(3), false},
        {QVariant(false), QVariant(false), false},
        {QVariant(true), QVariant(false), true},
        {QVariant::fromValue(QBDecimal(12)), QVariant::fromValue(QBDecimal(12)), false},
        {QVariant::fromValue(QBDecimal(12)), QVariant::fromValue(QBDecimal(13)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QBSynchronizationChange::valuesDiffer(c.a, c.b), c.differ) << c.a.toString().toStdString()
                                                                              << " / " << c.b.toString().toStdString();
}

TEST(QBSynchronizationChange, DescriptionOfValue)
{
    EXPECT_TRUE(QBSynchronizationChange::descriptionOfValue(QVariant()).isNull());
    EXPECT_EQ(QBSynchronizationChange::descriptionOfValue(QStringLiteral("Rent")), QStringLiteral("Rent"));
    EXPECT_EQ(QBSynchronizationChange::descriptionOfValue(42), QStringLiteral("42"));
    // The shortest text that stands for the number, not the digits of its binary approximation.
    EXPECT_EQ(QBSynchronizationChange::descriptionOfValue(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(QBSynchronizationChange::descriptionOfValue(QVariant::fromValue(QBDecimal(125))),
              QStringLiteral("125"));
}

TEST(QBSynchronizationChange, PicturesHaveTheirPointSizes)
{
    const QImage yes = QBSynchronizationChange::boolIcon(true);
    const QImage no = QBSynchronizationChange::boolIcon(false);
    // Sizes are checked in device-independent units, so they hold whatever pixel ratio the
    // pictures are drawn at.
    EXPECT_EQ(yes.deviceIndependentSize(), QSizeF(24, 24));
    EXPECT_NE(yes, no);
    EXPECT_EQ(yes, QBSynchronizationChange::boolIcon(true));

    EXPECT_EQ(QBSynchronizationChange::colorSwatch(Qt::red).deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_TRUE(QBSynchronizationChange::colorSwatch(QColor()).isNull());

    // A null picture has length 0, which makes two missing pictures equal when compared by length.
    EXPECT_EQ(QBSynchronizationChange::jpegLength(QImage()), 0);
    EXPECT_GT(QBSynchronizationChange::jpegLength(yes), 0);
}

TEST(QBSynchronizationChange, ImageFittingSizeOnlyScalesDown)
{
    struct Case {
        QSize pixels;
        QSize maxSize;
        QSize expected;
    };
    // The smaller of the two ratios decides and is never above 1. For 100 by 400 in 24 by 24 that
    // is 24/400 = 0.06, giving 6 by 24, while 20 by 20 already fits in 32 by 32 and stays.
    const Case cases[] = {
        {QSize(64, 32), QSize(32, 32), QSize(32, 16)},
        {QSize(20, 20), QSize(32, 32), QSize(20, 20)},
        {QSize(4000, 3000), QSize(800, 600), QSize(800, 600)},
        {QSize(100, 400), QSize(24, 24), QSize(6, 24)},
    };
    for (const Case& c : cases) {
        QImage image(c.pixels, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QImage fitted = QBSynchronizationChange::imageFittingSize(image, c.maxSize);
        EXPECT_EQ(fitted.size(), c.expected) << c.pixels.width() << "x" << c.pixels.height();
    }
    QImage small(QSize(10, 10), QImage::Format_RGB32);
    small.fill(Qt::green);
    // An equal cache key means the very same image data came back: a picture that fits is neither
    // scaled nor copied.
    EXPECT_EQ(QBSynchronizationChange::imageFittingSize(small, QSize(24, 24)).cacheKey(), small.cacheKey());
}

TEST(QBSynchronizationChangesGroup, KeepsTitleAndChanges)
{
    QBSynchronizationChangeList changes{QBSynchronizationChange::create(QStringLiteral("a")),
                                        QBSynchronizationChange::create(QStringLiteral("b"))};
    const QBSynchronizationChangesGroup group(QStringLiteral("Account Checking"), changes);
    EXPECT_EQ(group.title(), QStringLiteral("Account Checking"));
    ASSERT_EQ(group.changes().size(), 2);
    // Reads the second element, so the order in which the changes were given is checked too.
    EXPECT_EQ(group.changes().at(1)->title(), QStringLiteral("b"));
    EXPECT_EQ(group.ID().size(), 36);
}

} // namespace
