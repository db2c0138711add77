#include "foundation/QBImageExtensions.h"

#include <gtest/gtest.h>

TEST(QBImageExtensions, ResizesProportionallyAndNeverEnlarges)
{
    QImage wide(400, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);

    const QImage fitted = QB::resizedImageWithMaxSize(wide, QSizeF(100, 100));
    EXPECT_EQ(fitted.size(), QSize(100, 25));

    const QImage sharp = QB::resizedImageWithMaxSize(wide, QSizeF(32, 32), 3);
    EXPECT_EQ(sharp.size(), QSize(96, 24)); // 32 x 8 points at 3 pixels per point
    EXPECT_EQ(sharp.devicePixelRatio(), 3.0);

    const QImage kept = QB::resizedImageWithMaxSize(wide, QSizeF(1000, 1000));
    EXPECT_EQ(kept.cacheKey(), wide.cacheKey());
    EXPECT_TRUE(QB::resizedImageWithMaxSize(QImage(), QSizeF(10, 10)).isNull());
}
