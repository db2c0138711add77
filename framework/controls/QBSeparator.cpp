/*
 * Fills the whole widget with one colour chosen at each paint, and repaints on a palette change so
 * that a colour taken from the palette follows it.
 */
#include "controls/QBSeparator.h"

#include "controls/QBColorExtensions.h"

#include <QEvent>
#include <QPainter>

void QBSeparator::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), useSystemColor_ ? palette().color(QPalette::Mid)
                                             : QB::libraryColorNamed(QStringLiteral("Separator"), this));
}

void QBSeparator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
