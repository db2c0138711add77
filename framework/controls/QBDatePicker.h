#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBDateButton;
class QBTextField;
class QToolButton;

// A month calendar: the month and year with buttons to the previous and next month and
// year, the narrow weekday names, and a grid of 6 weeks of 7 days that starts on the first
// day of the week holding the first of the month. A month change slides a new grid in
// (the buttons wait until it ends); a click on a day sets the value and sends the action.
class QBDatePicker : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(QBDatePicker* sender)>;

    static constexpr int NaturalWidth = 202;
    static constexpr int HeaderHeight = 24;
    static constexpr int TitlesHeight = 16;
    static constexpr int GridHeight = 120;

    explicit QBDatePicker(QWidget* parent = nullptr);

    // The selected day, or none.
    const QDateTime& objectValue() const { return value_; }
    // A date shows its month and selects its day; none keeps the month and selects nothing.
    void setObjectValue(const QDateTime& date);
    // The first day of the shown month.
    const QDateTime& currentMonth() const { return currentMonth_; }
    // None: the current month.
    void setCurrentMonth(const QDateTime& month);
    void updateButtons();

    void previousMonth();
    void nextMonth();
    void previousYear();
    void nextYear();
    // Action of the day buttons.
    void selectDate(QBDateButton* button);

    void setAction(Action action) { action_ = std::move(action); }

    QBTextField* currentMonthLabel() const { return currentMonthLabel_; }
    QToolButton* previousMonthButton() const { return previousMonthButton_; }
    QToolButton* previousYearButton() const { return previousYearButton_; }
    QToolButton* nextMonthButton() const { return nextMonthButton_; }
    QToolButton* nextYearButton() const { return nextYearButton_; }
    QWidget* titlesView() const { return titlesView_; }
    QWidget* buttonsView() const { return buttonsView_; }
    QWidget* gridContainer() const { return container_; }
    QBDateButton* buttonWithTag(int tag) const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();
    void setNavigationEnabled(bool enabled);
    QToolButton* navigationButton(const QString& title, void (QBDatePicker::*step)());

    QDateTime value_;
    QDateTime currentMonth_;
    QBTextField* currentMonthLabel_;
    QToolButton* previousMonthButton_;
    QToolButton* previousYearButton_;
    QToolButton* nextMonthButton_;
    QToolButton* nextYearButton_;
    QWidget* titlesView_;
    QWidget* container_;
    QPointer<QWidget> buttonsView_;
    Action action_;
};
