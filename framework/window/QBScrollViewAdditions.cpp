/*
 * Reads and sets a scroll area's position through its scroll bars, and offers a scroll area whose
 * height is limited by its content. setView puts an event filter on the content, so a resize or
 * layout request there works out the limit again.
 */
#include "window/QBScrollViewAdditions.h"

#include <QEvent>
#include <QScrollBar>

QPoint contentOffset(const QAbstractScrollArea* scrollView)
{
    return QPoint(scrollView->horizontalScrollBar()->value(), scrollView->verticalScrollBar()->value());
}

void setContentOffset(QAbstractScrollArea* scrollView, const QPoint& offset)
{
    if (contentOffset(scrollView) == offset)
        return;
    scrollView->horizontalScrollBar()->setValue(offset.x());
    scrollView->verticalScrollBar()->setValue(offset.y());
}

QBIBScrollView::QBIBScrollView(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void QBIBScrollView::setView(QWidget* view)
{
    if (widget())
        widget()->removeEventFilter(this);
    setWidget(view);
    if (view)
        view->installEventFilter(this);
    limitHeight();
}

QSize QBIBScrollView::sizeHint() const
{
    const QSize hint = QScrollArea::sizeHint();
    return widget() ? QSize(hint.width(), std::min(hint.height(), maximumHeight())) : hint;
}

bool QBIBScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        limitHeight();
    return QScrollArea::eventFilter(watched, event);
}

// The frame takes its width at the top and the bottom: content 200 high with a frame of 1 gives
// 202. Without a view the limit is lifted.
void QBIBScrollView::limitHeight()
{
    QWidget* content = widget();
    setMaximumHeight(content ? std::max(content->sizeHint().height(), content->minimumSizeHint().height()) + 2 * frameWidth()
                             : QWIDGETSIZE_MAX);
}
