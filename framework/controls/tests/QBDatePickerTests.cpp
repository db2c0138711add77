/*
 * Checks a month grid of 42 day buttons and the date field that opens such a grid in a pop-up. The
 * shared fixture fixes locale, time zone and clock, and drops the cached value of today before and
 * after a test, since that cache would otherwise carry a day from one clock to the next. Grid
 * tests look up buttons by tag, counted from 1 in rows of seven. Field tests add a shown, active
 * window, because stepping keys, commits and the pop-up depend on focus. The field's picker is one
 * shared object, so tests that open it also close it.
 */
#include "controls/QBDateButton.h"
#include "controls/QBDateField.h"
#include "controls/QBDatePicker.h"
#include "controls/QBPopUpWindow.h"

#include "foundation/QBCalendar.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "ZVTestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using ZVTestEnvironment::ScopedLocale;
using ZVTestEnvironment::ScopedTimeZone;

void settle()
{
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
}

QDateTime day(int year, int month, int dayOfMonth)
{
    return QB::dateWithYear(year, month, dayOfMonth);
}

// Fixed clock, locale and zone for a test.
class DateTest : public testing::Test {
public:
    ScopedLocale locale{"en_US"};
    ScopedTimeZone zone{"UTC"};
    QBScopedClock clock{QDateTime(QDate(2024, 2, 1), QTime(12, 0), QTimeZone::utc())};
    // The scoped members are constructed before this runs, so the next request for today reads the
    // fixed clock.
    void SetUp() override { QB::forgetCachedToday(); }
    void TearDown() override { QB::forgetCachedToday(); }
};

using DatePickerTest = DateTest;

TEST_F(DatePickerTest, TheGridOverlapsByOnePointAndEndsExactlyAtItsEdges)
{
    QBDatePicker picker;
    picker.resize(202, 162);
    // The picker is 2 points wider and 42 points higher than its grid.
    ASSERT_EQ(picker.buttonsView()->size(), QSize(200, 120));
    // Neighbours share one point: the first cell covers 0 to 29 and the second starts at 29. Three
    // widths of 30 and four of 29 make 206, less 6 shared points gives 200. Likewise the heights
    // sum to 125, less 5 gives 120.
    const int xs[] = {0, 29, 58, 87, 115, 143, 171};
    const int widths[] = {30, 30, 30, 29, 29, 29, 29};
    const int ys[] = {0, 20, 40, 60, 80, 100}; // top to bottom
    const int heights[] = {21, 21, 21, 21, 21, 20};
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 7; ++column) {
            // Row 0, column 0 has tag 1, and row 5, column 6 has 7 * 5 + 6 + 1 = 42.
            QBDateButton* button = picker.buttonWithTag(7 * row + column + 1);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->geometry(), QRect(xs[column], ys[row], widths[column], heights[row])) << row << column;
        }
    EXPECT_EQ(picker.buttonWithTag(42)->geometry().bottomRight(), QPoint(199, 119));
    EXPECT_EQ(picker.titlesView()->children().size(), 7);
}

TEST_F(DatePickerTest, MonthsStartOnTheFirstWeekdayAndShowFortyTwoDays)
{
    QBDatePicker picker;
    picker.resize(202, 162);
    picker.setCurrentMonth(day(2026, 2, 1)); // a 28-day February that starts on a Sunday
    EXPECT_EQ(picker.currentMonthLabel()->stringValue(), "February 2026");
    EXPECT_EQ(picker.buttonWithTag(1)->date(), day(2026, 2, 1));
    EXPECT_EQ(picker.buttonWithTag(1)->style(), QBDateButton::DayOfMonth);
    EXPECT_EQ(picker.buttonWithTag(28)->style(), QBDateButton::DayOfMonth);
    // With no days before the 1st, 28 cells belong to February and 14 are left over, which end on
    // 14 March.
    for (int tag = 29; tag <= 42; ++tag)
        EXPECT_EQ(picker.buttonWithTag(tag)->style(), QBDateButton::DayAfter) << tag;
    EXPECT_EQ(picker.buttonWithTag(42)->date(), day(2026, 3, 14));

    picker.setCurrentMonth(day(2024, 1, 1)); // today, 1 February, lies after the month
    EXPECT_EQ(picker.buttonWithTag(1)->date(), day(2023, 12, 31));
    EXPECT_EQ(picker.buttonWithTag(1)->style(), QBDateButton::DayBefore);
    // 1 January 2024 is a Monday, so tag 1 is 31 December and tag 33 lies 32 days later, on 1
    // February. Today's style wins there over the style for days after the month.
    EXPECT_EQ(picker.buttonWithTag(33)->date(), day(2024, 2, 1));
    EXPECT_EQ(picker.buttonWithTag(33)->style(), QBDateButton::Today);
    EXPECT_EQ(picker.buttonWithTag(33)->text(), "1");
}

TEST_F(DatePickerTest, WeekdayTitlesAreNarrowAndFollowTheFirstWeekday)
{
    QBDatePicker picker;
    picker.setCurrentMonth(day(2024, 5, 1));
    QStringList titles;
    // The order of the children is the order of the titles. The unchecked cast relies on the view
    // holding nothing but text fields.
    for (QObject* child : picker.titlesView()->children())
        titles.append(static_cast<QBTextField*>(child)->stringValue());
    EXPECT_EQ(titles, QStringList({"S", "M", "T", "W", "T", "F", "S"}));
}

// Stands outside the fixture because it needs its own time zone, so it has to drop the cached
// today itself, at the start and at the end.
TEST(QBDatePicker, DaysAreCountedInTheCalendarAcrossAMidnightChange)
{
    // São Paulo skipped from 00:00 to 01:00 on 4 November 2018.
    ScopedTimeZone zone("America/Sao_Paulo");
    ScopedLocale locale("en_US");
    QB::forgetCachedToday();
    QBDatePicker picker;
    picker.resize(202, 162);
    picker.setCurrentMonth(QB::dateWithYear(2018, 11, 1));
    const QBCalendar& calendar = QBCalendar::threadSafeCalendar();
    // 1 November 2018 is a Thursday, so the grid opens on Sunday 28 October and tag 8 is the day
    // of the change.
    QDate expected(2018, 10, 28);
    for (int tag = 1; tag <= 42; ++tag, expected = expected.addDays(1)) {
        const QDateTime shown = picker.buttonWithTag(tag)->date();
        EXPECT_EQ(calendar.toCalendarTime(shown).date(), expected) << tag;
        EXPECT_EQ(picker.buttonWithTag(tag)->text(), QString::number(expected.day())) << tag;
    }
    // That day has no midnight. The expected value is therefore built from noon and taken back to
    // the start of the day, which is 01:00.
    EXPECT_EQ(picker.buttonWithTag(8)->date(), QB::startOfDay(QB::dateWithYear(2018, 11, 4, 12, 0, 0)));
    EXPECT_EQ(picker.buttonWithTag(4)->style(), QBDateButton::DayBefore); // 31 October
    EXPECT_EQ(picker.buttonWithTag(5)->style(), QBDateButton::DayOfMonth);
    QB::forgetCachedToday();
}

TEST_F(DatePickerTest, TheValueMovesTheMonthAndNoneKeepsIt)
{
    QBDatePicker picker;
    picker.resize(202, 162);
    picker.setObjectValue(day(2024, 7, 14));
    EXPECT_EQ(picker.currentMonth(), day(2024, 7, 1));
    // Collecting the selected buttons proves that exactly one is selected, which a look at the
    // 14th alone would not.
    QList<QBDateButton*> selected;
    for (int tag = 1; tag <= 42; ++tag)
        if (picker.buttonWithTag(tag)->isSelected())
            selected.append(picker.buttonWithTag(tag));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->date(), day(2024, 7, 14));

    // An invalid date clears the selection but leaves the month on show.
    picker.setObjectValue(QDateTime());
    EXPECT_EQ(picker.currentMonth(), day(2024, 7, 1));
    for (int tag = 1; tag <= 42; ++tag)
        EXPECT_FALSE(picker.buttonWithTag(tag)->isSelected());
}

TEST_F(DatePickerTest, NavigationWaitsForTheSlideAndAClickSendsTheAction)
{
    QWidget window;
    auto* picker = new QBDatePicker(&window);
    window.resize(picker->size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    picker->setCurrentMonth(day(2024, 3, 1));
    // Lets the slide started by the month change finish; the navigation buttons are disabled while
    // one runs.
    QTest::qWait(500);
    ASSERT_TRUE(picker->nextMonthButton()->isEnabled());
    QTest::mouseClick(picker->nextMonthButton(), Qt::LeftButton);
    // The month changes at once and the slide only follows it, so this check needs no wait.
    EXPECT_EQ(picker->currentMonth(), day(2024, 4, 1));
    EXPECT_FALSE(picker->nextMonthButton()->isEnabled());
    EXPECT_FALSE(picker->previousYearButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->nextMonthButton()->isEnabled(); }, 2000));
    QTest::mouseClick(picker->previousYearButton(), Qt::LeftButton);
    EXPECT_EQ(picker->currentMonth(), day(2023, 4, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->previousYearButton()->isEnabled(); }, 2000));

    int actions = 0;
    picker->setAction([&](QBDatePicker*) { ++actions; });
    // The 1st has tag 7, so the 10th has tag 16.
    QBDateButton* tenth = picker->buttonWithTag(16); // April 2023 starts on a Saturday
    ASSERT_EQ(tenth->date(), day(2023, 4, 10));
    QTest::mouseClick(tenth, Qt::LeftButton);
    EXPECT_EQ(picker->objectValue(), day(2023, 4, 10));
    EXPECT_TRUE(tenth->isSelected());
    EXPECT_EQ(actions, 1);
}

// Date field

class DateFieldTest : public DateTest {
public:
    QWidget window;
    QBDateField* field = new QBDateField(&window);
    QLineEdit* other = new QLineEdit(&window);
    int actions = 0;

    void SetUp() override
    {
        // This override hides the base version, so the call is needed to drop the cached today.
        DateTest::SetUp();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        // Leaves room on the left: the pop-up is wider than a narrow field and starts to the left
        // of it, and at the screen's edge it would be pushed aside.
        window.setGeometry(100, 100, 300, 80);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QObject::connect(field, &QBTextField::action, [this] { ++actions; });
    }
    void edit(const QString& text)
    {
        field->makeFirstResponder();
        settle();
        ASSERT_TRUE(field->isEditing());
        // QLineEdit doesn't report setText() as typing, so the field isn't yet marked as edited. A
        // step key has to do that, which the "lunch" case below relies on.
        field->editor()->setText(text);
    }
};

TEST_F(DateFieldTest, ArrowAndPageKeysStepTheTypedDate)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    };
    // Plain arrows step days, shifted arrows months and page keys years. A month step keeps the
    // day within the target month: 31 January goes up to 29 February in the leap year 2024.
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, "2/1/24"},    {Qt::Key_Down, Qt::NoModifier, "1/30/24"},
        {Qt::Key_Up, Qt::ShiftModifier, "2/29/24"}, {Qt::Key_Down, Qt::ShiftModifier, "12/31/23"},
        {Qt::Key_PageUp, Qt::NoModifier, "1/31/25"}, {Qt::Key_PageDown, Qt::NoModifier, "1/31/23"},
    };
    for (const Case& c : cases) {
        edit("1/31/24");
        QTest::keyClick(field->editor(), c.key, c.modifiers);
        EXPECT_EQ(field->editor()->text(), c.expected) << c.expected;
        EXPECT_TRUE(field->isEdited());
    }
    other->setFocus();
    settle();
    // The last case left 1/31/23 in the editor, and leaving the field commits it. The six cases
    // ran in a single edit, hence one action.
    EXPECT_EQ(field->objectValue().toDateTime(), day(2023, 1, 31));
    EXPECT_EQ(actions, 1); // one edit

    edit("lunch");
    field->editor()->setCursorPosition(5);
    QTest::keyClick(field->editor(), Qt::Key_Up);
    EXPECT_EQ(field->editor()->text(), "lunch"); // the keys act as usual
    EXPECT_FALSE(field->isEdited());
}

TEST(QBDateField, PopUpsCentreUnderTheFieldAndStayOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize popUp(202, 162);
    // The field's centre is 100 + 150 / 2 = 175, less half the pop-up's 202 gives 74; its top is
    // the field's bottom, 122.
    EXPECT_EQ(QBDateField::popUpFrame(QRect(100, 100, 150, 22), popUp, screen), QRect(QPoint(74, 122), popUp));
    EXPECT_EQ(QBDateField::popUpFrame(QRect(100, 100, 300, 22), QSize(298, 162), screen),
              QRect(QPoint(101, 122), QSize(298, 162)));
    // Below the field the pop-up would reach 722 + 162 = 884, past 800, so it goes above: 700 -
    // 162 = 538.
    EXPECT_EQ(QBDateField::popUpFrame(QRect(100, 700, 150, 22), popUp, screen), QRect(QPoint(74, 538), popUp));
    // Centred, it would start at 874 and run past the right edge, so it is moved left until its
    // last column is 999. The next line is the mirror case: -76 becomes 0.
    EXPECT_EQ(QBDateField::popUpFrame(QRect(900, 100, 150, 22), popUp, screen).right(), 999);
    EXPECT_EQ(QBDateField::popUpFrame(QRect(-50, 100, 150, 22), popUp, screen).left(), 0);
}

TEST_F(DateFieldTest, TheCalendarButtonOpensTheSharedPickerAndAPickCommitsAndCloses)
{
    field->setObjectValue(day(2024, 5, 20));
    field->setFixedWidth(150);
    settle();
    QTest::mouseClick(field->datePickerButton(), Qt::LeftButton);
    settle();
    QBDatePicker* picker = QBDateField::sharedDatePicker();
    // A guarded pointer, since the pop-up may be deleted when it closes. The check after the pick
    // accepts a deleted or a hidden one.
    QPointer<QBPopUpWindow> popUp = qobject_cast<QBPopUpWindow*>(picker->window());
    ASSERT_NE(popUp, nullptr);
    EXPECT_TRUE(popUp->isVisible());
    EXPECT_EQ(picker->width(), 202);
    EXPECT_EQ(picker->currentMonth(), day(2024, 5, 1));
    const QPoint fieldBottom = field->mapToGlobal(QPoint(0, field->height()));
    EXPECT_EQ(popUp->geometry().top(), fieldBottom.y());
    // Half the difference of the widths: (150 - 202) / 2 = -26.
    EXPECT_EQ(popUp->geometry().left(), fieldBottom.x() - 26);

    QBDateButton* pick = nullptr;
    for (int tag = 1; tag <= 42; ++tag)
        if (picker->buttonWithTag(tag)->date() == day(2024, 5, 23))
            pick = picker->buttonWithTag(tag);
    ASSERT_NE(pick, nullptr);
    QTest::mouseClick(pick, Qt::LeftButton);
    settle();
    EXPECT_EQ(field->objectValue().toDateTime(), day(2024, 5, 23));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(!popUp || !popUp->isVisible());

    field->setFixedWidth(300);
    settle();
    QTest::mouseClick(field->datePickerButton(), Qt::LeftButton);
    settle();
    // A field of 300 gets a picker 2 points narrower, while the field of 150 kept the picker at
    // 202.
    EXPECT_EQ(QBDateField::sharedDatePicker()->width(), 298);
    QBDateField::sharedDatePicker()->window()->close();
    settle();
}

TEST_F(DateFieldTest, ANonEditableFieldsCalendarIsInertAndUnreadableTextKeepsThePickersMonth)
{
    QBDatePicker* picker = QBDateField::sharedDatePicker();
    // Gives the shared picker a month of its own, so that it can be told whether opening it on
    // unreadable text moves it.
    picker->setCurrentMonth(day(2022, 8, 1));
    edit("not a date");
    field->toggleDatePicker();
    settle();
    EXPECT_EQ(picker->currentMonth(), day(2022, 8, 1));
    EXPECT_FALSE(picker->objectValue().isValid());
    picker->window()->close();
    settle();

    field->setEditable(false);
    // Serves for comparison alone: the toggle on a non-editable field must not move the picker
    // into another window.
    QWidget* openedIn = picker->window();
    field->toggleDatePicker();
    settle();
    EXPECT_EQ(picker->window(), openedIn);
    EXPECT_FALSE(picker->isVisible());
}

} // namespace
