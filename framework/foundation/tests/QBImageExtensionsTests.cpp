#include "foundation/QBImageExtensions.h"

#include <gtest/gtest.h>

TEST(QBImageExtensions, ResizesProportionallyAndNeverEnlarges)
{
    QImage wide(400, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);

    const QImage fitted = resizedImageWithMaxSize(wide, QSizeF(100, 100));
    EXPECT_EQ(fitted.size(), QSize(100, 25));

    const QImage sharp = resizedImageWithMaxSize(wide, QSizeF(32, 32), 3);
    EXPECT_EQ(sharp.size(), QSize(96, 24)); // 32 x 8 points at 3 pixels per point
    EXPECT_EQ(sharp.devicePixelRatio(), 3.0);

    const QImage kept = resizedImageWithMaxSize(wide, QSizeF(1000, 1000));
    EXPECT_EQ(kept.cacheKey(), wide.cacheKey());
    EXPECT_TRUE(resizedImageWithMaxSize(QImage(), QSizeF(10, 10)).isNull());
}

TEST(QBImageExtensions, ProportionalSizeShrinksToTheTighterSideAndNeverEnlarges)
{
    QImage image(200, 100, QImage::Format_ARGB32); // at ratio 2: 100 x 50 points
    image.setDevicePixelRatio(2);
    const struct {
        QSizeF limit;
        QSizeF expected;
    } cases[] = {
        {QSizeF(50, 50), QSizeF(50, 25)},
        {QSizeF(300, 10), QSizeF(20, 10)},
        {QSizeF(0, 10), QSizeF(20, 10)},    // a side of 0 or less counts as ratio 1
        {QSizeF(-5, 0), QSizeF(100, 50)},   // no limit at all: unchanged
        {QSizeF(200, 200), QSizeF(100, 50)}, // never enlarged
        {QSizeF(33, 33), QSizeF(33, 17)},   // 16.5 rounds to 17
    };
    for (const auto& c : cases)
        EXPECT_EQ(maxProportionalSizeForSize(image, c.limit), c.expected) << c.limit.width() << "x" << c.limit.height();
    EXPECT_EQ(maxProportionalSizeForSize(QImage(), QSizeF(10, 10)), QSizeF(0, 0));
}
