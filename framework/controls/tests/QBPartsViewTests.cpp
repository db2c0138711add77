/*
 * Checks how a bar is divided among parts by their ratios, and how it warns, caches, handles
 * clicks and opens its pop-up editor. Share is a part whose ratio can change and announce it;
 * RecordingPartsView notes the arguments of the drawing hooks and passes them on to the base
 * class, so geometry can be compared as rectangles instead of pixels. The fixture fixes the image
 * scale at 1 for each test, which keeps points and pixels equal.
 */
#include "controls/QBPartsView.h"

#include "controls/QBPart.h"
#include "foundation/QBImageCanvas.h"
#include "foundation/QBImageExtensions.h"
#include "platform/QBRuntimeObject.h"
#include "window/QBViewController.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Ratios are given as text so that values such as 0.3, or one with more digits than a double
// holds, aren't rounded on the way in.
QBDecimal dec(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

class Share : public QBRuntimeObject, public QBPart {
public:
    explicit Share(std::optional<QBDecimal> ratio) : ratio_(ratio) {}
    std::optional<QBDecimal> ratio() const override { return ratio_; }
    QBRuntimeObject* observableObject() override { return this; }
    // The new value is stored before the change is announced, so an observer that reads the ratio
    // back gets the new one. The view's cache depends on this announcement.
    void setRatio(std::optional<QBDecimal> ratio)
    {
        ratio_ = ratio;
        didChangeValueForKey(u"ratio");
    }

private:
    std::optional<QBDecimal> ratio_;
};

// Records what the hooks were asked to draw.
class RecordingPartsView : public QBPartsView {
public:
    QList<std::pair<QBPart*, QRectF>> drawnParts;
    QList<QRectF> backgrounds;
    QList<double> separators;
    QString toolTip = QStringLiteral("tip");

    void drawBackgroundForPart(QPainter* painter, QBPart* part, const QRectF& rect) override
    {
        // A null part stands for the rest of the bar that no part covers. Backgrounds drawn for
        // real parts are passed on but not recorded.
        if (!part)
            backgrounds << rect;
        QBPartsView::drawBackgroundForPart(painter, part, rect);
    }
    void drawPart(QPainter* painter, QBPart* part, const QRectF& rect) override
    {
        drawnParts << std::pair{part, rect};
        QBPartsView::drawPart(painter, part, rect);
    }
    void drawSeparatorAtPoint(QPainter* painter, double c) override
    {
        separators << c;
        QBPartsView::drawSeparatorAtPoint(painter, c);
    }
    // The same text for each part, so the number of tool tip areas depends on the segments alone.
    QString toolTipForPart(QBPart*) const override { return toolTip; }

    // Starts from empty records and drops the cache first; otherwise a stored image could be
    // reused without the hooks being called, leaving the records empty.
    void render()
    {
        drawnParts.clear();
        backgrounds.clear();
        separators.clear();
        invalidateCache();
        QBImageCanvas canvas(size(), 1);
        drawInPainter(canvas.painter());
        last = canvas.image();
    }
    QImage last;
};

class PartsViewTest : public ::testing::Test {
protected:
    void SetUp() override { QBGraphicsSetImageScale(1); }
    // Sets the scale back to 0 so that the fixed value doesn't carry over into tests outside this
    // fixture.
    void TearDown() override { QBGraphicsSetImageScale(0); }
};

// Half of 101 is 50.5, rounded to 51 for both parts. The second would end at 102, so it is cut to
// the 50 that are left. The end of the bar gets no separator.
TEST_F(PartsViewTest, SegmentLengthsAreRoundedAndLimitedToTheRoomLeft)
{
    Share a(dec("0.5")), b(dec("0.5"));
    RecordingPartsView view;
    view.resize(101, 20);
    view.setParts({&a, &b});
    view.render();
    ASSERT_EQ(view.drawnParts.size(), 2);
    EXPECT_EQ(view.drawnParts[0].second, QRectF(0, 0, 51, 20));
    EXPECT_EQ(view.drawnParts[1].second, QRectF(51, 0, 50, 20));
    EXPECT_EQ(view.separators, QList<double>{51});
    EXPECT_TRUE(view.backgrounds.isEmpty()); // no rest
}

// Over a length of 100, 0.3 gives 30 and 0.001 gives 0.1, which rounds to nothing. The remaining
// 70 are drawn as one background starting at 30.
TEST_F(PartsViewTest, ARestIsBackgroundWithASeparatorAtItsStart)
{
    Share a(dec("0.3")), zero(dec("0.001")), none(std::nullopt);
    RecordingPartsView view;
    view.resize(100, 20);
    view.setParts({&a, &zero, &none});
    view.render();
    ASSERT_EQ(view.drawnParts.size(), 1); // rounded to 0 or no ratio: no segment
    EXPECT_EQ(view.backgrounds, QList<QRectF>{QRectF(30, 0, 70, 20)});
    EXPECT_EQ(view.separators, QList<double>{30});
    ASSERT_EQ(view.toolTipSegments().size(), 1); // no tool tip without a segment
    EXPECT_EQ(view.toolTipSegments()[0].part, &a);
}

TEST_F(PartsViewTest, WarningWhenTheTotalLeavesZeroToOne)
{
    const auto warns = [](std::initializer_list<const char*> ratios) {
        // Owns the parts, while the list and the view hold plain pointers. It is declared before
        // the view, so it is destroyed after it.
        std::vector<std::unique_ptr<Share>> shares;
        QList<QBPart*> parts;
        for (const char* r : ratios) {
            shares.push_back(std::make_unique<Share>(dec(r)));
            parts << shares.back().get();
        }
        QBPartsView view;
        view.resize(100, 40);
        view.setParts(parts);
        QBImageCanvas canvas(view.size(), 1);
        view.drawInPainter(canvas.painter());
        const QImage image = canvas.image();
        // The warning image's yellow at the middle of the bar.
        const QColor c = image.pixelColor(50, 24);
        return c.red() > 200 && c.green() > 120 && c.blue() < 80;
    };
    // The sum is 1.1 here and exactly 1 in the next case: both limits belong to the allowed range,
    // and only a total beyond them warns.
    EXPECT_TRUE(warns({"0.6", "0.5"}));
    EXPECT_FALSE(warns({"0.5", "0.5"}));
    EXPECT_TRUE(warns({"-0.2"}));
    // Rounded to 30 places, a hair above 1 is still 1.
    EXPECT_FALSE(warns({"0.5", "0.5000000000000000000000000000000001"}));
}

// Dimming belongs to the cached way of drawing: the same disabled view gives alpha 0.5 with the
// cache and full alpha without it.
TEST_F(PartsViewTest, DisabledCachedBarIsDimmed)
{
    Share a(dec("1"));
    QBPartsView view;
    view.resize(100, 20);
    view.setParts({&a});
    view.setEnabled(false);
    QBImageCanvas canvas(view.size(), 1);
    view.drawInPainter(canvas.painter());
    EXPECT_NEAR(canvas.image().pixelColor(50, 10).alphaF(), 0.5, 0.02);
    view.setUsesCache(false); // printing: never dimmed
    // A second, empty canvas is needed, since drawing over the half-transparent result would mix
    // the two.
    QBImageCanvas direct(view.size(), 1);
    view.drawInPainter(direct.painter());
    EXPECT_EQ(direct.image().pixelColor(50, 10).alpha(), 255);
}

TEST_F(PartsViewTest, ObservedChangesDropTheCacheAndEqualPartsChangeNothing)
{
    Share a(dec("0.5"));
    QBPartsView view;
    view.resize(100, 20);
    view.setParts({&a});
    QBImageCanvas canvas(view.size(), 1);
    view.drawInPainter(canvas.painter());
    ASSERT_FALSE(view.cache().isNull());
    // A new list holding the same pointer counts as equal, so setting it again costs no redraw.
    view.setParts({&a}); // equal: the cache stays
    EXPECT_FALSE(view.cache().isNull());
    // No drawing happens in between: the cache must go as soon as the ratio announces its change,
    // not at the next paint.
    a.setRatio(dec("0.7"));
    EXPECT_TRUE(view.cache().isNull());
}

TEST_F(PartsViewTest, ClickSendsTheActionOnlyOnReleaseInsideAndNeverWhenDisabled)
{
    Share a(dec("1"));
    QBPartsView view;
    view.resize(100, 20);
    view.setParts({&a});
    int actions = 0;
    view.setAction([&actions](QBPartsView*) { ++actions; });
    view.show();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_TRUE(view.isClicked());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_FALSE(view.isClicked());
    EXPECT_EQ(actions, 1);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 10));
    // At x = 150 the release is outside the 100-wide view, so the press is abandoned and the count
    // stays at 1.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(actions, 1);
    view.setEnabled(false);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(actions, 1);
}

// The length now runs along the height: 0.25 of 100 puts the second part at y = 25 with 75 left,
// across the full width of 20.
TEST_F(PartsViewTest, VerticalBarsRunTopToBottom)
{
    Share a(dec("0.25")), b(dec("0.75"));
    RecordingPartsView view;
    view.resize(20, 100);
    view.setVertical(true);
    view.setParts({&a, &b});
    view.render();
    ASSERT_EQ(view.drawnParts.size(), 2);
    EXPECT_EQ(view.drawnParts[1].second, QRectF(0, 25, 20, 75));
    EXPECT_EQ(view.borderBlendMode(), 1);
}

TEST_F(PartsViewTest, AClickOpensThePopupEditorWithACopyOfTheBar)
{
    Share a(dec("0.4")), b(dec("0.6"));
    QWidget window;
    window.resize(300, 200);
    // The window is the parent and deletes the view, so the test must not.
    auto* view = new QBPartsView(&window);
    view->setGeometry(10, 10, 200, 20);
    view->setParts({&a, &b});
    int accessories = 0;
    // Counts how often an editor is opened. The controller is handed over as a unique_ptr, so the
    // test keeps no pointer to it.
    view->setCreateAccessoryControllerBlock([&accessories](QBPartsView*) {
        ++accessories;
        auto controller = std::make_unique<QBViewController>();
        controller->view()->resize(200, 80);
        return controller;
    });
    window.show();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(50, 10));
    ASSERT_NE(view->popupView(), nullptr);
    EXPECT_EQ(accessories, 1);
    EXPECT_EQ(view->popupView()->parts(), view->parts());
    EXPECT_EQ(view->popupView()->size(), view->size());
    EXPECT_EQ(view->popupWindow()->y(), view->mapToGlobal(QPoint(0, 0)).y());
    // Clicks inside the pop-up's copy do nothing.
    QBPartsView* copy = view->popupView();
    // A count still at 1 shows that the copy doesn't open an editor of its own.
    QTest::mouseClick(copy, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(accessories, 1);
    Share c(dec("1"));
    // While the pop-up is open, new parts given to the original must reach the copy too.
    view->setParts({&c});
    EXPECT_EQ(copy->parts(), QList<QBPart*>{&c});
    // Closing makes popupView() null again, so the pointer saved in copy must not be used from
    // here on.
    view->popupWindow()->closeWindow();
    EXPECT_EQ(view->popupView(), nullptr);
}

TEST_F(PartsViewTest, AZeroSizedViewDrawsNothing)
{
    Share a(dec("0.5"));
    RecordingPartsView view;
    view.resize(0, 0);
    view.setParts({&a});
    // The painter needs a device with at least one pixel, which the view's own size of 0 × 0
    // couldn't supply. drawInPainter is called directly instead of through render(), which makes
    // its canvas from that size.
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.drawInPainter(&painter);
    EXPECT_TRUE(view.drawnParts.isEmpty());
}

} // namespace
