/*
 * Installs one shared event filter on the combo boxes and spin boxes below a widget, and hands the
 * wheel events they get without focus to the scroll area around them. guard() prepares the
 * controls once; eventFilter() then decides who gets each wheel event.
 */
#include "import/screens/ZVImportWheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

ZVImportWheelGuard& ZVImportWheelGuard::shared()
{
    // Lives as long as the application's widgets; the filter holds no state of its own.
    static ZVImportWheelGuard* guard = new ZVImportWheelGuard;
    return *guard;
}

void ZVImportWheelGuard::guard(QWidget* root)
{
    if (!root)
        return;
    QList<QWidget*> controls;
    for (QComboBox* button : root->findChildren<QComboBox*>())
        controls.append(button);
    for (QAbstractSpinBox* field : root->findChildren<QAbstractSpinBox*>())
        controls.append(field);
    for (QWidget* control : std::as_const(controls)) {
        if (control->property("zvWheelGuarded").toBool())
            continue;
        control->setProperty("zvWheelGuarded", true);
        // A click gives the focus, after which the wheel is the control's again.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(&shared());
    }
}

bool ZVImportWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->hasFocus())
        return false;
    // The walk stops at the nearest scroll area, so nested areas don't both scroll for one event.
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
            QCoreApplication::sendEvent(area->viewport(), event);
            break;
        }
    // Returning true keeps the event from the control even when no scroll area was found above it.
    return true;
}
