#include "ZV4Fixtures.h"

#include "legacy/ZV4Manager.h"

#include "platform/QBExpression.h"
#include "platform/QBPredicate.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// The first category's colour of a document whose category holds the given colour object.
std::optional<QColor> readColor(const QVariant& color, QBError* error)
{
    auto root = ZV4Manager::managerWithData(
        fixtureDocument({{"version", QString("4.0")},
                         {"types", QVariantList{fixtureObject("OperationType", {{"name", QString("C")}, {"color", color}})}}}),
        {}, error);
    if (!root)
        return std::nullopt;
    return root->types()[0]->color();
}

TEST(ZV4PlatformCoders, ColoursOfEachSpaceAndBrokenOnes)
{
    const struct {
        const char* what;
        int space;
        const char* key;
        QByteArray components;
        QColor expected;
    } cases[] = {
        {"calibrated RGB", 1, "NSRGB", "1 0.5 0", QColor::fromRgbF(1, 0.5f, 0, 1)},
        {"device RGB with alpha", 2, "NSRGB", QByteArray("0 0 1 0.5\0", 10), QColor::fromRgbF(0, 0, 1, 0.5f)},
        {"white", 3, "NSWhite", "0.25", QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1)},
        {"device white with alpha", 4, "NSWhite", "1 0", QColor::fromRgbF(1, 1, 1, 0)},
        {"CMYK", 5, "NSCMYK", "0 0 0 1", QColor::fromRgbF(0, 0, 0, 1)},
        {"pattern: left out", 7, "NSRGB", "", QColor()},
    };
    for (const auto& c : cases) {
        QBError error;
        const auto color = readColor(
            fixtureObject("NSColor", {{"NSColorSpace", qlonglong(c.space)}, {c.key, c.components}}), &error);
        ASSERT_TRUE(color) << c.what << ": " << error.message().toStdString();
        EXPECT_EQ(color->name(QColor::HexArgb), c.expected.name(QColor::HexArgb)) << c.what;
    }
    const QVariant broken[] = {
        fixtureObject("NSColor", {{"NSColorSpace", qlonglong(2)}, {"NSRGB", QByteArray("red green")}}),
        fixtureObject("NSColor", {{"NSColorSpace", qlonglong(2)}, {"NSRGB", QByteArray("1")}}),
        fixtureObject("NSColor", {{"NSColorSpace", QString("two")}}),
        QString("not a colour"),
    };
    for (const QVariant& color : broken) {
        QBError error;
        EXPECT_FALSE(readColor(color, &error));
        EXPECT_FALSE(error.isNull());
    }
}

TEST(ZV4PlatformCoders, ImagesDecodeTheirBitmapOrGiveNoIcon)
{
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    const bool tiffWritten = red.save(&buffer, "TIFF");
    const struct {
        const char* what;
        QByteArray bitmap;
        bool decodes;
    } cases[] = {
        {"TIFF", tiff, tiffWritten},
        {"garbage", QByteArray("not an image"), false},
    };
    for (const auto& c : cases) {
        const QVariant image = fixtureObject(
            "NSImage", {{"NSReps", QVariantList{QVariantList{qlonglong(0),
                                                             fixtureObject("NSBitmapImageRep",
                                                                           {{"NSTIFFRepresentation", c.bitmap}})}}}});
        QBError error;
        auto root = ZV4Manager::managerWithData(
            fixtureDocument({{"version", QString("4.0")},
                             {"accounts", QVariantList{fixtureObject("Account", {{"name", QString("A")}, {"icon", image}})}}}),
            {}, &error);
        ASSERT_TRUE(root) << c.what << ": " << error.message().toStdString();
        EXPECT_EQ(!root->accounts()[0]->icon().isNull(), c.decodes) << c.what;
    }
}

TEST(ZV4PlatformCoders, ConditionsTheEngineCannotHoldAreMarkedNotGuessed)
{
    const auto ruleWith = [](const QVariant& predicate) {
        const QByteArray rules = fixtureArchive(QVariantList{fixtureRule("R", predicate)});
        QBError error;
        auto root = ZV4Manager::managerWithData(fixtureDocument({{"version", QString("4.0")}, {"rules", rules}}), {}, &error);
        EXPECT_TRUE(root) << error.message().toStdString();
        return root ? root->rules().value(0)->predicate() : QVariant();
    };
    const QVariant keyPath = fixtureObject("NSKeyPathExpression", {{"NSKeyPath", QString("name")}, {"NSExpressionType", qlonglong(3)}});
    const QVariant constant = fixtureObject("NSConstantValueExpression", {{"NSConstantValue", QString("Shop")}});
    const auto comparison = [&](qlonglong type) {
        return fixtureObject("NSComparisonPredicate",
                             {{"NSPredicateOperator", fixtureObject("NSPredicateOperator", {{"NSOperatorType", type}})},
                              {"NSLeftExpression", keyPath},
                              {"NSRightExpression", constant}});
    };
    const QBPredicate known = ruleWith(comparison(8)).value<QBPredicate>();
    EXPECT_EQ(known.predicateOperatorType(), QBPredicate::BeginsWithPredicateOperatorType);
    EXPECT_EQ(known.leftExpression().keyPath(), "name");

    const QVariant unknown = ruleWith(fixtureObject(
        "NSCompoundPredicate", {{"NSCompoundPredicateType", qlonglong(1)}, {"NSSubpredicates", QVariantList{comparison(8), comparison(55)}}}));
    ASSERT_EQ(unknown.metaType(), QMetaType::fromType<ZV4UnsupportedCondition>());
    EXPECT_TRUE(unknown.value<ZV4UnsupportedCondition>().description.contains("55"));
}

} // namespace
