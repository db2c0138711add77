/*
 * Builds a popup frame around a content widget, places it beside an anchor rectangle and reports
 * its closing. The static makers allocate it with new and Qt deletes it on close, so callers must
 * not delete it or keep a plain pointer past that. Showing stores the block, and the hide event
 * runs it.
 */
#include "controls/QBPopover.h"

#include "window/QBViewController.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

QBPopover::QBPopover(QWidget* content) : QFrame(nullptr, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    if (content)
        layout->addWidget(content);
}

QBPopover::~QBPopover() = default;

QBPopover* QBPopover::popoverWithContentViewController(std::unique_ptr<QBViewController> controller)
{
    QWidget* content = controller ? controller->view() : nullptr;
    auto* popover = new QBPopover(content);
    popover->controller_ = std::move(controller);
    return popover;
}

QBPopover* QBPopover::popoverWithContentView(QWidget* view)
{
    return new QBPopover(view);
}

void QBPopover::showRelativeToRect(const QRect& rect, QWidget* view, int edge, Block block)
{
    block_ = std::move(block);
    anchorRect_ = rect;
    edge_ = edge;
    // The size must be settled first, because the placement below subtracts width() and height().
    adjustSize();
    QPoint origin;
    // For a 200 by 100 popover and an anchor at (100, 200) sized 50 by 20, MinYEdge gives (24,
    // 100) and MaxYEdge gives (24, 220).
    switch (edge) {
    case MinYEdge: origin = QPoint(rect.center().x() - width() / 2, rect.top() - height()); break;
    case MaxYEdge: origin = QPoint(rect.center().x() - width() / 2, rect.top() + rect.height()); break;
    case MinXEdge: origin = QPoint(rect.left() - width(), rect.center().y() - height() / 2); break;
    default: origin = QPoint(rect.left() + rect.width(), rect.center().y() - height() / 2); break;
    }
    QPoint position = view ? view->mapToGlobal(origin) : origin;
    // An anchor near a screen edge keeps the whole popover on that screen.
    if (QScreen* screen = view ? view->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // std::clamp needs its lower bound not above the upper one; std::max ensures that, and a
        // popover wider than the screen starts at its left edge.
        position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        position.setY(std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(position);
    show();
}

void QBPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    popoverDidClose();
}

void QBPopover::popoverDidClose()
{
    // The block is moved out before it runs, so a second hide, even one the block causes, finds
    // nothing to call.
    if (Block block = std::exchange(block_, nullptr))
        block(this);
}
