/*
 * Checks colours turned into component text and web text and back, equality, Lab values and the
 * derived darker, paler or clearer colours. An invalid colour stands for none: it gives an empty
 * text, and an empty text gives it back. Texts are compared exactly, computed components with a
 * tolerance.
 */
#include "foundation/QBColorExtensions.h"

#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(QBColorExtensions, ComponentTextInTheCLocaleBothWays)
{
    // German uses a decimal comma, so formatting or parsing by the user's locale would fail here.
    ZVTestEnvironment::ScopedLocale german(QStringLiteral("de_DE"));
    EXPECT_EQ(QB::components(QColor::fromRgbF(1, 0, 0, 1)), "1.000000 0.000000 0.000000 1.000000");
    EXPECT_EQ(QB::components(QColor()), QString());

    // After a stop the remaining components are 0, alpha included: "0,5 0 0 1" reads 0, stops at
    // the comma and never reaches the final 1. Out-of-range numbers and nan do not stop the
    // reading; they become 1 or 0.
    const struct {
        const char* text;
        QColor expected; // invalid: none
    } cases[] = {
        {"1.000000 0.500000 0.000000 0.250000", QColor::fromRgbF(1, 0.5f, 0, 0.25f)},
        {"0.5 0.5 0.5", QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0)}, // alpha missing: 0
        {"1", QColor::fromRgbF(1, 0, 0, 0)},
        {"0.2  0.4 0.6 1", QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1)},
        {"0.2 x 0.6 1", QColor::fromRgbF(0.2f, 0, 0, 0)}, // reading stops at what it cannot read
        {"0,5 0 0 1", QColor::fromRgbF(0, 0, 0, 0)},      // never the user's decimal comma
        {"7 -1 nan 1", QColor::fromRgbF(1, 0, 0, 1)},     // kept within 0 to 1
        {"", QColor()},
    };
    for (const auto& c : cases) {
        const QColor read = QB::colorWithComponents(QString::fromLatin1(c.text));
        EXPECT_EQ(read.isValid(), c.expected.isValid()) << c.text;
        if (c.expected.isValid())
            EXPECT_EQ(read.rgba(), c.expected.rgba()) << c.text;
    }
    const QColor teal = QColor::fromRgbF(0.1f, 0.6f, 0.7f, 0.9f);
    // Compares texts, since six decimals need not restore the exact components.
    EXPECT_EQ(QB::components(QB::colorWithComponents(QB::components(teal))), QB::components(teal));
}

TEST(QBColorExtensions, WebTextAndEqualityByIt)
{
    EXPECT_EQ(QB::webColor(QB::colorWithWebColor(QStringLiteral("ff8000"))), "#FF8000");
    EXPECT_EQ(QB::webColor(QB::colorWithWebColor(QStringLiteral("#ff8000"))), "#FF8000");
    // A single digit is a whole component, F being 15. In the next case the unreadable pair counts
    // as 0 and the pair after it is still read.
    EXPECT_EQ(QB::webColor(QB::colorWithWebColor(QStringLiteral("#F"))), "#0F0000");
    EXPECT_EQ(QB::webColor(QB::colorWithWebColor(QStringLiteral("#zz80"))), "#008000");
    EXPECT_EQ(QB::colorWithWebColor(QStringLiteral("#ff8000")).alphaF(), 1.0f);
    EXPECT_FALSE(QB::colorWithWebColor(QString()).isValid());
    EXPECT_EQ(QB::webColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), "#808080"); // 127.5 rounds up
    EXPECT_EQ(QB::webColor(QColor()), QString());

    // Web text has no alpha, so colours differing only there are equal.
    EXPECT_TRUE(QB::isEqualToColor(QColor(255, 0, 0, 255), QColor(255, 0, 0, 10)));
    EXPECT_FALSE(QB::isEqualToColor(QColor(255, 0, 0), QColor(254, 0, 0)));
    EXPECT_TRUE(QB::isEqualToColor(QColor::fromHsvF(0, 1, 1), QColor(Qt::red)));
}

TEST(QBColorExtensions, LabOfWhiteBlackAndRed)
{
    // Starting at -1 makes an output that was never written fail.
    double L = -1, a = -1, b = -1;
    QB::getLab(Qt::white, &L, &a, &b);
    EXPECT_NEAR(L, 100, 0.01);
    EXPECT_NEAR(a, 0, 0.01);
    EXPECT_NEAR(b, 0, 0.02);
    // Outputs the caller does not want may be null.
    QB::getLab(Qt::black, &L, nullptr, nullptr);
    EXPECT_NEAR(L, 0, 1e-9);
    QB::getLab(Qt::red, &L, &a, &b);
    EXPECT_NEAR(L, 53.24, 0.05);
    EXPECT_NEAR(a, 80.09, 0.05);
    EXPECT_NEAR(b, 67.20, 0.05);
}

TEST(QBColorExtensions, DerivedColours)
{
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(QB::borderColor(grey).redF(), 0.35, 0.001); // 30 % darker
    EXPECT_NEAR(QB::borderColor(QColor::fromRgbF(0, 0, 1)).blueF(), 0.5, 0.001); // 50 % darker
    // The level is the share taken away: 0.8 times 0.75 leaves 0.6.
    EXPECT_NEAR(QB::clearWithLevel(QColor::fromRgbF(1, 0, 0, 0.8f), 0.25).alphaF(), 0.6, 0.001);

    // Only the saturation halves; hue, value and alpha must stay.
    const QColor pale = QB::desaturateWithLevel(QColor::fromRgbF(1, 0, 0, 0.5f), 0.5);
    EXPECT_NEAR(pale.toHsv().hsvSaturationF(), 0.5, 0.001);
    EXPECT_NEAR(pale.valueF(), 1.0, 0.001);
    EXPECT_NEAR(pale.alphaF(), 0.5, 0.001);
    EXPECT_EQ(pale.toHsv().hsvHue(), 0);

    EXPECT_NEAR(QB::lightenedColor(Qt::black, 0.1).redF(), 0.1, 0.001);
    EXPECT_NEAR(QB::darkenedColor(Qt::white, 0.1).greenF(), 0.9, 0.001);
    EXPECT_FALSE(QB::borderColor(QColor()).isValid());
}

} // namespace
