#include "controls/QBPopover.h"

#include "window/QBViewController.h"

#include <QHideEvent>
#include <QVBoxLayout>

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
    adjustSize();
    QPoint origin;
    switch (edge) {
    case MinYEdge: origin = QPoint(rect.center().x() - width() / 2, rect.top() - height()); break;
    case MaxYEdge: origin = QPoint(rect.center().x() - width() / 2, rect.top() + rect.height()); break;
    case MinXEdge: origin = QPoint(rect.left() - width(), rect.center().y() - height() / 2); break;
    default: origin = QPoint(rect.left() + rect.width(), rect.center().y() - height() / 2); break;
    }
    move(view ? view->mapToGlobal(origin) : origin);
    show();
}

void QBPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    popoverDidClose();
}

void QBPopover::popoverDidClose()
{
    if (Block block = std::exchange(block_, nullptr))
        block(this);
}
