/*
 * Shows a view, with an optional accessory below it, in a frameless popup that fades out when it
 * loses focus. Closing takes two passes where opacity is supported: the first close request is
 * refused and starts a fade, and the end of the fade calls closeWindow, whose request is let
 * through and runs the closing block. The flags fading_ and closing_ tell these passes apart. A
 * visible child dialog holds off closing by loss of focus.
 */
#include "controls/QBPopUpWindow.h"

#include "platform/QBUndoManager.h"
#include "window/QBViewController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Platforms without window opacity close at once instead of fading.
bool platformHasWindowOpacity()
{
    const QString platform = QGuiApplication::platformName();
    // The prefix test also covers variants such as "wayland-egl".
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")
        && !platform.startsWith(QLatin1String("wayland"));
}

} // namespace

QBPopUpWindowFrameView::QBPopUpWindowFrameView(QBPopUpWindow* window) : QWidget(window), window_(window)
{
}

void QBPopUpWindowFrameView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (window_->drawingBlock())
        window_->drawingBlock()(this, event->rect());
}

QBPopUpWindow::QBPopUpWindow(QWidget* view, DrawingBlock drawingBlock)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , view_(view)
    , frameView_(new QBPopUpWindowFrameView(this))
    , drawingBlock_(std::move(drawingBlock))
{
    // The window itself stays transparent, so its visible shape is whatever the drawing block
    // paints in the frame view.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frameView_);
    auto* layout = new QVBoxLayout(frameView_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QSize size = view ? view->size() : QSize();
    if (view) {
        // Full width, at the top, at its present height.
        view->setFixedHeight(view->height());
        layout->addWidget(view, 0, Qt::AlignTop);
    }
    // The stretch takes up spare height, so the view and accessory stay at the top.
    layout->addStretch(1);
    resize(size);

    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, [this] {
        // The manager is looked up at each key press because showInParentWindow can change the
        // parent. Without a manager the shortcut does nothing.
        if (QBUndoManager* manager = undoManager())
            manager->undo();
    });
    auto* redo = new QShortcut(QKeySequence::Redo, this);
    connect(redo, &QShortcut::activated, this, [this] {
        if (QBUndoManager* manager = undoManager())
            manager->redo();
    });
}

QBPopUpWindow::~QBPopUpWindow() = default;

void QBPopUpWindow::setDrawingBlock(DrawingBlock block)
{
    drawingBlock_ = std::move(block);
    frameView_->update();
}

// Widens the frame around its centre to fit the accessory, then adds the accessory's height at the
// bottom. With a frame at x 100, 200 wide, and an accessory of 300 by 50, x becomes 50, the width
// 300, and the height grows by 50.
QRect QBPopUpWindow::frameForAccessory(const QRect& frame, const QRect& present, const QSize& accessory,
                                       const QRect& screen)
{
    QRect f = frame;
    if (accessory.width() > f.width()) {
        f.moveLeft(f.x() - int(std::lround((accessory.width() - f.width()) / 2.0)));
        f.setWidth(accessory.width());
    }
    if (!screen.isEmpty()) {
        // If centring crosses a screen edge, the frame lines up with the present one on that side
        // instead. On a screen from 0 to 1000, a window at 780, 200 wide, that grows to 300 would
        // span 730 to 1030, so it moves to 680 and keeps its right edge at 980.
        if (f.x() < screen.x())
            f.moveLeft(present.x());
        else if (f.x() + f.width() > screen.x() + screen.width())
            f.moveLeft(present.x() + present.width() - f.width());
    }
    f.setHeight(f.height() + accessory.height());
    return f;
}

void QBPopUpWindow::removeAccessory(QRect& frame)
{
    if (!accessorySuperview_)
        return;
    frame.setHeight(frame.height() - accessorySuperview_->height());
    // The view is detached first, since deleting the container would delete it as a child while
    // its controller still refers to it.
    if (accessoryViewController_ && accessoryViewController_->isViewLoaded())
        accessoryViewController_->view()->setParent(nullptr);
    delete std::exchange(accessorySuperview_, nullptr);
}

void QBPopUpWindow::setAccessoryViewController(std::unique_ptr<QBViewController> controller, bool animated)
{
    Q_UNUSED(animated); // the frame changes at once: no platform animates a popup's geometry
    if (controller.get() == accessoryViewController_.get())
        return;
    const QRect present = geometry();
    QRect frame = present;
    // This must run before the controller is replaced, because it needs the old controller to
    // detach its view.
    removeAccessory(frame);
    accessoryViewController_ = std::move(controller);
    if (accessoryViewController_) {
        QWidget* accessory = accessoryViewController_->view();
        // The accessory's own size has to be settled here, as the frame and the container's fixed
        // height are both computed from it.
        accessory->adjustSize();
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        frame = frameForAccessory(frame, present, accessory->size(), screen ? screen->availableGeometry() : QRect());
        accessorySuperview_ = new QWidget(frameView_);
        accessorySuperview_->setFixedHeight(accessory->height());
        auto* inner = new QVBoxLayout(accessorySuperview_);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(accessory);
        auto* layout = static_cast<QVBoxLayout*>(frameView_->layout());
        // Index 1 puts the accessory under the main view and before the stretch; without a main
        // view it goes first.
        layout->insertWidget(view_ ? 1 : 0, accessorySuperview_);
    }
    setGeometry(frame);
}

void QBPopUpWindow::showInParentWindow(QWidget* parent, ClosingBlock block)
{
    closingBlock_ = std::move(block);
    if (parent && parentWidget() != parent->window()) {
        // Reparenting a window can lose its position, so the geometry is saved and put back.
        // Passing the present flags keeps it a popup.
        const QRect frame = geometry();
        setParent(parent->window(), windowFlags());
        setGeometry(frame);
    }
    closing_ = false;
    // A previous fade leaves the opacity at 0, so it has to be reset before showing.
    setWindowOpacity(1.0);
    show();
    raise();
    activateWindow();
}

QBUndoManager* QBPopUpWindow::undoManager() const
{
    QWidget* parentWindow = parentWidget() ? parentWidget()->window() : nullptr;
    // The parent window is a delegate only if its class also derives from QBWindowDelegate;
    // otherwise, or with no parent, the result is null.
    if (auto* delegate = dynamic_cast<QBWindowDelegate*>(parentWindow))
        return delegate->windowWillReturnUndoManager(const_cast<QBPopUpWindow*>(this));
    return nullptr;
}

bool QBPopUpWindow::hasDialogUp() const
{
    // The search is recursive, so a dialog opened from deep inside the view or accessory counts
    // too.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible())
            return true;
    return false;
}

void QBPopUpWindow::resignKeyWindow()
{
    if (hasDialogUp() || fading_ || !isVisible())
        return;
    if (platformHasWindowOpacity())
        startFade();
    else
        closeWindow();
}

void QBPopUpWindow::startFade()
{
    // Set before the animation starts, so that further close requests during the 200 ms are
    // ignored and no second fade begins.
    fading_ = true;
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(200);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] { closeWindow(); });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void QBPopUpWindow::closeWindow()
{
    fading_ = false;
    // Marks the request as final, so closeEvent neither refuses it nor starts another fade. The
    // flag is written again after close() returns, so the closing block must leave the window
    // alive.
    closing_ = true;
    close();
    closing_ = false;
}

void QBPopUpWindow::closeEvent(QCloseEvent* event)
{
    // A click elsewhere asks the popup to close: that is its loss of focus.
    if (!closing_) {
        if (hasDialogUp() || fading_) {
            event->ignore();
            return;
        }
        if (platformHasWindowOpacity()) {
            event->ignore();
            startFade();
            return;
        }
    }
    QWidget::closeEvent(event);
    // Running a copy keeps the callable alive even if the block shows the window again and so
    // replaces closingBlock_.
    if (ClosingBlock block = closingBlock_) // stays set: the window can be shown again
        block(this);
}
