/*
 * Tests the button, its cell and the pop-up button: drawing by state, text forms of insets, size,
 * click handlers and bindings. Visual checks compare pixels grabbed before and after a state
 * change, so they don't rely on exact bezel colours. Handler checks send real mouse clicks to a
 * button given a size first. Switch serves as the bound model, which lets a handler report whether
 * the model was updated before it ran.
 */
#include "controls/QBButton.h"
#include "controls/QBPopUpButton.h"
#include "foundation/QBObjectExtensions.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include "ZVTestEnvironment.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Switch : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Switch)
public:
    qint64 on() const { return on_; }
    // Stores and announces under "on", the same key that the class registration and the binding
    // use; the three have to agree.
    void setOn(qint64 on) { setAndNotify(on_, on, u"on"); }

private:
    qint64 on_ = 0;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(Switch, QBRuntimeObject, [](QBClassBuilder<Switch>& c) {
    c.property("on", &Switch::on, &Switch::setOn);
})

namespace {

// A mid-grey bezel image, 20 points high, so darkening and lightening show.
QImage greyBezel()
{
    QImage image(12, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    return image;
}

QColor centreOf(QWidget& widget)
{
    const QImage shot = widget.grab().toImage();
    // Takes the middle column but row 2, near the top edge, so a title centred in the height would
    // not be sampled.
    return shot.pixelColor(shot.width() / 2, 2);
}

TEST(QBButton, BezelIsDarkenedWhilePressedAndLightenedWhenDisabledAndDimming)
{
    QBButton button;
    button.setBackgroundImage(greyBezel());
    button.resize(60, 20);
    // The plain lightness is the baseline for the pressed, disabled and undimmed checks that
    // follow.
    const int plain = centreOf(button).lightness();

    button.setDown(true);
    const int pressed = centreOf(button).lightness();
    button.setDown(false);
    EXPECT_LT(pressed, plain);

    button.setEnabled(false);
    EXPECT_GT(centreOf(button).lightness(), plain);
    // Disabling dims by default; with that turned off, a disabled bezel looks exactly like the
    // plain one.
    button.cell()->setBackgroundImageDimsWhenDisabled(false);
    EXPECT_EQ(centreOf(button).lightness(), plain);
}

TEST(QBButton, TitleColourFollowsTheState)
{
    QBButtonCell cell;
    cell.setTitleColor(Qt::blue);
    cell.setDisabledTitleColor(Qt::gray);
    // No pressed colour: a pressed enabled button keeps the title colour.
    EXPECT_EQ(cell.titleColorFor(true, true), QColor(Qt::blue));
    cell.setHighlightedTitleColor(Qt::red);
    EXPECT_EQ(cell.titleColorFor(true, true), QColor(Qt::red));
    // The first argument is the pressed state and the second the enabled state. Not pressed but
    // enabled gives the title colour, while pressed but disabled is left untested and (true,
    // false) here gives the disabled colour.
    EXPECT_EQ(cell.titleColorFor(false, true), QColor(Qt::blue));
    EXPECT_EQ(cell.titleColorFor(true, false), QColor(Qt::gray));
}

TEST(QBButton, ShadowOffsetIsStoredWithYNegatedAndInsetsHaveATextForm)
{
    QBButton button;
    button.setTitleShadowOffset(QSizeF(1, 2));
    EXPECT_EQ(button.titleShadowOffset(), QSizeF(1, -2));
    // An offset alone sets no shadow colour.
    EXPECT_FALSE(button.titleShadowColor().isValid());

    button.setCapInsetsComponents("1 2 3 4");
    EXPECT_EQ(button.capInsets(), QMarginsF(2, 1, 4, 3)); // left, top, right, bottom
    EXPECT_EQ(button.capInsetsComponents(), "1.000000 2.000000 3.000000 4.000000");
    // A wrong number of parts or a doubled space is refused, and the previous insets stay as they
    // were.
    for (const char* bad : {"1 2 3", "1 2 3 4 5", "1  2 3 4"}) {
        button.setCapInsetsComponents(bad);
        EXPECT_EQ(button.capInsets(), QMarginsF(2, 1, 4, 3)) << bad;
    }
    {
        // The text form is the same in every locale.
        ZVTestEnvironment::ScopedLocale german("de_DE");
        // German writes decimals with a comma, yet "0.5" must still be read as a half and written
        // back with a point.
        button.setContentInsetsComponents("0.5 5 0 5");
        EXPECT_EQ(button.contentInsetsComponents(), "0.500000 5.000000 0.000000 5.000000");
    }
    button.setContentInsetsComponents("0 5 0 5");
    // The order is top, left, bottom, right, so 5 comes off each side: the 50 wide bounds become
    // 40 wide, starting at x = 5.
    EXPECT_EQ(button.cell()->drawingRectForBounds(QRectF(0, 0, 50, 20)), QRectF(5, 0, 40, 20));
}

TEST(QBButton, HeightNeverFallsBelowTheBackgroundImage)
{
    QImage tall(10, 40, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::gray);
    for (const QString& title : {QString(), QStringLiteral("Short"), QStringLiteral("A much longer title")}) {
        // A fresh button for each title, including an empty one, so the 40 high image alone has to
        // hold the height up.
        QBButton button;
        button.setTitle(title);
        button.setBackgroundImage(tall);
        EXPECT_GE(button.sizeHint().height(), 40) << title.toStdString();
    }
}

TEST(QBButton, HandlerRunsWithTheButtonUntilCleared)
{
    QList<QBButton*> calls;
    QBButton* button = QBButton::buttonWithTitle("Go", [&calls](QBButton* sender) { calls.append(sender); });
    // The factory's button has no parent here, so the pointer frees it on every way out of the
    // test.
    std::unique_ptr<QBButton> owner(button);
    button->resize(60, 24);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls, QList<QBButton*>({button, button}));

    // A null block removes the handler; the next click must leave the count at 2.
    button->setBlock(nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls.size(), 2);
}

TEST(QBButton, HandlerSeesTheModelAfterTheStateBinderPushed)
{
    Switch model;
    QBButton button;
    button.setCheckable(true);
    button.resize(60, 24);
    QB::bindProperty(&button, "state", &model, "on");
    QList<qint64> seen;
    button.setBlock([&seen, &model](QBButton*) { seen.append(model.on()); });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    // The model starts at 0 and each click toggles it. Seeing 1 and then 0 means the binding wrote
    // first; a handler that ran before it would have seen 0 and then 1.
    EXPECT_EQ(seen, QList<qint64>({1, 0}));
}

TEST(QBButton, TitleIsShownAsWritten)
{
    QBButton button;
    button.setTitle("Tom & Jerry");
    EXPECT_EQ(button.title(), "Tom & Jerry");
    EXPECT_TRUE(button.text().isEmpty()); // drawn by the button, never parsed for a mnemonic
}

TEST(QBPopUpButton, TitleColoursAndShadowAreKeptAndDrawn)
{
    QBPopUpButton popUp;
    popUp.addItemsWithTitles({"Monthly"});
    popUp.selectItemAtIndex(0);
    popUp.setTitleShadowOffset(QSizeF(0, 1));
    // The pop-up button stores the offset with y negated as well, so 1 reads back as -1.
    EXPECT_EQ(popUp.titleShadowOffset(), QSizeF(0, -1));
    popUp.setTitleColor(QColor(255, 0, 0));
    popUp.setDisabledTitleColor(QColor(0, 0, 255));
    popUp.resize(120, 26);

    // Counts the matching pixels of a new grab, so each call reflects the pop-up's state at that
    // moment.
    const auto countOf = [&popUp](auto isColour) {
        const QImage shot = popUp.grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += isColour(shot.pixelColor(x, y)) ? 1 : 0;
        return count;
    };
    // The limits are loose because smoothed text edges mix the title colour with the background.
    const auto reddish = [](const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
    const auto bluish = [](const QColor& c) { return c.blue() > 150 && c.green() < 90 && c.red() < 90; };
    EXPECT_GT(countOf(reddish), 0);
    EXPECT_EQ(countOf(bluish), 0);
    popUp.setEnabled(false);
    // Disabling has to replace the title colour altogether, not draw the blue over some of the
    // red.
    EXPECT_EQ(countOf(reddish), 0);
    EXPECT_GT(countOf(bluish), 0);
}

} // namespace
