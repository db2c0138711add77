#pragma once

#include "controls/QBTextField.h"

#include <QDateTime>

class QBDateFormatter;
class QBDatePicker;
class QBPopUpWindow;
class QToolButton;

// The date entry field: text read and shown by a date formatter (short style, no time), a
// calendar button inside its right edge that opens the one shared date picker in a pop-up
// window under the field, and keys that step the typed date while editing (up and down a
// day, with shift a month, page up and down a year).
class QBDateField : public QBTextField {
    Q_OBJECT
public:
    explicit QBDateField(QWidget* parent = nullptr);

    // The picker every date field opens, made at first use.
    static QBDatePicker* sharedDatePicker();

    QBDateFormatter* dateFormatter() const;
    QToolButton* datePickerButton();
    void setEditable(bool editable) override;
    void setBackgroundStyle(BackgroundStyle style) override;
    QSize cellSize() const override;
    QRect drawingRectForBounds(const QRect& bounds) const override;

    // Action of the calendar button.
    void toggleDatePicker();
    // Action of the shared picker while it is open for this field.
    void changeDate(QBDatePicker* picker);
    // The frame of a pop-up of that size for a field whose bounds map to the given global
    // rectangle, on a screen of that visible frame: centred under the field, above it near
    // the bottom, inside the screen.
    static QRect popUpFrame(const QRect& fieldGlobal, const QSize& popUp, const QRect& screen);

protected:
    bool doCommandBySelector(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void addAccessoryView();
    void placeAccessoryView();

    QToolButton* datePickerButton_ = nullptr;
};
