/*
 * Drives an inline colour picker with simulated clicks and checks what it selects, reports and
 * draws. The fixture loads eight colours, sizes the picker to its own hint and records choices
 * twice, through the block and through the action signal. A click is resolved by the 24-point cell
 * it falls in: cell 0 means no colour and cell n the nth listed colour. Further tests bind the
 * selection to a model that can refuse a value and host the picker in a menu item.
 */
#include "controls/QBInlineColorPicker.h"
#include "controls/QBTextField.h"

#include "foundation/QBObjectExtensions.h"
#include "platform/QBClass.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Refuses red.
class Highlight : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Highlight)
public:
    const QVariant& color() const { return color_; }
    // The key given here has to match the registered property name and the one passed to
    // bindProperty(), or a binding would not hear of the change.
    void setColor(const QVariant& color) { setAndNotify(color_, color, u"color"); }
    bool validateValue(QVariant& value, const QString&) const override { return value.value<QColor>() != Qt::red; }

private:
    QVariant color_;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(Highlight, QBRuntimeObject, [](QBClassBuilder<Highlight>& c) {
    c.property("color", &Highlight::color, &Highlight::setColor);
})

namespace {

const QList<QColor> kEight = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::gray, Qt::black};

class ColorPickerTest : public testing::Test {
public:
    QBInlineColorPicker picker;
    QList<QColor> blocks;
    int actions = 0;

    void SetUp() override
    {
        picker.setColors(kEight);
        picker.resize(picker.sizeHint());
        // The initial selection comes before the block and the signal connection, so neither
        // recorder can hold an entry from it.
        picker.setSelectedColor(Qt::blue);
        picker.setBlock([this](QBInlineColorPicker*, const QColor& color) { blocks.append(color); });
        QObject::connect(&picker, &QBInlineColorPicker::action, [this] { ++actions; });
    }
    void release(int x, int y = 10) { QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(x, y)); }
};

TEST_F(ColorPickerTest, SwatchesAre24PointsApartAfterTheNoColourSwatch)
{
    EXPECT_EQ(picker.sizeHint(), QSize(216, 20));
    EXPECT_EQ(QBInlineColorPicker::swatchRect(3), QRectF(74, 0, 20, 20));
    struct Case {
        int x;
        QColor expected;
    };
    // The gaps belong to a cell too: the green swatch covers x 50 to 70, yet 71 still picks green
    // because 71 / 24 is 2, while 73 / 24 is 3 and picks blue.
    const Case cases[] = {{5, QColor()}, {71, Qt::green}, {73, Qt::blue}, {215, Qt::black}};
    for (const Case& c : cases) {
        release(c.x);
        EXPECT_EQ(picker.selectedColor(), c.expected) << c.x;
        EXPECT_EQ(picker.highlightedIndex(), -1);
    }
    EXPECT_EQ(blocks, QList<QColor>({QColor(), Qt::green, Qt::blue, Qt::black}));
    EXPECT_EQ(actions, 4);
}

TEST_F(ColorPickerTest, PastTheLastSwatchSelectsNoColourAndOutsideSelectsNothing)
{
    picker.resize(300, 20);
    // The cells end at x 216, so 260 lies in the empty rest of the widened picker; the click still
    // counts as a choice and runs the action.
    release(260);
    EXPECT_FALSE(picker.selectedColor().isValid());
    EXPECT_EQ(actions, 1);

    picker.setSelectedColor(Qt::blue);
    // Cell 1 is only highlighted by the press. The selection waits for the release, and y 40 is
    // below the 20-point height, so blue stays.
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(picker.highlightedIndex(), 1);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(30, 40)); // dragged out
    EXPECT_EQ(picker.selectedColor(), QColor(Qt::blue));
    EXPECT_EQ(picker.highlightedIndex(), -1);
    EXPECT_EQ(actions, 1);
}

TEST_F(ColorPickerTest, DrawsTheSelectionFrameAndLighterColoursWhenDisabled)
{
    picker.setSelectedColor(QColor());
    QImage image = picker.grab().toImage();
    EXPECT_EQ(image.pixelColor(3, 1), QColor(Qt::white)); // the no-colour swatch framed as selected
    const QColor red = image.pixelColor(2 + 24 + 10, 10);
    EXPECT_EQ(red, QColor(Qt::red));

    picker.setEnabled(false);
    image = picker.grab().toImage();
    // Pure red has no green part, so a green value above one half at the same pixel can only come
    // from a lighter drawing.
    EXPECT_GT(image.pixelColor(2 + 24 + 10, 10).greenF(), 0.5); // lighter
    release(30);
    EXPECT_FALSE(picker.selectedColor().isValid());
    EXPECT_EQ(actions, 0);
}

TEST_F(ColorPickerTest, TheBindingTakesOnlyValidatedColours)
{
    Highlight model;
    QB::bindProperty(&picker, "selectedColor", &model, "color");
    release(50); // green
    EXPECT_EQ(model.color().value<QColor>(), QColor(Qt::green));
    // A refusal protects the model only: the picker keeps showing red and still sends its action,
    // so the two sides differ afterwards.
    release(30); // red, refused
    EXPECT_EQ(model.color().value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(picker.selectedColor(), QColor(Qt::red));
    EXPECT_EQ(actions, 2);
}

TEST(QBInlineColorPicker, AnEmptyListHasOnlyTheNoColourSwatch)
{
    QBInlineColorPicker picker;
    picker.resize(picker.sizeHint());
    EXPECT_EQ(picker.sizeHint(), QSize(24, 20));
    picker.setSelectedColor(Qt::red);
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(picker.selectedColor().isValid());
}

TEST(QBInlineColorPickerMenuItem, AChoiceTriggersTheItemWithThePickerAndClosesTheMenu)
{
    QMenu menu;
    auto* item = new QBInlineColorPickerMenuItem("Highlight", &menu);
    item->picker()->setColors(kEight);
    menu.addAction(item);
    EXPECT_EQ(item->titleLabel()->stringValue(), "Highlight");
    QSignalSpy triggered(item, &QAction::triggered);
    menu.popup(QPoint(100, 100));
    // The click below needs the picker laid out on screen, so the test stops here if the menu does
    // not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QBInlineColorPicker* picker = item->picker();
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(2 + 24 * 2 + 5, 10));
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(picker->selectedColor(), QColor(Qt::green));
    EXPECT_FALSE(menu.isVisible());

    item->setEnabled(false);
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_FALSE(item->titleLabel()->isEnabled());
}

} // namespace
