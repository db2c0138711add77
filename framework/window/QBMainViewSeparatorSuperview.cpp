#include "window/QBMainViewSeparatorSuperview.h"

#include <QMouseEvent>

QBMainViewSeparatorSuperview::QBMainViewSeparatorSuperview(QWidget* parent) : QWidget(parent) {}

void QBMainViewSeparatorSuperview::mousePressEvent(QMouseEvent* event)
{
    // Ignored, the press propagates to the parent, which then gets the moves
    // and the release as well.
    event->ignore();
}
