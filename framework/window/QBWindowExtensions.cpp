/*
 * Gives windows extra state and behaviour without subclassing, by keeping that state in Qt dynamic
 * properties: the insets and the disabled flag on the window, the validation flags and saved
 * values on the actions. The geometry helpers read the insets and the screens; the toolbar switch
 * walks the window's actions and must save their state before it changes them. The dialog helpers
 * pair up: runModal blocks in exec until done is called, which is what the two ending functions do
 * with their own codes.
 */
#include "window/QBWindowExtensions.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

namespace {

const char* const kContentInsetsProperty = "QBContentInsets";
const char* const kToolbarDisabledProperty = "QBToolbarDisabled";
const char* const kAutovalidatesProperty = "QBAutovalidates";
// A valid value here marks an action that disableToolbar has switched off and enableToolbar still
// has to restore.
const char* const kSavedEnabledProperty = "QBToolbarSavedEnabled";
const char* const kSavedAutovalidatesProperty = "QBToolbarSavedAutovalidates";

QList<QAction*> toolbarActions(const QWidget* window)
{
    QList<QAction*> actions;
    for (const QToolBar* toolbar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        actions += toolbar->actions();
    return actions;
}

void disableToolbar(QWidget* window)
{
    for (QAction* action : toolbarActions(window)) {
        // Both states are read before the setters below; afterwards they would both read false.
        action->setProperty(kSavedEnabledProperty, action->isEnabled());
        action->setProperty(kSavedAutovalidatesProperty, QB::autovalidates(action));
        QB::setAutovalidates(action, false);
        action->setEnabled(false);
    }
    window->setProperty(kToolbarDisabledProperty, true);
}

void enableToolbar(QWidget* window)
{
    for (QAction* action : toolbarActions(window)) {
        const QVariant enabled = action->property(kSavedEnabledProperty);
        // An action added while the toolbar was off has nothing saved and keeps its own state.
        if (!enabled.isValid())
            continue;
        QB::setAutovalidates(action, action->property(kSavedAutovalidatesProperty).toBool());
        action->setEnabled(enabled.toBool());
        // Setting an invalid QVariant removes a dynamic property, so the next disable starts from
        // nothing saved.
        action->setProperty(kSavedEnabledProperty, QVariant());
        action->setProperty(kSavedAutovalidatesProperty, QVariant());
    }
    window->setProperty(kToolbarDisabledProperty, QVariant());
}

bool isInside(const QWidget* widget, const QWidget* view)
{
    // isAncestorOf is false for the widget itself, hence the separate comparison.
    return widget == view || view->isAncestorOf(widget);
}

} // namespace

namespace QB {
QMarginsF contentInsets(const QWidget* window)
{
    // A window without the property yields null margins, so its frame is not shrunk.
    return window->property(kContentInsetsProperty).value<QMarginsF>();
}

void setContentInsets(QWidget* window, const QMarginsF& insets)
{
    window->setProperty(kContentInsetsProperty, QVariant::fromValue(insets));
}

QRectF contentFrame(const QWidget* window)
{
    const auto* mainWindow = qobject_cast<const QMainWindow*>(window);
    const QWidget* content = mainWindow != nullptr ? mainWindow->centralWidget() : nullptr;
    const QRectF frame = content != nullptr ? QRectF(content->geometry()) : QRectF(window->rect());
    return frame.marginsRemoved(contentInsets(window));
}

bool isOutsideScreen(const QRectF& frame, const QList<QRectF>& screenFrames)
{
    // Starting from 0 keeps the origin in the bounds: a single screen spanning x 100 to 900 gives
    // 0 to 900, so a frame starting at x 50 still counts as inside on the left.
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
    for (const QRectF& screen : screenFrames) {
        if (screen.isEmpty())
            continue;
        left = qMin(left, screen.left());
        top = qMin(top, screen.top());
        right = qMax(right, screen.right());
        bottom = qMax(bottom, screen.bottom());
    }
    return frame.left() < left || frame.top() < top || frame.right() > right || frame.bottom() > bottom;
}

bool isOutsideScreen(const QWidget* window)
{
    QList<QRectF> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    return isOutsideScreen(QRectF(window->frameGeometry()), screens);
}

bool autovalidates(const QAction* action)
{
    const QVariant value = action->property(kAutovalidatesProperty);
    return !value.isValid() || value.toBool();
}

void setAutovalidates(QAction* action, bool autovalidates)
{
    action->setProperty(kAutovalidatesProperty, autovalidates);
}

bool isToolbarEnabled(const QWidget* window)
{
    return !window->property(kToolbarDisabledProperty).toBool();
}

void setToolbarEnabled(QWidget* window, bool enabled)
{
    if (enabled == isToolbarEnabled(window))
        return;
    if (enabled)
        enableToolbar(window);
    else
        disableToolbar(window);
}

QPointF convertPointToScreen(const QWidget* window, const QPointF& point)
{
    return window->mapToGlobal(point);
}

QPointF convertPointFromScreen(const QWidget* window, const QPointF& point)
{
    return window->mapFromGlobal(point);
}

void endCurrentEditingInView(QWidget* window, QWidget* view)
{
    if (window == nullptr || view == nullptr)
        return;
    // focusWidget also answers for a window that is not active, so an edit is committed even then.
    QWidget* focused = window->focusWidget();
    if (focused == nullptr || !isInside(focused, view))
        return;
    if (auto* lineEdit = qobject_cast<QLineEdit*>(focused)) {
        if (lineEdit->isModified() && lineEdit->hasAcceptableInput()) {
            // Cleared before the signal, so a slot that calls back in here does not emit a second
            // time.
            lineEdit->setModified(false);
            emit lineEdit->editingFinished();
        }
    } else if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(focused)) {
        spinBox->interpretText();
    }
}

int runModal(QDialog* dialog)
{
    if (const QScreen* screen = dialog->screen()) {
        // move() places the frame, decoration included, so the centring uses frameGeometry rather
        // than the inner geometry.
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    dialog->raise();
    dialog->activateWindow();
    return dialog->exec();
}

void stopModal(QDialog* dialog)
{
    dialog->done(QBModalResponseStop);
}

void abortModal(QDialog* dialog)
{
    dialog->done(QBModalResponseAbort);
}
} // namespace QB
