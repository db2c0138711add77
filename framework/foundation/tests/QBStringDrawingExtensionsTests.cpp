/*
 * Checks text measuring and drawing by painting into an in-memory image and examining the pixels.
 * The fixture registers one known font, so sizes and positions can be stated as numbers; paint
 * builds the canvas, ink finds the bounds of the matching pixels, and drawLine joins painting to
 * the single-line call. Some tests compare two whole images, others compare ink bounds with
 * hand-computed coordinates. The clipping preference is process-wide state, which is why it is
 * reset after each test.
 */
#include "foundation/QBStringDrawingExtensions.h"

#include "platform/QBUserDefaults.h"

#include <QFontDatabase>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The expected heights and the narrow-rectangle limits below depend on this font's metrics, so
// another font would need other numbers.
const QString kDejaVuPath = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

class QBStringDrawingExtensionsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const int id = QFontDatabase::addApplicationFont(kDejaVuPath);
        ASSERT_GE(id, 0) << "fonts-dejavu-core is needed";
        family_ = QFontDatabase::applicationFontFamilies(id).value(0);
        // Qt resolves the bold name to the registered family, so text requested under either name
        // has the same glyphs. Differences in position between them then come from the drawing
        // code and not from the font.
        QFont::insertSubstitution(QStringLiteral("HelveticaNeue-Bold"), family_);
    }

    void TearDown() override
    {
        // Storing an invalid QVariant clears the preference. Without this, a test that turns
        // clipping on would change the truncation results of those that run after it.
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), QBStringDrawingClipInsteadOfTruncate);
    }

    static QFont font(qreal pointSize = 12)
    {
        QFont result(family_);
        result.setPointSizeF(pointSize);
        return result;
    }

    // Paints on a transparent canvas of the given point size and pixel ratio.
    static QImage paint(const std::function<void(QPainter*)>& draw, QSize size = QSize(200, 60), qreal ratio = 1,
                        int dotsPerInch = 96)
    {
        // The size is in points and the image in pixels: 200 x 60 at a ratio of 2 would allocate
        // 400 x 120, while the painter keeps working in points.
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // QImage stores its resolution per metre, so 96 dots per inch becomes 96 / 0.0254, rounded
        // to 3780. It has to be set before the painter is created, because Qt converts font point
        // sizes to pixels using the device's resolution.
        image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
        image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
        image.fill(Qt::transparent);
        QPainter painter(&image);
        draw(&painter);
        return image;
    }

    // The pixel rectangle of everything painted, in pixels; empty when nothing was.
    static QRect ink(const QImage& image, const std::function<bool(QRgb)>& counts = [](QRgb p) { return qAlpha(p) > 40; })
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (counts(image.pixel(x, y)))
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    static QImage drawLine(const QString& text, const QRectF& rect, QBLineBreakMode mode,
                           QBTextAlignment alignment = QBTextAlignment::Left, const QFont& withFont = font())
    {
        return paint([&](QPainter* p) { QB::drawInRect(text, p, rect, withFont, Qt::black, mode, alignment); });
    }

    static inline QString family_;
};

const QString kLongText = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running");

TEST_F(QBStringDrawingExtensionsTest, SingleLineSizeIsWholePointsCoveringTheInkAtAnyDeviceResolution)
{
    const QSizeF size = QB::singleLineSizeWithFont(QStringLiteral("Savings"), font());
    // Equal to its own ceiling means the width has no fractional part.
    EXPECT_EQ(size.width(), std::ceil(size.width()));
    EXPECT_EQ(size.height(), 14); // DejaVu Sans: ascent + descent of a 12-pixel font is 13.97

    // The size was measured once without a device, and the same text has to stay inside it at 72,
    // 96 and 144 dots per inch. The font must therefore not grow with the canvas resolution, as a
    // point-sized Qt font otherwise would.
    for (const int dpi : {72, 96, 144}) {
        const QImage image = paint([&](QPainter* p) {
            QB::drawInRect(QStringLiteral("Savings"), p, QRectF(QPointF(0, 0), size), font(), Qt::black,
                       QBLineBreakMode::Clipping, QBTextAlignment::Left);
        }, QSize(200, 60), 1, dpi);
        // Both bounds of the height matter: the upper one catches text scaled up by the
        // resolution, the lower one text that shrank or was cut off.
        const QRect box = ink(image);
        EXPECT_GE(box.left(), 0) << dpi;
        EXPECT_LE(box.right(), size.width()) << dpi;
        EXPECT_LE(box.bottom(), size.height()) << dpi;
        EXPECT_GE(box.height(), 8) << "a 12-point capital is about 9 pixels high at " << dpi;
        EXPECT_LE(box.height(), 13) << dpi;
    }
    EXPECT_EQ(QB::singleLineSizeWithFont(QString(), font()).width(), 0);
}

TEST_F(QBStringDrawingExtensionsTest, TextWiderThanANarrowRectangleIsNotDrawn)
{
    EXPECT_TRUE(ink(drawLine(QString(), QRectF(0, 0, 200, 20), QBLineBreakMode::TruncatingTail)).isEmpty());
    // The pair of widths pins the limit: at 16 points the long text is dropped altogether, at 17
    // it is drawn and clipped. Text that fits, like the "i" in 10 points, is not subject to it.
    EXPECT_TRUE(ink(drawLine(kLongText, QRectF(0, 0, 16, 20), QBLineBreakMode::TruncatingTail)).isEmpty());
    EXPECT_TRUE(ink(drawLine(kLongText, QRectF(0, 0, 16, 20), QBLineBreakMode::Clipping)).isEmpty());
    const QRect drawn = ink(drawLine(kLongText, QRectF(0, 0, 17, 20), QBLineBreakMode::Clipping));
    EXPECT_FALSE(drawn.isEmpty());
    // A rectangle 17 wide covers columns 0 to 16, so 16 is the last one that may hold ink.
    EXPECT_LE(drawn.right(), 16);
    // A short text still fits a narrow rectangle.
    EXPECT_FALSE(ink(drawLine(QStringLiteral("i"), QRectF(0, 0, 10, 20), QBLineBreakMode::TruncatingTail)).isEmpty());
}

TEST_F(QBStringDrawingExtensionsTest, TruncationModesAndTheClippingDefault)
{
    const QRectF rect(0, 0, 120, 20);
    const QImage clipped = drawLine(kLongText, rect, QBLineBreakMode::Clipping);
    const QImage tail = drawLine(kLongText, rect, QBLineBreakMode::TruncatingTail);
    const QImage head = drawLine(kLongText, rect, QBLineBreakMode::TruncatingHead);
    const QImage wrapped = drawLine(kLongText, rect, QBLineBreakMode::WordWrapping);
    // Identical images would mean that the mode was ignored, so these inequalities show that
    // clipping, tail and head truncation each take effect.
    EXPECT_NE(tail, clipped);
    EXPECT_NE(head, tail);
    for (const QImage& image : {clipped, tail, head, wrapped})
        EXPECT_LE(ink(image).right(), 120);

    // With the preference on, the truncating modes tried here render exactly as clipping does,
    // while word wrapping keeps its own result.
    QBUserDefaults::standardUserDefaults()->setBool(true, QBStringDrawingClipInsteadOfTruncate);
    EXPECT_EQ(drawLine(kLongText, rect, QBLineBreakMode::TruncatingTail), clipped);
    EXPECT_EQ(drawLine(kLongText, rect, QBLineBreakMode::TruncatingMiddle), clipped);
    EXPECT_EQ(drawLine(kLongText, rect, QBLineBreakMode::WordWrapping), wrapped);
}

TEST_F(QBStringDrawingExtensionsTest, SingleLineIsCentredOnWholePointsAndSomeFontsAreLifted)
{
    // h = 14 in a 20-point rectangle at y = 10: the box starts at round(10 + 10 - 7) = 13.
    const QImage centred = drawLine(QStringLiteral("Savings"), QRectF(0, 10, 200, 20), QBLineBreakMode::Clipping);
    const QImage boxed = drawLine(QStringLiteral("Savings"), QRectF(0, 13, 200, 14), QBLineBreakMode::Clipping);
    EXPECT_EQ(centred, boxed);

    // An odd leftover rounds half away from zero: 21 high gives 10 + 10.5 - 7 = 13.5 -> 14.
    EXPECT_EQ(ink(drawLine(QStringLiteral("Savings"), QRectF(0, 10, 200, 21), QBLineBreakMode::Clipping)).top(),
              ink(boxed).top() + 1);

    // At 12 points this family is drawn 2 points higher than the plain font. The requested family
    // name must survive the substitution for the lift to apply.
    const QFont bold(QStringLiteral("HelveticaNeue-Bold"), 12);
    const QRect plainInk = ink(drawLine(QStringLiteral("Savings"), QRectF(0, 10, 200, 20), QBLineBreakMode::Clipping,
                                        QBTextAlignment::Left, font()));
    const QRect liftedInk = ink(drawLine(QStringLiteral("Savings"), QRectF(0, 10, 200, 20), QBLineBreakMode::Clipping,
                                         QBTextAlignment::Left, bold));
    EXPECT_EQ(liftedInk.top(), plainInk.top() - 2);

    // One point larger and the lift is gone: the top matches the plain font at 13 points, so the
    // adjustment depends on size as well as on family.
    QFont boldThirteen(QStringLiteral("HelveticaNeue-Bold"));
    boldThirteen.setPointSizeF(13);
    EXPECT_EQ(ink(drawLine(QStringLiteral("Savings"), QRectF(0, 10, 200, 20), QBLineBreakMode::Clipping,
                           QBTextAlignment::Left, boldThirteen)),
              ink(drawLine(QStringLiteral("Savings"), QRectF(0, 10, 200, 20), QBLineBreakMode::Clipping,
                           QBTextAlignment::Left, font(13))));
}

TEST_F(QBStringDrawingExtensionsTest, IconAndTextArePlacedAsAGroup)
{
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    // The red icon and the black text are told apart by colour, so each can be located separately
    // in one image.
    const auto isRed = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qAlpha(p) > 200; };
    const auto isBlack = [](QRgb p) { return qAlpha(p) > 100 && qRed(p) < 60; };
    const QString text = QStringLiteral("Cash");
    const qreal textWidth = QB::singleLineSizeWithFont(text, font()).width();
    const QMarginsF insets(4, 2, 6, 2); // left 4 before the icon, right 6 between icon and text
    auto draw = [&](const QRectF& rect, QBTextAlignment alignment, const QImage& withIcon) {
        return paint([&](QPainter* p) {
            QB::drawInRect(text, p, rect, withIcon, QSizeF(16, 16), insets, font(), Qt::black,
                       QBLineBreakMode::TruncatingTail, alignment);
        });
    };

    const QImage left = draw(QRectF(10, 10, 180, 20), QBTextAlignment::Left, icon);
    // Left: 10 for the rectangle plus the 4 inset gives 14. Top: 16 centred in 20 leaves 2 above,
    // so 10 + 2 = 12.
    EXPECT_EQ(ink(left, isRed), QRect(14, 12, 16, 16));
    // 10 + 4 + 16 + 6 = 36 is where the text box begins, and the ink may start slightly later.
    EXPECT_GE(ink(left, isBlack).left(), 36);

    // Insets, icon and text are aligned as one block, so the icon's position shifts with the text
    // width. The red ink starts 4 after the group because the left inset belongs to it.
    const qreal groupWidth = 4 + 16 + 6 + textWidth;
    const int groupStart = qRound(10 + (180 - groupWidth) / 2);
    EXPECT_EQ(ink(draw(QRectF(10, 10, 180, 20), QBTextAlignment::Center, icon), isRed).left(), groupStart + 4);

    const QImage right = draw(QRectF(10, 10, 180, 20), QBTextAlignment::Right, icon);
    // The rectangle ends at 10 + 180 = 190; the group is set flush against that edge and the icon
    // follows its 4-point inset.
    EXPECT_EQ(ink(right, isRed).left(), qRound(190 - groupWidth + 4));
    EXPECT_LE(ink(right, isBlack).right(), 190);
    EXPECT_GE(ink(right, isBlack).right(), 190 - 4);

    // 16 high does not fit 14 - 2 - 2: the icon is left out and the text starts at the edge.
    const QImage tooTall = draw(QRectF(10, 10, 180, 14), QBTextAlignment::Left, icon);
    EXPECT_TRUE(ink(tooTall, isRed).isEmpty());
    // Without the icon its insets vanish too, so the text begins near 10; the allowance of 2
    // covers the blank space before the first glyph.
    EXPECT_LE(ink(tooTall, isBlack).left(), 12);

    // A big icon is fitted proportionally into the icon size.
    QImage wide(64, 32, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    // 64 x 32 scaled into 16 x 16 keeps its 2:1 shape as 16 x 8, and centring it in the 16-high
    // slot moves it down from 12 to 16.
    EXPECT_EQ(ink(draw(QRectF(10, 10, 180, 20), QBTextAlignment::Left, wide), isRed), QRect(14, 16, 16, 8));
}

TEST_F(QBStringDrawingExtensionsTest, MultipleLinesWrapAndTruncateTheLastVisibleLine)
{
    const QSizeF oneLine = QB::singleLineSizeWithFont(QStringLiteral("x"), font());
    const QSizeF all = QB::multiLinesSizeWithFont(kLongText, font(), QSizeF(100, 1000));
    EXPECT_GT(all.height(), 3 * oneLine.height());
    EXPECT_LE(all.width(), 100);
    // Room for two and a half lines counts as two: the measured height is cut back to whole lines.
    const QSizeF two = QB::multiLinesSizeWithFont(kLongText, font(), QSizeF(100, 2.5 * oneLine.height()));
    EXPECT_EQ(two.height(), 2 * oneLine.height());
    EXPECT_EQ(QB::multiLinesSizeWithFont(QStringLiteral("Cash"), font(), QSizeF(100, 100)),
              QB::singleLineSizeWithFont(QStringLiteral("Cash"), font()));

    const QImage image = paint([&](QPainter* p) {
        QB::drawMultilinesInRect(kLongText, p, QRectF(5, 5, 100, 2 * oneLine.height()), font(), Qt::black,
                             QBTextAlignment::Left);
    });
    const QRect box = ink(image);
    EXPECT_GE(box.top(), 5);
    EXPECT_LE(box.bottom(), 5 + 2 * oneLine.height());
    EXPECT_LE(box.right(), 105);
    EXPECT_GT(box.height(), oneLine.height()) << "two lines are drawn";

    // Explicit line breaks start new lines in every mode.
    EXPECT_EQ(QB::multiLinesSizeWithFont(QStringLiteral("a\nb\r\nc"), font(), QSizeF(100, 100)).height(),
              3 * oneLine.height());
}

TEST_F(QBStringDrawingExtensionsTest, ShadowIsOffsetAndBlurred)
{
    auto draw = [&](qreal blur) {
        return paint([&](QPainter* p) {
            QB::drawInRect(QStringLiteral("Savings"), p, QRectF(10, 10, 150, 20), font(), Qt::black,
                       QBLineBreakMode::TruncatingTail, QBTextAlignment::Left, Qt::red, QSizeF(0, 4), blur);
        });
    };
    // Accepts nearly transparent pixels so that the soft edge of a blur is included, while the
    // comparison with green leaves out the antialiased edges of the black text.
    const auto isRed = [](QRgb p) { return qAlpha(p) > 0 && qRed(p) > 2 * qGreen(p) + 10; };
    const QImage sharp = draw(0);
    const QRect text = ink(sharp, [](QRgb p) { return qAlpha(p) > 100 && qRed(p) < 60; });
    const QRect shadow = ink(sharp, isRed);
    ASSERT_FALSE(shadow.isEmpty());
    // The shadow has the same shape as the text, so with an offset of (0, 4) and no blur its
    // lowest row lies exactly 4 below.
    EXPECT_EQ(shadow.bottom(), text.bottom() + 4);

    const QRect soft = ink(draw(4), isRed);
    EXPECT_GT(soft.width(), shadow.width());
    EXPECT_GT(soft.bottom(), shadow.bottom());

    const QBAttributedString withoutShadow = QB::attributedStringWithFont(
        QStringLiteral("x"), font(), Qt::black, QBLineBreakMode::Clipping, QBTextAlignment::Right, QColor(), QSizeF(1, 1), 2);
    // An invalid colour switches the shadow off even though an offset and a blur radius are given.
    EXPECT_FALSE(withoutShadow.shadow.has_value());
}

TEST_F(QBStringDrawingExtensionsTest, BadInputDrawsNothingOrTheFallback)
{
    const QString huge(100000, QLatin1Char('m'));
    EXPECT_GT(QB::singleLineSizeWithFont(huge, font()).width(), 100000);
    EXPECT_GT(QB::multiLinesSizeWithFont(huge, font(), QSizeF(50, 50)).height(), 0);
    // Zero width yields an empty size, whereas a zero or negative height lifts the limit. The two
    // dimensions are treated differently on purpose in these expectations.
    EXPECT_EQ(QB::multiLinesSizeWithFont(QStringLiteral("x"), font(), QSizeF(0, 50)), QSizeF(0, 0));
    EXPECT_EQ(QB::multiLinesSizeWithFont(kLongText, font(), QSizeF(100, 0)),
              QB::multiLinesSizeWithFont(kLongText, font(), QSizeF(100, 1000)))
        << "a height of 0 sets no limit";
    EXPECT_EQ(QB::multiLinesSizeWithFont(kLongText, font(), QSizeF(100, -1)).height(),
              QB::multiLinesSizeWithFont(kLongText, font(), QSizeF(100, 1000)).height());

    // Empty and negative rectangles, a zero-height multi-line area and a null painter must all
    // return without painting; the last would crash if it were dereferenced.
    const QImage nothing = paint([&](QPainter* p) {
        QB::drawInRect(QStringLiteral("Cash"), p, QRectF(0, 0, 0, 20), font(), Qt::black, QBTextAlignment::Left);
        QB::drawInRect(QStringLiteral("Cash"), p, QRectF(0, 0, -50, -20), font(), Qt::black, QBTextAlignment::Left);
        QB::drawMultilinesInRect(QStringLiteral("Cash"), p, QRectF(0, 0, 50, 0), font(), Qt::black, QBTextAlignment::Left);
        QB::drawInRect(QStringLiteral("Cash"), nullptr, QRectF(0, 0, 50, 20), font(), Qt::black, QBTextAlignment::Left);
    });
    EXPECT_TRUE(ink(nothing).isEmpty());

    // One unbroken word of 100000 letters offers no place to wrap, so this checks that both calls
    // still confine it to 100 points.
    const QImage longLine = paint([&](QPainter* p) {
        QB::drawInRect(huge, p, QRectF(0, 0, 100, 20), font(), Qt::black, QBTextAlignment::Left);
        QB::drawMultilinesInRect(huge, p, QRectF(0, 20, 100, 40), font(), Qt::black, QBTextAlignment::Left);
    });
    EXPECT_LE(ink(longLine).right(), 100);

    // An unknown family must fall back to some usable font, giving a size above zero.
    const QFont missing(QStringLiteral("No Such Font Family"), 12);
    EXPECT_GT(QB::singleLineSizeWithFont(QStringLiteral("Cash"), missing).width(), 0);
    EXPECT_GT(QB::singleLineSizeWithFont(QStringLiteral("Cash"), missing).height(), 0);
}

} // namespace
