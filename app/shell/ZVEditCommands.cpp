/*
 * Routes the Edit menu's commands to whatever has the focus in a window. validate and perform look
 * in the same order: a line edit, a rich or plain text edit, an action named after the command on
 * the focused widget or its parents, and last an item view, for Select All alone. perform asks
 * validate first, so a command that does not apply at that moment does nothing. No state is kept
 * beyond two constant tables.
 */
#include "shell/ZVEditCommands.h"

#include "window/QBSectionsController.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <optional>

namespace {

QWidget* focusIn(const QWidget* window)
{
    // focusWidget() is the window's own remembered focus, so the answer holds even while the
    // window is not the active one.
    QWidget* focus = window ? window->focusWidget() : nullptr;
    return focus && window->isAncestorOf(focus) ? focus : nullptr;
}

// The list's own action of that name, on the focused widget or one of its parents.
QAction* listAction(const QWidget* window, const QString& command)
{
    // The nearest widget wins, and the walk stops short of the window, whose own actions are not
    // searched.
    for (QWidget* widget = focusIn(window); widget && widget != window; widget = widget->parentWidget())
        for (QAction* action : widget->actions())
            if (action->objectName() == command)
                return action;
    return nullptr;
}

bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

std::optional<bool> validateLineEdit(const QLineEdit* field, const QString& command)
{
    // Any echo mode but Normal hides the text: cut and copy are then refused, so a hidden password
    // does not reach the clipboard.
    const bool masked = field->echoMode() != QLineEdit::Normal;
    if (command == u"cut:")
        return !masked && !field->isReadOnly() && field->hasSelectedText();
    if (command == u"copy:")
        return !masked && field->hasSelectedText();
    if (command == u"paste:")
        return !field->isReadOnly() && clipboardHasText();
    if (command == u"delete:")
        return !field->isReadOnly() && field->hasSelectedText();
    if (command == u"selectAll:")
        return !field->text().isEmpty();
    // duplicate: ends up here, as a line edit has no such command.
    return false;
}

} // namespace

const QStringList& ZVEditCommands::commands()
{
    static const QStringList names = {QStringLiteral("cut:"),    QStringLiteral("copy:"),      QStringLiteral("paste:"),
                                      QStringLiteral("delete:"), QStringLiteral("duplicate:"), QStringLiteral("selectAll:")};
    return names;
}

QString ZVEditCommands::keyText(const QString& command)
{
    static const QHash<QString, QKeySequence> keys = {
        {QStringLiteral("cut:"), QKeySequence(QKeySequence::Cut)},
        {QStringLiteral("copy:"), QKeySequence(QKeySequence::Copy)},
        {QStringLiteral("paste:"), QKeySequence(QKeySequence::Paste)},
        {QStringLiteral("delete:"), QKeySequence(Qt::Key_Delete)},
        {QStringLiteral("duplicate:"), QKeySequence(Qt::CTRL | Qt::Key_D)},
        {QStringLiteral("selectAll:"), QKeySequence(QKeySequence::SelectAll)}};
    // An unknown command finds an empty key sequence and so gives an empty text.
    return keys.value(command).toString(QKeySequence::NativeText);
}

bool ZVEditCommands::validate(const QWidget* window, const QString& command)
{
    QWidget* focus = focusIn(window);
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        return validateLineEdit(field, command).value_or(false);
    // An empty selection simply leaves cut, copy and delete without effect in a text edit.
    if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return command != u"duplicate:";
    if (QAction* action = listAction(window, command)) {
        // The list answers for now, not for when its actions were last validated.
        if (auto* list = qobject_cast<QBSectionsController*>(action->parent()))
            return list->validateMenuItem(command);
        return action->isEnabled();
    }
    // The mode has to hold several items: NoSelection is 0, SingleSelection 1 and MultiSelection
    // 2, so the comparison leaves out the first two. An empty view has nothing to select.
    if (auto* view = qobject_cast<QAbstractItemView*>(focus); view && command == u"selectAll:")
        return view->model() && view->model()->rowCount(view->rootIndex()) > 0
               && view->selectionMode() >= QAbstractItemView::MultiSelection;
    return false;
}

void ZVEditCommands::perform(QWidget* window, const QString& command)
{
    if (!validate(window, command))
        return;
    QWidget* focus = focusIn(window);
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        if (command == u"cut:")
            field->cut();
        else if (command == u"copy:")
            field->copy();
        else if (command == u"paste:")
            field->paste();
        else if (command == u"delete:")
            field->del();
        else if (command == u"selectAll:")
            field->selectAll();
        return;
    }
    // Generic because the two text edit classes share these method names but no base class
    // declaring them. Removing through the cursor copy still changes the edit's document.
    const auto textCommand = [&](auto* edit) {
        if (command == u"cut:")
            edit->cut();
        else if (command == u"copy:")
            edit->copy();
        else if (command == u"paste:")
            edit->paste();
        else if (command == u"delete:")
            edit->textCursor().removeSelectedText();
        else if (command == u"selectAll:")
            edit->selectAll();
    };
    if (auto* edit = qobject_cast<QTextEdit*>(focus))
        return textCommand(edit);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus))
        return textCommand(edit);
    if (QAction* action = listAction(window, command)) {
        // trigger() does nothing on a disabled action, so the list brings its enabled states up to
        // date first; a stale one would swallow the command.
        if (auto* list = qobject_cast<QBSectionsController*>(action->parent()))
            list->validateActions();
        return action->trigger();
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(focus); view && command == u"selectAll:")
        view->selectAll();
}
