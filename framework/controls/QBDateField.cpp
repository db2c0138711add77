/*
 * Edits a date as text and offers a pop-up calendar for the same value. The button opens the one
 * picker shared by all date fields, loaded with the typed or stored date; a chosen day comes back
 * through changeDate, which stores it, sends the action and closes the pop-up. Arrow and page keys
 * work on the editor's text instead and only mark the edit as changed. Since the picker has one
 * action and one parent at a time, it serves the field that opened it last.
 */
#include "controls/QBDateField.h"

#include "controls/QBDatePicker.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBPopUpWindow.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

#include <cmath>

QBDateField::QBDateField(QWidget* parent) : QBTextField(parent)
{
    setFormatter(std::make_unique<QBDateFormatter>());
    addAccessoryView();
}

QBDateFormatter* QBDateField::dateFormatter() const
{
    // The cast is unchecked and relies on the QBDateFormatter installed by the constructor.
    return static_cast<QBDateFormatter*>(formatter());
}

QBDatePicker* QBDateField::sharedDatePicker()
{
    // Lives until the process ends; a pop-up that closes hands it back.
    static QPointer<QBDatePicker> picker;
    // The QPointer turns null if the picker is destroyed, for example together with a parent
    // window, and the next call then makes a new one.
    if (!picker)
        picker = new QBDatePicker();
    return picker;
}

QToolButton* QBDateField::datePickerButton()
{
    if (!datePickerButton_) {
        datePickerButton_ = new QToolButton(this);
        datePickerButton_->setObjectName(QStringLiteral("datePickerButton"));
        datePickerButton_->setAutoRaise(true);
        datePickerButton_->setFocusPolicy(Qt::NoFocus);
        datePickerButton_->setIcon(QIcon(QPixmap::fromImage(QB::libraryImageNamed(QStringLiteral("CalendarButtonTemplate")))));
        datePickerButton_->setIconSize(QSize(14, 14));
        datePickerButton_->setFixedSize(18, 18);
        datePickerButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(datePickerButton_, &QToolButton::clicked, this, &QBDateField::toggleDatePicker);
    }
    return datePickerButton_;
}

void QBDateField::addAccessoryView()
{
    setRightAccessoryView(datePickerButton());
    placeAccessoryView();
}

void QBDateField::placeAccessoryView()
{
    QToolButton* button = datePickerButton();
    // The gap of 4 inside a bezel matches the 4 in cellSize and drawingRectForBounds, so the three
    // must change together. A bezeled field 120 wide and 22 high puts the 18 by 18 button at x 98,
    // y 2.
    const int x = width() - button->width() - (isBezeled() ? 4 : 0);
    const int y = int(std::round((height() - button->height()) / 2.0));
    button->move(x, y);
    layoutEditor();
}

void QBDateField::resizeEvent(QResizeEvent* event)
{
    QBTextField::resizeEvent(event);
    placeAccessoryView();
}

void QBDateField::setEditable(bool editable)
{
    QBTextField::setEditable(editable);
    // Transparent: invisible and inert, but still in its place.
    QToolButton* button = datePickerButton();
    button->setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    button->setIcon(editable ? QIcon(QPixmap::fromImage(QB::libraryImageNamed(QStringLiteral("CalendarButtonTemplate"))))
                             : QIcon());
}

void QBDateField::setBackgroundStyle(BackgroundStyle style)
{
    QBTextField::setBackgroundStyle(style);
}

QSize QBDateField::cellSize() const
{
    QSize size = QBTextField::cellSize();
    if (isBezeled())
        size.rwidth() += 4;
    return size;
}

QRect QBDateField::drawingRectForBounds(const QRect& bounds) const
{
    QRect rect = QBTextField::drawingRectForBounds(bounds);
    if (isBezeled())
        rect.setWidth(rect.width() - 4);
    return rect;
}

QRect QBDateField::popUpFrame(const QRect& fieldGlobal, const QSize& popUp, const QRect& screen)
{
    // A pop-up 200 wide under a field at x 100, y 200 that measures 120 by 22 starts at x 60, y
    // 222. Rounding down also holds for negative differences: a field 121 wide gives -39.5, hence
    // -40 and again x 60.
    QRect frame(QPoint(fieldGlobal.x() + int(std::floor((fieldGlobal.width() - popUp.width()) / 2.0)),
                       fieldGlobal.y() + fieldGlobal.height()),
                popUp);
    if (screen.isEmpty())
        return frame;
    // The left edge is tested first, so a pop-up wider than the screen lines up with the left
    // side.
    if (frame.left() < screen.left())
        frame.moveLeft(screen.left());
    else if (frame.right() > screen.right())
        frame.moveRight(screen.right());
    // Moving up by both heights puts the pop-up's lower edge on the field's top: with heights 22
    // and 180, y 222 becomes 20, and 20 + 180 is the field's y of 200.
    if (frame.bottom() > screen.bottom())
        frame.translate(0, -(fieldGlobal.height() + popUp.height())); // opens above the field
    return frame;
}

void QBDateField::toggleDatePicker()
{
    if (!isEditable())
        return;
    QDateTime date;
    // During an edit the typed text counts, not the stored value. Text that is no date leaves the
    // date invalid, and the picker then selects nothing and keeps its month.
    if (QLineEdit* editor = currentEditor()) {
        std::optional<QDateTime> typed;
        if (dateFormatter()->getObjectValue(&typed, editor->text()) && typed)
            date = *typed;
    } else {
        date = objectValue().toDateTime();
    }
    QBDatePicker* picker = sharedDatePicker();
    picker->setObjectValue(date);
    // The shared picker can outlive this field, so its action holds a guarded pointer. Each
    // opening replaces the action of the field before.
    QPointer<QBDateField> self(this);
    picker->setAction([self](QBDatePicker* sender) {
        if (self)
            self->changeDate(sender);
    });
    picker->resize(std::max(width() - 2, QBDatePicker::NaturalWidth), picker->height());

    auto* window = new QBPopUpWindow(picker, nullptr);
    QScreen* screen = this->screen();
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    window->setGeometry(popUpFrame(global, window->size(), screen ? screen->availableGeometry() : QRect()));
    window->showInParentWindow(this, [](QBPopUpWindow* closed) {
        // The picker outlives its pop-up.
        if (QWidget* view = closed->view(); view && view == sharedDatePicker())
            view->setParent(nullptr);
        closed->deleteLater();
    });
    // Placed again with the size the window has once shown.
    window->setGeometry(popUpFrame(global, window->size(), screen ? screen->availableGeometry() : QRect()));
}

void QBDateField::changeDate(QBDatePicker* picker)
{
    setObjectValue(picker->objectValue());
    // The editor holds its own text and would otherwise go on showing the date typed before.
    if (QLineEdit* editor = currentEditor())
        editor->setText(stringValue());
    sendAction();
    // A picker without a parent is its own window and is left open.
    if (QWidget* window = picker->window(); window && window != picker)
        window->close();
}

bool QBDateField::doCommandBySelector(QKeyEvent* event)
{
    QLineEdit* editor = currentEditor();
    if (!editor || !isEditable())
        return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    int years = 0, months = 0, days = 0;
    // Shift matters only for the up and down keys: Up sets days to 1, Shift+Up sets months to 1
    // instead.
    switch (event->key()) {
    case Qt::Key_Up:
        (shift ? months : days) = 1;
        break;
    case Qt::Key_Down:
        (shift ? months : days) = -1;
        break;
    case Qt::Key_PageUp:
        years = 1;
        break;
    case Qt::Key_PageDown:
        years = -1;
        break;
    default:
        return false;
    }
    std::optional<QDateTime> typed;
    if (!dateFormatter()->getObjectValue(&typed, editor->text()) || !typed)
        return false; // not a date: the keys act as usual
    const QDateTime stepped = QB::dateByAddingYears(*typed, years, months, days);
    editor->setText(dateFormatter()->stringFromDate(stepped));
    // setText does not emit textEdited, so the change has to be marked by hand. The value itself
    // is not stored here.
    setEdited(true);
    return true;
}
