/*
 * Checks drawing helpers by painting into small in-memory images and comparing the returned
 * rectangles and a few pixels. The drawing calls chain: a call takes the free rectangle, uses a
 * field at its left and returns what remains to the right after a margin, so one result feeds the
 * next. That margin is global state, so tests that depend on it set it through a guard. The panel
 * tests change a stored font size or a palette, then read back fonts and colours.
 */
#include "controls/QBTextField.h"
#include "controls/QBViewExtensions.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBUserDefaults.h"
#include "window/QBBottomPanel.h"
#include "window/QBBottomPanelLabel.h"
#include "window/QBBottomPanelTitleBar.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBViewController.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Sets the global margin for one scope. The old value is read in the initializer list, before the
// body overwrites it, and the destructor puts it back even when an ASSERT leaves the test early.
struct ScopedMargin {
    explicit ScopedMargin(double value) : previous(QBGraphicsGetMargin()) { QBGraphicsSetMargin(value); }
    ~ScopedMargin() { QBGraphicsSetMargin(previous); }
    double previous;
};

QImage square(int side, const QColor& color = Qt::red)
{
    // A new QImage has uninitialized pixels, so the fill is needed before it is drawn.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(GraphicsDrawing, TextFieldsAdvanceByTheirWidthAndTheMargin)
{
    ScopedMargin margin(8);
    QImage canvas(300, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const QFont font;
    // The field takes 100 and the margin 8, so the rest starts at 108 and is 300 - 108 = 192 wide.
    QRectF rect = QBGraphicsDrawText(&painter, "first", font, Qt::black, QBTextAlignment::Left, 100, {0, 0, 300, 20});
    EXPECT_EQ(rect, QRectF(108, 0, 192, 20));
    // A limit of 300 is cut to the 192 left: 108 + 192 + 8 = 308, and the width ends at 192 - 200
    // = -8. A negative width means there is no room, and the next call returns such a rectangle
    // unchanged.
    rect = QBGraphicsDrawText(&painter, "second", font, Qt::black, QBTextAlignment::Left, 300, rect);
    EXPECT_EQ(rect, QRectF(308, 0, -8, 20)) << "drawn 192 wide";
    EXPECT_EQ(QBGraphicsDrawText(&painter, "third", font, Qt::black, QBTextAlignment::Left, 300, rect), rect);
    // A field without a positive width uses no space, not even the margin.
    for (double limit : {0.0, -5.0})
        EXPECT_EQ(QBGraphicsDrawText(&painter, "x", font, Qt::black, QBTextAlignment::Left, limit, {0, 0, 50, 20}),
                  QRectF(0, 0, 50, 20));
}

TEST(GraphicsDrawing, ImageOriginsFollowTheAlignmentWithHalvesAwayFromZero)
{
    struct Case {
        QBTextAlignment alignment;
        double fieldWidth;
        double expectedX;
    };
    // For an image 16 wide, right alignment in 40 gives 40 - 16 = 24 and centring gives 24 / 2 =
    // 12. In a field of 41 the centre is 12.5, which rounds to 13. Natural behaves like Left here.
    const Case cases[] = {
        {QBTextAlignment::Left, 40, 0},   {QBTextAlignment::Right, 40, 24},  {QBTextAlignment::Center, 40, 12},
        {QBTextAlignment::Center, 41, 13}, {QBTextAlignment::Natural, 40, 0}, {QBTextAlignment::Right, 41, 25},
    };
    for (const Case& c : cases) {
        const auto origin = QBGraphicsImageOrigin({16, 16}, c.alignment, c.fieldWidth, {0, 0, 100, 21});
        ASSERT_TRUE(origin.has_value());
        EXPECT_EQ(origin->x(), c.expectedX) << int(c.alignment) << " in " << c.fieldWidth;
        EXPECT_EQ(origin->y(), 3) << "2.5 rounds away from zero";
    }
    EXPECT_EQ(QBGraphicsRound(-2.5), -3);
    EXPECT_EQ(QBGraphicsRound(12.5), 13);
    // No origin is returned when the image is taller than the rectangle (30 in 20) or wider than
    // the field (50 in 40).
    EXPECT_FALSE(QBGraphicsImageOrigin({16, 30}, QBTextAlignment::Left, 40, {0, 0, 100, 20}));
    EXPECT_FALSE(QBGraphicsImageOrigin({50, 16}, QBTextAlignment::Left, 40, {0, 0, 100, 20}));
}

TEST(GraphicsDrawing, ImagesAreDrawnCentredOrLeftOutButAlwaysAdvance)
{
    ScopedMargin margin(8);
    QImage canvas(100, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        // The painter ends with this block, before the pixels are read.
        QPainter painter(&canvas);
        EXPECT_EQ(QBGraphicsDrawImage(&painter, square(16), QBTextAlignment::Right, {16, 16}, 40, {0, 0, 100, 20}),
                  QRectF(48, 0, 52, 20));
        EXPECT_EQ(QBGraphicsDrawImage(&painter, square(16, Qt::blue), QBTextAlignment::Left, {16, 16}, 40,
                                      {48, 0, 52, 10}),
                  QRectF(96, 0, 4, 10))
            << "too tall for the rectangle: not drawn, still advancing";
    }
    // The red square covers x 24 to 39, so 30 lies inside and 20 outside. The point at 50, 5 would
    // be blue had the second image been drawn from x 48.
    EXPECT_EQ(canvas.pixelColor(30, 10), QColor(Qt::red)) << "right-aligned at x 24, y 2";
    EXPECT_EQ(canvas.pixelColor(20, 10), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50, 5), QColor(Qt::white));
}

TEST(GraphicsDrawing, ImageAndTextWithoutTextIsTheImageAlone)
{
    ScopedMargin margin(8);
    QImage alone(60, 20, QImage::Format_ARGB32_Premultiplied);
    // The copy shares its pixels until the first fill detaches it, so the two canvases are painted
    // separately.
    QImage combined = alone;
    alone.fill(Qt::white);
    combined.fill(Qt::white);
    QRectF a, b;
    {
        QPainter painter(&alone);
        a = QBGraphicsDrawImage(&painter, square(32), QBTextAlignment::Center, {16, 16}, 40, {0, 0, 60, 20});
    }
    {
        QPainter painter(&combined);
        b = QBGraphicsDrawImageAndText(&painter, square(32), QString(), QFont(), Qt::black, QBTextAlignment::Center,
                                       {16, 16}, 40, {0, 0, 60, 20});
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(alone, combined);
    EXPECT_EQ(alone.pixelColor(20, 10), QColor(Qt::red)) << "scaled to 16 and centred at 12";
}

TEST(GraphicsDrawing, ImageAndTextDrawsBothInOneField)
{
    ScopedMargin margin(8);
    QImage canvas(200, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QRectF rest;
    {
        QPainter painter(&canvas);
        // Image and text share the 120 wide field, so the margin is added once: 120 + 8 = 128,
        // leaving 72.
        rest = QBGraphicsDrawImageAndText(&painter, square(16), "Groceries", QFont(), Qt::black, QBTextAlignment::Left,
                                          {16, 16}, 120, {0, 0, 200, 20});
    }
    EXPECT_EQ(rest, QRectF(128, 0, 72, 20));
    EXPECT_EQ(canvas.pixelColor(8, 10), QColor(Qt::red));
    bool textDrawn = false;
    // The search starts at 20, beyond the 16 wide image, so that a dark pixel can only come from
    // the text.
    for (int x = 20; x < 120 && !textDrawn; ++x)
        for (int y = 0; y < 20 && !textDrawn; ++y)
            textDrawn = canvas.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(textDrawn);
}

TEST(BottomPanel, SubviewsFollowTheInterfaceSizeFont)
{
    auto* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setInteger(13, QBBottomPanel::FontSizeKey);
    QBBottomPanel panel;
    // The field is added after the panel is built, so it gets its size from the notification
    // posted next. Changing the default alone is not what the test relies on.
    auto* label = new QBTextField(&panel);
    QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
    EXPECT_EQ(label->font().pointSizeF(), 13);
    defaults->setInteger(11, QBBottomPanel::FontSizeKey);
    QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
    EXPECT_EQ(label->font().pointSizeF(), 11);
    // Defaults are shared by the whole process, so the key is removed to keep the size out of
    // later tests.
    defaults->removeObjectForKey(QBBottomPanel::FontSizeKey);
}

TEST(BottomPanel, TitleBarIsAFaintBlackGradient)
{
    QBBottomPanelTitleBar bar;
    EXPECT_EQ(bar.gradientStartColor(), QColor::fromRgbF(0, 0, 0, 0.05f));
    EXPECT_EQ(bar.gradientEndColor(), QColor::fromRgbF(0, 0, 0, 0.1f));
}

TEST(BottomPanel, LabelColoursSwitchWithTheAppearance)
{
    QBBottomPanelLabel label;
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.font().pointSizeF(), 12);
    EXPECT_EQ(label.textShadowOffset(), QPointF(0, -1)) << "stored negated";
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(light);
    EXPECT_EQ(label.textColor(), QColor::fromRgbF(0.35f, 0.35f, 0.35f, 1));
    EXPECT_EQ(label.textShadowColor(), QColor::fromRgbF(1, 1, 1, 0.4f));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    label.setPalette(dark);
    // The dark colours below mean something only if the palette counts as dark, so the test stops
    // here otherwise.
    ASSERT_TRUE(QB::hasDarkAppearance(&label));
    EXPECT_EQ(label.textShadowColor(), QColor::fromRgbF(0, 0, 0, 0.4f));
    // rgb() leaves out the alpha, so the colour is compared as white and its translucency is
    // checked separately.
    EXPECT_EQ(label.textColor().rgb(), QColor(Qt::white).rgb());
    EXPECT_LT(label.textColor().alphaF(), 1);
}

} // namespace
