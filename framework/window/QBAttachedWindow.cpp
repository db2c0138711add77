/*
 * Wraps a controller's view in a dialog and runs it as a window-modal sheet. Beginning a sheet
 * stores an end block, fits the size to the content and opens the dialog. Cancelling and
 * validating first settle the focused field and then meet in endSheet, which saves the size, hides
 * the dialog and runs the block. With an activity queue that block also reports the activity as
 * ended. The sheet owns the controller, but the view stays the controller's and is detached before
 * either goes.
 */
#include "window/QBAttachedWindow.h"

#include "controls/QBBackgroundView.h"
#include "platform/QBActivityQueue.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "window/QBViewController.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

QBAttachedWindow* QBAttachedWindow::attachedWindowWithRootViewController(std::unique_ptr<QBViewController> controller,
                                                                        const QString& frameAutosaveName,
                                                                        QWidget* parent)
{
    auto* window = new QBAttachedWindow(std::move(controller), parent);
    // The name comes after construction because the constructor sizes the window to the root view,
    // and a saved size has to win over that.
    window->setFrameAutosaveName(frameAutosaveName);
    return window;
}

QBAttachedWindow::QBAttachedWindow(std::unique_ptr<QBViewController> controller, QWidget* parent)
    : QDialog(parent)
    , contentView_(new QBBackgroundView(this))
{
    contentView_->setColor(palette().color(QPalette::Window));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(contentView_);
    auto* contentLayout = new QVBoxLayout(contentView_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* undoShortcut = new QShortcut(QKeySequence::Undo, this);
    connect(undoShortcut, &QShortcut::activated, this, &QBAttachedWindow::undo);
    auto* redoShortcut = new QShortcut(QKeySequence::Redo, this);
    connect(redoShortcut, &QShortcut::activated, this, &QBAttachedWindow::redo);
    setRootViewController(std::move(controller));
}

QBAttachedWindow::~QBAttachedWindow()
{
    // The root view belongs to its controller.
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->view()->setParent(nullptr);
}

void QBAttachedWindow::setRootViewController(std::unique_ptr<QBViewController> controller, bool animated)
{
    Q_UNUSED(animated);
    if (controller.get() == rootViewController_.get())
        return;
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->view()->setParent(nullptr);
    rootViewController_ = std::move(controller);
    if (!rootViewController_) {
        resize(0, 0);
        return;
    }
    QWidget* view = rootViewController_->view();
    // Read before the view joins the layout, which may resize it; the window then takes the view's
    // own size.
    const QSize size = view->size();
    contentView_->layout()->addWidget(view);
    resize(size);
}

void QBAttachedWindow::setFrameAutosaveName(const QString& name)
{
    frameAutosaveName_ = name;
    if (name.isEmpty())
        return;
    const QVariant saved = QBUserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("NSWindow Frame %1").arg(name));
    const QSize size = saved.toSize();
    // A missing or differently typed value fails the type check, and a QSize with a negative side
    // is not valid; in both cases the current size stays.
    if (saved.metaType().id() == QMetaType::QSize && size.isValid())
        resize(size);
}

void QBAttachedWindow::saveFrame() const
{
    if (!frameAutosaveName_.isEmpty())
        QBUserDefaults::standardUserDefaults()->setObject(size(), QStringLiteral("NSWindow Frame %1").arg(frameAutosaveName_));
}

void QBAttachedWindow::fitToContent()
{
    QLayout* content = layout();
    if (!content)
        return;
    content->activate();
    if (contentView_->layout() && (contentView_->layout()->expandingDirections() & Qt::Vertical))
        return;
    const QSize fitting = sizeHint();
    // The width only grows, while the height follows the hint both ways: a 400 by 500 sheet with a
    // hint of 320 by 260 becomes 400 by 260.
    if (fitting.isValid())
        resize(std::max(width(), fitting.width()), fitting.height());
}

void QBAttachedWindow::beginSheetInWindow(QWidget* window, Block block)
{
    block_ = std::move(block);
    // The flags are passed along because reparenting without them would turn the dialog into a
    // plain child widget.
    if (window && parentWidget() != window)
        setParent(window, windowFlags() | Qt::Sheet);
    fitToContent();
    setWindowModality(Qt::WindowModal);
    open();
}

void QBAttachedWindow::beginSheetInWindow(QWidget* window, QBActivityQueue& activities, Block block)
{
    // Both are guarded because the activity may run later, when either could be gone; if the sheet
    // no longer exists, its activity ends at once so that it does not hold up the queue.
    QPointer<QBAttachedWindow> self(this);
    QPointer<QWidget> parentWindow(window);
    activities.performActivity([self, parentWindow, block = std::move(block)](QBActivityQueue::Completion ended) {
        if (!self) {
            ended();
            return;
        }
        self->beginSheetInWindow(parentWindow, [block, ended](QBAttachedWindow* sheet) {
            if (block)
                block(sheet);
            ended();
        });
    });
}

void QBAttachedWindow::endSheet()
{
    saveFrame();
    hide();
    setResult(QDialog::Accepted);
    // Emptied before the call, so the block runs once even if it ends the sheet again, and a block
    // that begins the sheet anew keeps the one it sets.
    if (Block block = std::exchange(block_, nullptr))
        block(this);
}

bool QBAttachedWindow::resignFirstResponder(bool force)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return true;
    bool acceptable = true;
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        acceptable = field->hasAcceptableInput();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
        acceptable = spin->hasAcceptableInput();
    // An unacceptable value keeps the focus unless forced; with force the focus goes, but the
    // result is still false.
    if (!acceptable && !force)
        return false;
    // Leaving the field ends its edit, which pushes its value.
    if (auto* field = qobject_cast<QLineEdit*>(focus); field && acceptable)
        emit field->editingFinished();
    focus->clearFocus();
    return acceptable;
}

void QBAttachedWindow::cancelSheet()
{
    resignFirstResponder(true);
    endSheet();
}

bool QBAttachedWindow::validateSheet()
{
    if (!resignFirstResponder(false))
        return false;
    endSheet();
    return true;
}

void QBAttachedWindow::undo()
{
    // Looked up at each use, so undo follows the current root controller; without one, or without
    // a manager, nothing happens.
    QBDatabaseManager* manager = rootViewController_ ? rootViewController_->databaseManager() : nullptr;
    if (manager && manager->undoManager())
        manager->undoManager()->undo();
}

void QBAttachedWindow::redo()
{
    QBDatabaseManager* manager = rootViewController_ ? rootViewController_->databaseManager() : nullptr;
    if (manager && manager->undoManager())
        manager->undoManager()->redo();
}
