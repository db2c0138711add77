/*
 * Exercises a text field that edits through an inner line edit, from typing and focus changes to
 * commits, bindings, layout and drawing. Typed text is committed when the focus leaves or Return
 * is pressed: it goes to the bound model properties, then to the block, then to the action signal.
 * NamedThing records what reaches the model, and UpperCaseTransformer tells shown text from stored
 * text. The fixture TextFieldTest puts the field between two line edits; its window must be active
 * before focus changes mean anything. The labels built on the field are checked for fonts and
 * colours.
 */
#include "controls/QBBottomBarLabel.h"
#include "controls/QBModalPanelLabel.h"
#include "controls/QBTextField.h"

#include "foundation/QBDateFormatter.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "foundation/QBValueTransformer.h"
#include "platform/QBClass.h"
#include "platform/QBUserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A model whose "name" refuses the text "refused" and records every write.
class NamedThing : public QBRuntimeObject {
    QB_RUNTIME_CLASS(NamedThing)
public:
    const QString& name() const { return name_; }
    void setName(const QString& name)
    {
        // Recorded before the value is compared or stored, so that writing an equal value would
        // show up too.
        writes.append(QStringLiteral("name"));
        setAndNotify(name_, name, u"name");
    }
    const QString& label() const { return label_; }
    void setLabel(const QString& label)
    {
        writes.append(QStringLiteral("label"));
        setAndNotify(label_, label, u"label");
    }
    bool validateValue(QVariant& value, const QString& keyPath) const override
    {
        // Only "name" can be refused; "label" takes any value. The value itself is left as it is.
        return keyPath != "name" || value.toString() != "refused";
    }
    QStringList writes;

private:
    QString name_;
    QString label_;
};

// Upper case shown, lower case stored.
class UpperCaseTransformer : public QBValueTransformer {
public:
    // Model text "paid" is shown as "PAID". Typed "Rent" is stored as "rent" and comes back as
    // "RENT", so the tests can see that a value made the round trip.
    QVariant transformedValue(const QVariant& value) const override { return value.toString().toUpper(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override { return value.toString().toLower(); }
};

} // namespace

// The names registered here are the ones used by the bindings and by setAndNotify().
QB_DEFINE_RUNTIME_CLASS(NamedThing, QBRuntimeObject, [](QBClassBuilder<NamedThing>& c) {
    c.property("name", &NamedThing::name, &NamedThing::setName);
    c.property("label", &NamedThing::label, &NamedThing::setLabel);
})

namespace {

// One pass may post further events, for example on a focus change, so a few passes are made before
// a test looks at the result.
void settle()
{
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
}

// A window with a field between two line edits, so that the focus can pass through it.
class TextFieldTest : public testing::Test {
public:
    // Declared first because the three fields below are created with it as their parent; it
    // deletes them.
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    QBTextField* field = new QBTextField(&window);
    QLineEdit* after = new QLineEdit(&window);
    NamedThing model;
    QStringList events;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window, so a test cannot go on without it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Two bindings on one field, "name" first: the order in which a commit writes them is
        // checked against this order.
        QB::bindProperty(field, "stringValue", &model, "name");
        QB::bindProperty(field, "objectValue", &model, "label");
        field->setBlock([this](QBTextField*, const QString& text, const QVariant&) { events.append("block " + text); });
        QObject::connect(field, &QBTextField::action, [this] { events.append("action"); });
        // Writes made while binding are dropped, so that the list holds just what the test itself
        // causes.
        model.writes.clear();
        before->setFocus();
        settle();
    }
    // The key must go to the widget that has the focus. While the field is editing that is its
    // editor(), not the field.
    void tab(QWidget* from, bool backwards = false)
    {
        QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
    }
};

TEST_F(TextFieldTest, TabbingThroughEditsButCommitsNothing)
{
    tab(before);
    ASSERT_TRUE(field->isEditing());
    EXPECT_TRUE(field->editor()->isVisible());
    tab(field->editor());
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->editor()->isVisible());
    EXPECT_TRUE(after->hasFocus());
    tab(after, true);
    ASSERT_TRUE(field->isEditing());
    tab(field->editor(), true);
    EXPECT_TRUE(before->hasFocus());
    // Checked after a pass in each direction: entering and leaving without typing reaches neither
    // the block, the signal nor the model.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(model.writes.isEmpty());
}

TEST_F(TextFieldTest, TypingThenDeletingStillCommitsBindersThenBlockThenAction)
{
    tab(before);
    QTest::keyClicks(field->editor(), "x");
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    // The text is empty again as at the start, but the mark records that the user typed and not
    // that the text differs.
    EXPECT_TRUE(field->isEdited());
    tab(field->editor());
    // The text is the one the model already had: the binders find nothing to write.
    EXPECT_TRUE(model.writes.isEmpty());
    EXPECT_EQ(events, QStringList({"block ", "action"}));

    events.clear();
    model.writes.clear();
    tab(after, true);
    QTest::keyClicks(field->editor(), "Lunch");
    QTest::keyClick(field->editor(), Qt::Key_Return); // commits and edits on
    EXPECT_EQ(model.name(), "Lunch");
    EXPECT_EQ(model.label(), "Lunch");
    EXPECT_EQ(model.writes, QStringList({"name", "label"}));
    EXPECT_EQ(events, QStringList({"block Lunch", "action"}));
    // Return commits without ending the editing, and clears the edited mark.
    EXPECT_TRUE(field->isEditing());
    EXPECT_FALSE(field->isEdited());
}

TEST_F(TextFieldTest, ABlockReplacedByNoneIsNotCalledAndNoActionWithoutTyping)
{
    // Clears the block set up by the fixture; the binding and the action signal must still work
    // without it.
    field->setBlock(nullptr);
    tab(before);
    QTest::keyClicks(field->editor(), "a");
    tab(field->editor());
    EXPECT_EQ(events, QStringList({"action"}));
    EXPECT_EQ(model.name(), "a");
}

TEST(QBTextField, ReturnInADialogCommitsThenPressesTheDefaultButton)
{
    NamedThing model;
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QBTextField(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    // QDialog presses its default button on Return, so the key has to get past the field after the
    // commit.
    ok->setDefault(true);
    layout->addWidget(field);
    layout->addWidget(ok);
    QB::bindProperty(field, "stringValue", &model, "name");
    QSignalSpy accepted(ok, &QPushButton::clicked);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Starts the editing, so that the keys below can be sent to editor().
    field->makeFirstResponder();
    settle();
    QTest::keyClicks(field->editor(), "Rent");
    QTest::keyClick(field->editor(), Qt::Key_Return);
    // Both effects come from one key press: the model has the text and the button was clicked
    // once.
    EXPECT_EQ(model.name(), "Rent");
    EXPECT_EQ(accepted.count(), 1);
}

TEST(QBTextField, SendActionWritesTheValueBindingOnlyWhenValidAndShowsItTransformed)
{
    // Registered under its name first, because the binding below refers to it by that name.
    QBValueTransformer::setValueTransformer(std::make_shared<UpperCaseTransformer>(), "UpperCaseTestTransformer");
    NamedThing model;
    model.setName("paid");
    QBTextField field;
    QB::bindProperty(&field, "value", &model, "name", "UpperCaseTestTransformer");
    // Binding shows the value the model already had, passed through the transformer.
    EXPECT_EQ(field.stringValue(), "PAID");
    QStringList events;
    field.setBlock([&](QBTextField*, const QString& text, const QVariant&) { events.append("block " + text); });
    QObject::connect(&field, &QBTextField::action, [&] { events.append("action"); });

    field.setStringValue("Rent");
    field.sendAction();
    // "Rent" is reversed to "rent" for the model, and the field then shows it transformed again as
    // "RENT".
    EXPECT_EQ(model.name(), "rent");
    EXPECT_EQ(field.stringValue(), "RENT");
    // Here the action comes before the block, the reverse of a commit by typing, and the block
    // gets the text as shown after the write.
    EXPECT_EQ(events, QStringList({"action", "block RENT"}));

    events.clear();
    // Reversed to "refused", which the model's validation turns down. The model keeps "rent" and
    // the field keeps its text, yet the action and the block still run.
    field.setStringValue("REFUSED");
    field.sendAction();
    EXPECT_EQ(model.name(), "rent"); // refused by the model
    EXPECT_EQ(field.stringValue(), "REFUSED");
    EXPECT_EQ(events, QStringList({"action", "block REFUSED"}));
}

TEST(QBTextField, ShadowOffsetIsStoredNegatedAndAccessoriesShrinkTheText)
{
    QBTextField field;
    // The x offset is kept and the sign of y is turned: (1, 2) is read back as (1, -2).
    field.setTextShadowOffset(QPointF(1, 2));
    EXPECT_EQ(field.textShadowOffset(), QPointF(1, -2));
    EXPECT_FALSE(field.textShadowColor().isValid()); // a plain shadow was made first

    field.setBezeled(false);
    field.resize(200, 22);
    const QRect bounds = field.rect();
    const QRect plain = field.drawingRectForBounds(bounds);
    const QSize plainSize = field.cellSize();
    // On the stack but a child of the field: it is declared after the field, so it is destroyed
    // first and takes itself off the field's children.
    QWidget left(&field);
    left.resize(20, 10);
    field.setLeftAccessoryView(&left);
    // The accessory's width of 20 plus a gap of 3. The right edge stays put, the cell grows by the
    // same 23, and rawCellSize() leaves accessories out.
    EXPECT_EQ(field.drawingRectForBounds(bounds).left(), plain.left() + 23);
    EXPECT_EQ(field.drawingRectForBounds(bounds).right(), plain.right());
    EXPECT_EQ(field.cellSize().width(), plainSize.width() + 23);
    EXPECT_EQ(field.rawCellSize(), plainSize);
    left.resize(0, 10); // set but empty: the text keeps its room, the size still grows by the gap
    EXPECT_EQ(field.drawingRectForBounds(bounds), plain);
    EXPECT_EQ(field.cellSize().width(), plainSize.width() + 3);

    QWidget right(&field);
    right.resize(16, 10);
    field.setRightAccessoryView(&right);
    // 16 plus the gap of 3, taken from the right edge this time.
    EXPECT_EQ(field.drawingRectForBounds(bounds).right(), plain.right() - 19);
}

TEST(QBTextField, AccessoriesFollowTheEnabledAndHiddenStates)
{
    QWidget window;
    auto* field = new QBTextField(&window);
    auto* button = new QPushButton(field);
    field->setRightAccessoryView(button);
    window.show();
    field->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    field->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    field->setHidden(true);
    // Hiding a parent does not set isHidden() on its children, so the field must have hidden the
    // button itself.
    EXPECT_TRUE(button->isHidden());
    field->setHidden(false);
    EXPECT_TRUE(button->isVisible());
}

TEST(QBTextField, TextColourByStateAndRow)
{
    QBTextField field;
    field.setTextColor(Qt::blue);
    struct Case {
        bool enabled, bezeled;
        QBTextField::BackgroundStyle style;
        QColor expected;
    };
    // Depends on the palette in use, so it is read and not written down as a fixed colour.
    const QColor disabled = field.palette().color(QPalette::Disabled, QPalette::Text);
    // Being disabled wins over the row style. White needs an enabled field without a bezel on an
    // emphasized row; the other enabled cases keep the assigned blue.
    const Case cases[] = {
        {false, false, QBTextField::Emphasized, disabled},
        {false, true, QBTextField::Light, disabled},
        {true, false, QBTextField::Emphasized, Qt::white},
        {true, true, QBTextField::Emphasized, Qt::blue},
        {true, false, QBTextField::Light, Qt::blue},
    };
    for (const Case& c : cases) {
        field.setEnabled(c.enabled);
        field.setBezeled(c.bezeled);
        field.setBackgroundStyle(c.style);
        EXPECT_EQ(field.textColor(), c.expected) << c.enabled << c.bezeled << c.style;
    }
}

TEST(QBTextField, ABorderlessFieldFillsItsBackgroundOnlyWhileEditing)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette colours = window.palette();
    // Red stands for the window showing through and blue for the field's own fill. The field
    // inherits both from the window.
    colours.setColor(QPalette::Window, QColor(200, 0, 0));
    colours.setColor(QPalette::Base, QColor(0, 0, 200));
    window.setPalette(colours);
    auto* field = new QBTextField(&window);
    field->setBezeled(false);
    field->setGeometry(0, 0, 120, 24);
    window.resize(120, 24);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // As the only input in the window the field may have received the focus when it was shown, so
    // it is taken away to start outside editing.
    field->editor()->clearFocus();
    settle();
    ASSERT_FALSE(field->isInEdit());
    // The leftmost column at half of the field's height of 24, beside the inner line edit.
    EXPECT_EQ(window.grab().toImage().pixelColor(0, 12), QColor(200, 0, 0));
    field->makeFirstResponder();
    settle();
    ASSERT_TRUE(field->isEditing());
    // Beside the line edit, the field's own drawing.
    EXPECT_EQ(window.grab().toImage().pixelColor(0, 12), QColor(0, 0, 200));
    // The field is still editing here, so the bezel alone accounts for the change at that pixel.
    field->setBezeled(true);
    EXPECT_NE(window.grab().toImage().pixelColor(0, 12), QColor(0, 0, 200));
}

TEST(QBTextField, EmptyLabelsTakeNoHeightAndWrappingLabelsFollowTheirWidth)
{
    QBTextField label;
    label.setEditable(false);
    label.setBezeled(false);
    // An empty label that cannot be edited or framed collapses to nothing. Once editable it needs
    // a line's height, since there must be room to type.
    EXPECT_EQ(label.sizeHint().height(), 0);
    label.setEditable(true);
    EXPECT_GT(label.sizeHint().height(), 0);
    label.setEditable(false);
    label.setStringValue("Text");
    EXPECT_GT(label.sizeHint().height(), 0);

    // Shown first because a hidden widget gets its resize events late, and the wrapping width is
    // taken from the resizes below.
    label.show();
    label.setWraps(true);
    label.setStringValue("A long label that wraps over several lines when it is narrow");
    label.resize(300, 20);
    EXPECT_EQ(label.preferredMaxLayoutWidth(), 300);
    // Kept from the wide layout: at 80 the same text needs more lines, so the size hint must
    // exceed it.
    const int wide = label.heightForWidth(300);
    label.resize(80, 20);
    EXPECT_EQ(label.preferredMaxLayoutWidth(), 80);
    EXPECT_GT(label.sizeHint().height(), wide);
}

TEST(QBTextField, FormatterRefusedTextIsKeptAsTypedAndNoneIsTheEmptyText)
{
    QBTextField field;
    field.setFormatter(std::make_unique<QBDateFormatter>());
    field.setStringValue("3/5/24");
    // Text the formatter can read is held as a date, while the field still shows it as a string.
    EXPECT_EQ(field.objectValue().metaType(), QMetaType::fromType<QDateTime>());
    EXPECT_EQ(field.stringValue(), "3/5/24");
    field.setStringValue("lunch");
    // Text it cannot read is kept as a plain string value and not dropped.
    EXPECT_EQ(field.objectValue(), QVariant("lunch"));
    EXPECT_EQ(field.stringValue(), "lunch");
    field.setStringValue(QString());
    EXPECT_EQ(field.stringValue(), "");
    // A null string comes back as an empty one that is not null, while the object value becomes
    // invalid: no value is told apart from an empty text.
    EXPECT_FALSE(field.stringValue().isNull());
    EXPECT_FALSE(field.objectValue().isValid());
}

TEST(QBTextField, BarAndPanelLabelsTakeTheirFontsAndColours)
{
    QBBottomBarLabel bar;
    EXPECT_TRUE(bar.font().bold());
    EXPECT_EQ(bar.font().pointSizeF(), 12);
    // The label picks its colour by how light the window colour is: a fixed dark grey on 236, and
    // the palette's WindowText on 30. Setting a palette is enough to have it chosen again.
    QPalette light = bar.palette();
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    bar.setPalette(light);
    EXPECT_NEAR(bar.assignedTextColor().redF(), 0.15, 0.001);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    bar.setPalette(dark);
    EXPECT_EQ(bar.assignedTextColor(), QColor(230, 230, 230));

    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // The defaults are shared, so a stored size is removed first to see the built-in 14.
    defaults->removeObjectForKey(QBModalPanelLabel::FontSizeKey);
    QBModalPanelLabel panel;
    EXPECT_EQ(panel.font().pointSizeF(), 14);
    EXPECT_EQ(panel.font().weight(), QFont::Light);
    panel.setPalette(light);
    EXPECT_NEAR(panel.assignedTextColor().redF(), 0.4, 0.001);
    panel.setPalette(dark);
    EXPECT_NEAR(panel.assignedTextColor().redF(), 0.8, 0.001);
    // The value comes before the key. The panel already exists and must pick up the new size
    // without being told.
    defaults->setDouble(17, QBModalPanelLabel::FontSizeKey);
    EXPECT_EQ(panel.font().pointSizeF(), 17);
    // Removed again, so that the stored 17 does not reach later tests.
    defaults->removeObjectForKey(QBModalPanelLabel::FontSizeKey);
}

} // namespace

TEST(QBTextField, AnEmptyFieldDrawsItsPlaceholderOutsideEditing)
{
    // Looks for a pixel of exactly the placeholder's red. One fully covered pixel is enough;
    // blended glyph edges do not match.
    const auto drawsPlaceholder = [](QBTextField& field) {
        const QImage image = field.grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(255, 0, 0))
                    return true;
        return false;
    };
    QBTextField field;
    QPalette colours = field.palette();
    colours.setColor(QPalette::PlaceholderText, QColor(255, 0, 0));
    field.setPalette(colours);
    field.setBezeled(true);
    field.resize(120, 24);
    EXPECT_FALSE(drawsPlaceholder(field)) << "no placeholder, nothing drawn";
    // Set on the inner editor although the field is not being edited: the field has to draw the
    // text itself then.
    field.editor()->setPlaceholderText(QStringLiteral("Minimum"));
    EXPECT_TRUE(drawsPlaceholder(field));
    field.setStringValue(QStringLiteral("12"));
    EXPECT_FALSE(drawsPlaceholder(field)) << "a value hides it";
}
