/*
 * Splits a duration into a count, kept as text by the base text field, and a unit, kept as the
 * selected index of a pop-up button. setObjectValue takes a duration apart into the two and
 * objectValue joins them again. The button is made on first use by durationButton(), which the
 * constructor already calls. During an edit the count lives in the line editor: arrow keys and a
 * unit choice then mark the field as edited, while a unit chosen outside an edit sends the action
 * at once.
 */
#include "controls/QBDurationField.h"

#include "controls/QBPopUpButton.h"
#include "foundation/QBDuration.h"
#include "platform/QBLocalizedString.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Both tables are indexed by unit, in the order of the pop-up's items and of the cases in
// objectValue; a reorder has to reach all of them.
const char* const kPluralKeys[] = {"DurationDays", "DurationWeeks", "DurationMonths", "DurationYears"};
const char* const kSingularKeys[] = {"DurationDay", "DurationWeek", "DurationMonth", "DurationYear"};

// The integer value of a typed count: 0 when it is not a number, clamped to the 64-bit range.
qint64 integerValue(const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const qint64 value = trimmed.toLongLong(&ok);
    if (ok)
        return value;
    const double approximate = trimmed.toDouble(&ok);
    if (!ok || std::isnan(approximate))
        return 0;
    // The two limits lie just inside the 64-bit range (about 9.22e18), since converting a double
    // outside it to qint64 is undefined. "1e19" gives the largest value.
    if (approximate >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (approximate <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(approximate);
}

} // namespace

QBDurationField::QBDurationField(QWidget* parent) : QBTextField(parent)
{
    setRightAccessoryView(durationButton());
    placeAccessoryView();
    updateButtonVisibility();
}

QStringList QBDurationField::unitTitles(qint64 count)
{
    QStringList titles;
    for (int unit = 0; unit < 4; ++unit)
        titles.append(QBFrameworkLocalizedString(QString::fromLatin1(count >= 2 ? kPluralKeys[unit] : kSingularKeys[unit])));
    return titles;
}

QBPopUpButton* QBDurationField::durationButton()
{
    if (!durationButton_) {
        durationButton_ = new QBPopUpButton(false, this);
        durationButton_->setObjectName(QStringLiteral("durationButton"));
        durationButton_->setFont(font());
        durationButton_->setFlat(true);
        // A click on the pop-up leaves the keyboard focus in the editor, so choosing a unit does
        // not end the edit through a focus change.
        durationButton_->setFocusPolicy(Qt::NoFocus);
        durationButton_->addItemsWithTitles(unitTitles(2));
        connect(durationButton_->itemsMenu(), &QMenu::triggered, this, [this] { changeDuration(); });
        fitDurationButton();
    }
    return durationButton_;
}

void QBDurationField::fitDurationButton()
{
    // Wide enough for the longest title, so that a count change never clips it.
    QBPopUpButton* button = durationButton_;
    // The eight titles are set on the button in turn to measure them, then the shown one is put
    // back.
    const QString shown = button->text();
    int width = 0;
    for (const QString& title : unitTitles(2) + unitTitles(1)) {
        button->setText(title);
        width = std::max(width, button->sizeHint().width());
    }
    button->setText(shown);
    button->resize(width, button->sizeHint().height());
}

void QBDurationField::setUnitTitles(qint64 count)
{
    const QStringList titles = unitTitles(count);
    QBPopUpButton* button = durationButton();
    for (int unit = 0; unit < 4 && unit < button->numberOfItems(); ++unit)
        button->itemAtIndex(unit)->setText(titles[unit]);
    button->selectItemAtIndex(button->indexOfSelectedItem()); // shows the new title
}

bool QBDurationField::hasCount() const
{
    // Asks the base class by name: this class's objectValue() calls hasCount(), so a virtual call
    // would recurse without end.
    const QVariant stored = QBTextField::objectValue();
    return stored.isValid() && !stored.isNull() && !(stored.metaType() == QMetaType::fromType<QString>() && stored.toString().isEmpty());
}

QVariant QBDurationField::objectValue() const
{
    if (!hasCount())
        return {};
    const qint64 count = integerValue(QBTextField::objectValue().toString());
    // The const_cast is needed because durationButton() may create the button. An index outside 0
    // to 3 means no unit, and so no duration.
    switch (const_cast<QBDurationField*>(this)->durationButton()->indexOfSelectedItem()) {
    case 0:
        return QVariant::fromValue(QBDuration::durationWithDays(count));
    case 1:
        return QVariant::fromValue(QBDuration::durationWithWeeks(count));
    case 2:
        return QVariant::fromValue(QBDuration::durationWithMonths(count));
    case 3:
        return QVariant::fromValue(QBDuration::durationWithYears(count));
    default:
        return {};
    }
}

void QBDurationField::setObjectValue(const QVariant& value)
{
    QVariant count = value;
    if (value.metaType() == QMetaType::fromType<QBDuration>()) {
        const QBDuration duration = value.value<QBDuration>();
        if (duration.unit() >= 0 && duration.unit() <= 3)
            durationButton()->selectItemAtIndex(duration.unit());
        count = QVariant(duration.numberOfUnits());
    }
    if (count.isValid() && !count.isNull()) {
        bool isNumber = false;
        const qint64 n = count.toLongLong(&isNumber);
        // Only a number updates the unit titles: 3 is stored as "3" with plural titles. A string
        // is stored as it comes and leaves the titles alone.
        if (isNumber && count.metaType() != QMetaType::fromType<QString>()) {
            setUnitTitles(n);
            count = QString::number(n);
        }
    }
    storeObjectValue(count.isValid() && !count.isNull() ? QVariant(count.toString()) : QVariant());
    updateButtonVisibility();
}

void QBDurationField::updateButtonVisibility()
{
    durationButton()->setVisible(hasCount() || isInEdit());
}

void QBDurationField::setVisible(bool visible)
{
    QBTextField::setVisible(visible);
    durationButton()->setVisible(visible && (hasCount() || isInEdit()));
}

void QBDurationField::setBackgroundStyle(BackgroundStyle style)
{
    QBTextField::setBackgroundStyle(style);
    if (!isBezeled())
        durationButton()->setProperty("qbBackgroundStyle", int(style));
}

QSize QBDurationField::cellSize() const
{
    QSize size = QBTextField::cellSize();
    size.rwidth() += 20;
    return size;
}

void QBDurationField::editingDidBegin()
{
    // Without a bezel the button follows the field's background style, except during an edit, when
    // it is Light; editingDidEnd puts the field's style back.
    if (!isBezeled())
        durationButton()->setProperty("qbBackgroundStyle", int(Light));
    durationButton()->show();
}

void QBDurationField::editingDidEnd()
{
    if (!isBezeled())
        durationButton()->setProperty("qbBackgroundStyle", int(backgroundStyle()));
    if (!hasCount())
        durationButton()->hide();
}

void QBDurationField::changeDuration()
{
    if (!hasCount())
        storeObjectValue(QStringLiteral("1")); // a unit alone means one of it
    if (QLineEdit* editor = currentEditor()) {
        // An emptied editor receives the stored count, so that the chosen unit has a number to go
        // with when the edit is committed.
        if (editor->text().trimmed().isEmpty())
            editor->setText(stringValue());
        setEdited(true); // committed when the edit ends
    } else {
        sendAction();
    }
}

bool QBDurationField::doCommandBySelector(QKeyEvent* event)
{
    QLineEdit* editor = currentEditor();
    if (!editor || !isEditable() || (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down))
        return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Reads the editor, not the stored value. Text that is no number counts as 0, so Up turns
    // "abc" into 1. At a limit nothing moves, yet the key is still taken and the edit marked.
    qint64 count = integerValue(editor->text());
    qsizetype unit = durationButton()->indexOfSelectedItem();
    if (!shift && event->key() == Qt::Key_Up && count < std::numeric_limits<qint64>::max())
        ++count;
    else if (!shift && event->key() == Qt::Key_Down && count > 0)
        --count;
    else if (shift && event->key() == Qt::Key_Up && unit > 0)
        --unit; // towards days
    else if (shift && event->key() == Qt::Key_Down && unit < durationButton()->numberOfItems() - 1)
        ++unit; // towards years
    editor->setText(QString::number(count));
    setEdited(true);
    durationButton()->selectItemAtIndex(unit);
    return true;
}

void QBDurationField::placeAccessoryView()
{
    QBPopUpButton* button = durationButton();
    const int x = width() - button->width() - (isBezeled() ? 4 : 0);
    const int y = int(std::round((height() - button->height()) / 2.0));
    button->move(x, y);
    layoutEditor();
}

void QBDurationField::resizeEvent(QResizeEvent* event)
{
    QBTextField::resizeEvent(event);
    placeAccessoryView();
}

void QBDurationField::changeEvent(QEvent* event)
{
    QBTextField::changeEvent(event);
    if (event->type() == QEvent::FontChange && durationButton()->font() != font()) {
        // Title widths depend on the font, so the button is measured again and then moved, as its
        // x is counted back from the right edge.
        durationButton()->setFont(font());
        fitDurationButton();
        placeAccessoryView();
    }
}
