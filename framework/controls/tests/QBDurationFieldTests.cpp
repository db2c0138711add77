/*
 * Checks a field that edits a count together with a pop-up button for its unit, and reads the two
 * back as one duration. The fixture binds the field to a model and counts its actions, so a test
 * can tell a choice that commits at once from one that waits for the end of an edit. Units are
 * addressed by pop-up index, from day at 0 to year at 3, and an index of -1 means that no unit is
 * chosen.
 */
#include "controls/QBDurationField.h"
#include "controls/QBPopUpButton.h"

#include "foundation/QBDuration.h"
#include "foundation/QBObjectExtensions.h"
#include "platform/QBClass.h"
#include "platform/QBLocalizedString.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The model end of the binding: its frequency shows what the field has committed.
class Schedule : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Schedule)
public:
    const QVariant& frequency() const { return frequency_; }
    void setFrequency(const QVariant& frequency) { setAndNotify(frequency_, frequency, u"frequency"); }

private:
    QVariant frequency_;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(Schedule, QBRuntimeObject, [](QBClassBuilder<Schedule>& c) {
    c.property("frequency", &Schedule::frequency, &Schedule::setFrequency);
})

namespace {

void settle()
{
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
}

QStringList titles(QBPopUpButton* button)
{
    QStringList result;
    for (int i = 0; i < button->numberOfItems(); ++i)
        result.append(button->itemAtIndex(i)->text());
    return result;
}

QVariant duration(QBDuration::Unit unit, qint64 count)
{
    return QVariant::fromValue(QBDuration(unit, count));
}

class DurationFieldTest : public testing::Test {
public:
    QWidget window;
    QBDurationField* field = new QBDurationField(&window);
    QLineEdit* other = new QLineEdit(&window);
    Schedule schedule;
    int actions = 0;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(field);
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Takes the focus off the field, so that a test starts with no edit running.
        other->setFocus();
        settle();
        QB::bindProperty(field, "objectValue", &schedule, "frequency");
        QObject::connect(field, &QBTextField::action, [this] { ++actions; });
    }
    void edit()
    {
        field->makeFirstResponder();
        settle();
        ASSERT_TRUE(field->isEditing());
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(field->editor(), key, modifiers);
    }
};

TEST_F(DurationFieldTest, ValuesShowTheirCountAndUnitTitledForTheCount)
{
    field->setObjectValue(duration(QBDuration::Month, 3));
    EXPECT_EQ(field->stringValue(), "3");
    EXPECT_EQ(field->durationButton()->indexOfSelectedItem(), 2);
    // The titles depend on the count: 3 uses the same plural titles as 2, while the count of 1
    // below brings the singular ones.
    EXPECT_EQ(titles(field->durationButton()), QBDurationField::unitTitles(2));
    EXPECT_EQ(field->durationButton()->text(), QBFrameworkLocalizedString("DurationMonths"));
    EXPECT_EQ(field->objectValue(), duration(QBDuration::Month, 3));

    field->setObjectValue(duration(QBDuration::Week, 1));
    EXPECT_EQ(field->stringValue(), "1");
    EXPECT_EQ(field->durationButton()->indexOfSelectedItem(), 1);
    EXPECT_EQ(titles(field->durationButton()), QStringList({"day", "week", "month", "year"}));
    EXPECT_EQ(field->durationButton()->text(), "week");
}

TEST_F(DurationFieldTest, ThePopUpShowsWithAValueOrWhileEditingAndHidesWithTheField)
{
    field->setObjectValue(QVariant());
    EXPECT_TRUE(field->durationButton()->isHidden());
    edit();
    EXPECT_FALSE(field->durationButton()->isHidden());
    other->setFocus();
    settle();
    EXPECT_TRUE(field->durationButton()->isHidden());

    field->setObjectValue(duration(QBDuration::Day, 2));
    EXPECT_FALSE(field->durationButton()->isHidden());
    field->setHidden(true);
    EXPECT_TRUE(field->durationButton()->isHidden());
    // The value goes while the field is hidden. Showing the field again must not bring the button
    // back, since there is neither a value nor an edit to show it for.
    field->setObjectValue(QVariant());
    field->setHidden(false);
    EXPECT_TRUE(field->durationButton()->isHidden());
}

TEST_F(DurationFieldTest, AUnitChosenOnAnEmptyFieldPutsOneAndCommitsOutsideAnEdit)
{
    field->setObjectValue(QVariant());
    // Triggering the item's action stands for the user's choice in the menu. With no count present
    // the field puts 1, so the choice makes a full duration of one week.
    field->durationButton()->itemAtIndex(1)->trigger();
    EXPECT_EQ(field->stringValue(), "1");
    EXPECT_EQ(field->objectValue(), duration(QBDuration::Week, 1));
    EXPECT_EQ(schedule.frequency(), duration(QBDuration::Week, 1));
    EXPECT_EQ(actions, 1);

    edit(); // during an edit the choice waits for its end
    field->durationButton()->itemAtIndex(3)->trigger();
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(field->isEdited());
    // The new unit reaches the model here, with the count kept: one week has become one year, in a
    // single action.
    other->setFocus();
    settle();
    EXPECT_EQ(schedule.frequency(), duration(QBDuration::Year, 1));
    EXPECT_EQ(actions, 2);
}

TEST_F(DurationFieldTest, ArrowsChangeTheCountAndShiftArrowsTheUnit)
{
    struct Case {
        const char* text;
        int unit;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expectedText;
        int expectedUnit;
    };
    // The count stops at 0 and the unit at either end of the list, without wrapping round. Shift +
    // up goes to the previous unit, so 1 becomes 0. Empty or unreadable text counts as 0, which is
    // why one step up gives 1.
    const Case cases[] = {
        {"0", 0, Qt::Key_Down, Qt::NoModifier, "0", 0},
        {"", 0, Qt::Key_Up, Qt::NoModifier, "1", 0},
        {"41", 2, Qt::Key_Up, Qt::NoModifier, "42", 2},
        {"5", 0, Qt::Key_Up, Qt::ShiftModifier, "5", 0},
        {"5", 3, Qt::Key_Down, Qt::ShiftModifier, "5", 3},
        {"5", 1, Qt::Key_Down, Qt::ShiftModifier, "5", 2},
        {"5", 1, Qt::Key_Up, Qt::ShiftModifier, "5", 0},
        {"lots", 0, Qt::Key_Up, Qt::NoModifier, "1", 0},
    };
    edit();
    for (const Case& c : cases) {
        field->editor()->setText(QString::fromLatin1(c.text));
        // Sets up the unit for the case. The edit goes on through the whole loop, so text and unit
        // from the case before have to be replaced.
        field->durationButton()->selectItemAtIndex(c.unit);
        key(c.key, c.modifiers);
        EXPECT_EQ(field->editor()->text(), c.expectedText) << c.text;
        EXPECT_EQ(field->durationButton()->indexOfSelectedItem(), c.expectedUnit) << c.text;
        // The first case expects the mark too, although its count stays at 0.
        EXPECT_TRUE(field->isEdited());
    }
}

TEST_F(DurationFieldTest, TextsThatAreNotNumbersCountZeroAndHugeOnesStayWhole)
{
    edit();
    // Without a chosen unit there would be no duration to commit, as the end of this test shows.
    field->durationButton()->selectItemAtIndex(0);
    QTest::keyClicks(field->editor(), "soon");
    other->setFocus();
    settle();
    EXPECT_EQ(schedule.frequency(), duration(QBDuration::Day, 0));
    EXPECT_EQ(field->stringValue(), "0"); // the model's value shows again

    // The count is far beyond 32 bits, so it must pass through the text and back as a 64-bit
    // number.
    field->setObjectValue(duration(QBDuration::Year, 123456789012345));
    EXPECT_EQ(field->stringValue(), "123456789012345");
    EXPECT_EQ(field->objectValue(), duration(QBDuration::Year, 123456789012345));
    // The arrows stop at 0, but a negative count set from code is kept.
    field->setObjectValue(duration(QBDuration::Day, -2));
    EXPECT_EQ(field->objectValue(), duration(QBDuration::Day, -2));

    // Without a unit there is no duration; shift + down then picks days.
    QBDurationField fresh;
    fresh.setStringValue("4");
    EXPECT_EQ(fresh.durationButton()->indexOfSelectedItem(), -1);
    EXPECT_FALSE(fresh.objectValue().isValid());
}

} // namespace
