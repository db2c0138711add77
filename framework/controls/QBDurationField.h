#pragma once

#include "controls/QBTextField.h"

class QBPopUpButton;

// Enters a duration: the field's text holds the number of units, a borderless pop-up
// inside its right edge the unit (day, week, month, year), titled in the singular for a
// count below 2 and in the plural from 2. Up and down change the count (never below 0),
// shift with them the unit.
class QBDurationField : public QBTextField {
    Q_OBJECT
public:
    explicit QBDurationField(QWidget* parent = nullptr);

    // A QBDuration, or none (no count, or no unit chosen). A count that is not a number is 0.
    QVariant objectValue() const override;
    void setObjectValue(const QVariant& value) override;
    void setBackgroundStyle(BackgroundStyle style) override;
    QSize cellSize() const override;

    QBPopUpButton* durationButton();
    // The titles of the four units for a count.
    static QStringList unitTitles(qint64 count);
    // The user chose a unit.
    void changeDuration();

protected:
    void setVisible(bool visible) override;
    void editingDidBegin() override;
    void editingDidEnd() override;
    bool doCommandBySelector(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUnitTitles(qint64 count);
    void placeAccessoryView();
    void fitDurationButton();
    void updateButtonVisibility();
    bool hasCount() const;

    QBPopUpButton* durationButton_ = nullptr;
};
