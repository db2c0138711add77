/*
 * Shows one month as a grid of six weeks under a row of weekday names, with arrows to step by
 * month and year. Each change of month builds a new grid in container_, fills it through
 * updateButtons and slides it in while the old one leaves; a resize lays out the existing grid
 * again. The selected value and the shown month are separate: the arrows move only the month,
 * while setting a valid value also moves the month to it. The action runs only when a day is
 * clicked, after the value has been set.
 */
#include "controls/QBDatePicker.h"

#include "controls/QBDateButton.h"
#include "controls/QBTextField.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBCalendar.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"

#include <QLocale>
#include <QToolButton>

#include <algorithm>
#include <cmath>

QBDatePicker::QBDatePicker(QWidget* parent)
    : QWidget(parent)
    , currentMonthLabel_(new QBTextField(this))
    , previousMonthButton_(navigationButton(QStringLiteral("\u2039"), &QBDatePicker::previousMonth))
    , previousYearButton_(navigationButton(QStringLiteral("\u00AB"), &QBDatePicker::previousYear))
    , nextMonthButton_(navigationButton(QStringLiteral("\u203A"), &QBDatePicker::nextMonth))
    , nextYearButton_(navigationButton(QStringLiteral("\u00BB"), &QBDatePicker::nextYear))
    , titlesView_(new QWidget(this))
    , container_(new QWidget(this))
{
    currentMonthLabel_->setEditable(false);
    currentMonthLabel_->setSelectable(false);
    currentMonthLabel_->setBezeled(false);
    currentMonthLabel_->setAlignment(Qt::AlignCenter);
    QFont bold = currentMonthLabel_->font();
    bold.setBold(true);
    currentMonthLabel_->setFont(bold);
    // The size comes before the first month, because setCurrentMonth lays the grid out from it.
    // The invalid date there stands for the current month.
    resize(sizeHint());
    setCurrentMonth(QDateTime());
}

QToolButton* QBDatePicker::navigationButton(const QString& title, void (QBDatePicker::*step)())
{
    auto* button = new QToolButton(this);
    button->setText(title);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, step] { (this->*step)(); });
    return button;
}

QSize QBDatePicker::sizeHint() const
{
    // The last 2 points are the ones layoutContent takes off again, so at this size the grid gets
    // exactly GridHeight.
    return {NaturalWidth, HeaderHeight + TitlesHeight + GridHeight + 2};
}

void QBDatePicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grid takes its size from container_ and the cells take theirs from the grid, so this
    // order has to stay.
    layoutContent();
    if (buttonsView_) {
        buttonsView_->setGeometry(container_->rect());
        updateButtons();
    }
}

void QBDatePicker::layoutContent()
{
    const int w = width();
    const int buttonWidth = 20;
    previousYearButton_->setGeometry(2, 2, buttonWidth, HeaderHeight - 4);
    previousMonthButton_->setGeometry(2 + buttonWidth, 2, buttonWidth, HeaderHeight - 4);
    nextMonthButton_->setGeometry(w - 2 - 2 * buttonWidth, 2, buttonWidth, HeaderHeight - 4);
    nextYearButton_->setGeometry(w - 2 - buttonWidth, 2, buttonWidth, HeaderHeight - 4);
    // The label fills what the four buttons leave: at a width of 200 they start at 2, 22, 158 and
    // 178, and the label runs from 42 for 116 points. The lower limit of 0 prevents a negative
    // width in a narrow picker.
    currentMonthLabel_->setGeometry(2 + 2 * buttonWidth, 0, std::max(0, w - 4 - 4 * buttonWidth), HeaderHeight);
    titlesView_->setGeometry(1, HeaderHeight, std::max(0, w - 2), TitlesHeight);
    container_->setGeometry(1, HeaderHeight + TitlesHeight, std::max(0, w - 2),
                            std::max(0, height() - HeaderHeight - TitlesHeight - 2));
}

void QBDatePicker::setNavigationEnabled(bool enabled)
{
    for (QToolButton* button : {previousMonthButton_, previousYearButton_, nextMonthButton_, nextYearButton_})
        button->setEnabled(enabled);
}

void QBDatePicker::setObjectValue(const QDateTime& date)
{
    // Stored before the month changes, because updateButtons reads value_ to mark the selected day
    // in a new grid.
    value_ = date;
    if (date.isValid())
        setCurrentMonth(QB::startOfMonth(date));
    if (!buttonsView_)
        return;
    // When the month stays the same, setCurrentMonth returns early and no grid is rebuilt, so the
    // selection is refreshed here. An invalid date clears it.
    for (QBDateButton* button : buttonsView_->findChildren<QBDateButton*>(Qt::FindDirectChildrenOnly)) {
        const bool selected = date.isValid() && QB::isEqualToDateIgnoringTime(button->date(), date);
        button->setSelected(selected);
        // Neighbouring cells overlap, so the selected one is raised to show its whole edge.
        if (selected)
            QB::bringSubviewToFront(buttonsView_, button);
    }
}

void QBDatePicker::setCurrentMonth(const QDateTime& month)
{
    // A valid month has to be the start of a month, since updateButtons styles each day before it
    // as belonging to the previous month.
    const QDateTime shown = month.isValid() ? month : QB::startOfMonth(QB::today());
    if (currentMonth_.isValid() && shown == currentMonth_)
        return;
    // Worked out while currentMonth_ still holds the old month: a later month enters from the
    // right, an earlier one from the left.
    const auto direction = currentMonth_.isValid() && currentMonth_ < shown ? QBTransitionDirection::FromRight
                                                                             : QBTransitionDirection::FromLeft;
    currentMonth_ = shown;
    currentMonthLabel_->setStringValue(
        QBDateFormatter::formatDateWithLocalizedDateFormatFromTemplate(shown, QStringLiteral("MMMM yyyy")));
    // A hidden widget gets its resize event only when shown, so container_ needs its geometry here
    // before the grid copies it.
    layoutContent();

    QPointer<QWidget> old = buttonsView_;
    auto* grid = new QWidget(container_);
    grid->setGeometry(container_->rect());
    grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // From here on updateButtons and buttonWithTag work on the new, still empty grid; the old one
    // is reachable only through old.
    buttonsView_ = grid;
    updateButtons();
    // The arrows stay off until the transition ends, so a second click cannot start another step
    // halfway. The callback holds guarded pointers because the picker or the old grid may be gone
    // by then.
    setNavigationEnabled(false);
    QPointer<QBDatePicker> self(this);
    QB::makeTransitionToView(container_, grid, old ? direction : QBTransitionDirection::None, [self, old] {
        if (old)
            old->deleteLater(); // the grid that slid out
        if (self)
            self->setNavigationEnabled(true);
    });
}

QBDateButton* QBDatePicker::buttonWithTag(int tag) const
{
    if (!buttonsView_)
        return nullptr;
    // Tags run from 1 to 42, row by row. A new grid has none yet, and the null result tells
    // updateButtons to create the button.
    for (QBDateButton* button : buttonsView_->findChildren<QBDateButton*>(Qt::FindDirectChildrenOnly))
        if (button->property("qbTag").toInt() == tag)
            return button;
    return nullptr;
}

void QBDatePicker::updateButtons()
{
    qDeleteAll(titlesView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    const int viewWidth = buttonsView_ ? buttonsView_->width() : 0;
    const int viewHeight = buttonsView_ ? buttonsView_->height() : 0;
    // Neighbouring cells overlap by one point, which the added 6 and 5 points pay for; the
    // points left over go one each to the first columns and rows.
    const int totalWidth = viewWidth + 6, cellWidth = totalWidth / 7, extraWidth = totalWidth - 7 * cellWidth;
    const int totalHeight = viewHeight + 5, cellHeight = totalHeight / 6, extraHeight = totalHeight - 6 * cellHeight;
    if (!currentMonth_.isValid() || !buttonsView_)
        return;
    const QDateTime today = QB::today();
    const QDateTime endOfMonth = QB::endOfMonth(currentMonth_);
    // Days are counted in the calendar, never in seconds: a day that starts an hour late
    // (a daylight-saving change at midnight) is still one day.
    const QBCalendar& calendar = QBCalendar::threadSafeCalendar();
    // The grid starts with the week that contains the first of the month, so at most 6 days
    // precede it. 6 + 31 is 37, which the 42 cells always cover.
    const QDate firstDay = calendar.toCalendarTime(QB::startOfWeek(currentMonth_)).date();
    QBDateButton* todayButton = nullptr;
    QBDateButton* selectedButton = nullptr;
    for (int row = 0; row < 6; ++row) {
        const int rowHeight = row < extraHeight ? cellHeight + 1 : cellHeight;
        // Rows are measured up from the bottom edge. For a height of 125, cellHeight is 21 and
        // extraHeight 4: row 5 starts at 104, row 4 at 84 and ends at 105, one point into row 5,
        // and row 0 starts at 0.
        const int upwardY = (5 - row) * (cellHeight - 1) + std::max(extraHeight - (row + 1), 0);
        const int y = viewHeight - upwardY - rowHeight;
        for (int column = 0; column < 7; ++column) {
            const int columnWidth = column < extraWidth ? cellWidth + 1 : cellWidth;
            // For a width of 210, cellWidth is 30 and extraWidth 6: column 0 covers 0 to 31,
            // column 1 starts at 30, and column 6 starts at 180 and ends at 210.
            const int x = column * (cellWidth - 1) + std::min(column, extraWidth);
            const QDateTime day = calendar.fromCalendarTime(firstDay.addDays(7 * row + column), QTime(0, 0));
            if (row == 0) {
                auto* title = new QBTextField(titlesView_);
                title->setGeometry(x, 0, columnWidth, titlesView_->height());
                title->setEditable(false);
                title->setSelectable(false);
                title->setBezeled(false);
                // The narrow stand-alone weekday name ("ccccc").
                title->setStringValue(
                    QLocale().standaloneDayName(firstDay.addDays(column).dayOfWeek(), QLocale::NarrowFormat));
                title->setAlignment(Qt::AlignCenter);
                title->setTextColor(Qt::black);
                title->setTextShadowColor(QColor::fromRgbF(1, 1, 1, 0.7f));
                title->setTextShadowOffset(QPointF(0, 1));
                QFont font(QStringLiteral("Helvetica Neue"));
                font.setPixelSize(12);
                title->setFont(font);
                title->show();
            }
            const int tag = 7 * row + column + 1;
            QBDateButton* button = buttonWithTag(tag);
            if (!button) {
                button = new QBDateButton(buttonsView_);
                button->setProperty("qbTag", tag);
                // Connected only on creation. A resize finds the button again by its tag, and a
                // second connection would run selectDate twice per click.
                connect(button, &QBDateButton::clicked, this, [this, button] { selectDate(button); });
                button->show();
            }
            button->setGeometry(x, y, columnWidth, rowHeight);
            button->setDate(day);
            button->setSelected(value_.isValid() && QB::isEqualToDateIgnoringTime(day, value_));
            // Tested first, so today keeps its own style even in a cell that belongs to the month
            // before or after.
            if (day == today) {
                button->setStyle(QBDateButton::Today);
                todayButton = button;
            } else if (day < currentMonth_) {
                button->setStyle(QBDateButton::DayBefore);
            } else if (day > endOfMonth) {
                button->setStyle(QBDateButton::DayAfter);
            } else {
                button->setStyle(QBDateButton::DayOfMonth);
                QB::sendSubviewToBack(buttonsView_, button);
            }
            if (button->isSelected())
                selectedButton = button;
        }
    }
    // Today is raised before the selected day, so the selected one ends on top where the two
    // overlap.
    if (todayButton)
        QB::bringSubviewToFront(buttonsView_, todayButton);
    if (selectedButton)
        QB::bringSubviewToFront(buttonsView_, selectedButton);
}

void QBDatePicker::previousMonth()
{
    // currentMonth_ is the first of a month, a day that exists in every month, so stepping never
    // meets a missing date such as 31 February.
    setCurrentMonth(QB::dateByAddingYears(currentMonth_, 0, -1, 0, 0, 0, 0));
}

void QBDatePicker::nextMonth()
{
    setCurrentMonth(QB::dateByAddingYears(currentMonth_, 0, 1, 0, 0, 0, 0));
}

void QBDatePicker::previousYear()
{
    setCurrentMonth(QB::dateByAddingYears(currentMonth_, -1, 0, 0, 0, 0, 0));
}

void QBDatePicker::nextYear()
{
    setCurrentMonth(QB::dateByAddingYears(currentMonth_, 1, 0, 0, 0, 0, 0));
}

void QBDatePicker::selectDate(QBDateButton* button)
{
    // The date is a reference into the button. If the click leads to another month, the old grid
    // goes through deleteLater, so the button and its date outlast this call.
    setObjectValue(button->date());
    if (action_)
        action_(this);
}
