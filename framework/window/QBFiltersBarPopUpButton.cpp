/*
 * Joins the menu's state to the capsule drawing: each paint reads whether an item is on and
 * whether the mouse is inside, and passes both to the two cell classes. Entering and leaving only
 * ask for that repaint.
 */
#include "window/QBFiltersBarPopUpButton.h"

#include "controls/QBMenu.h"
#include "controls/QBViewExtensions.h"
#include "window/QBFiltersBar.h"
#include "window/QBFiltersBarButtonCell.h"
#include "window/QBFiltersBarPopUpButtonCell.h"
#include "window/QBMenuExtensions.h"

#include <QFontMetrics>
#include <QPainter>

QBFiltersBarPopUpButton::QBFiltersBarPopUpButton(QWidget* parent)
    : QBObserverPopUpButton(true, parent)
{
    setFont(QBFiltersBar::widgetFont());
    setAttribute(Qt::WA_Hover, true);
}

bool QBFiltersBarPopUpButton::isActive() const
{
    return !QB::activatedItems(observerMenu()).isEmpty();
}

QSize QBFiltersBarPopUpButton::fittingSize() const
{
    // Of the 30 points added to the text width, paintEvent keeps 4 free on the left and 14 on the
    // right, which leaves 12 to spare.
    const QFontMetrics metrics(QBFiltersBar::widgetFont());
    return QSize(metrics.horizontalAdvance(title()) + 30, 18);
}

void QBFiltersBarPopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = rect();
    const bool active = isActive();
    const bool inside = underMouse();
    QBFiltersBarPopUpButtonCell::drawBorderAndBackgroundWithFrame(&painter, frame, active, inside);
    const QRectF titleFrame = frame.adjusted(4, 0, -14, 0);
    QBFiltersBarButtonCell::drawTitle(&painter, title(), titleFrame,
                                      QBFiltersBarButtonCell::titleColor(QB::hasDarkAppearance(this), active, inside));
}

void QBFiltersBarPopUpButton::enterEvent(QEnterEvent* event)
{
    QBObserverPopUpButton::enterEvent(event);
    // paintEvent samples underMouse() only while painting, so the hover change needs a repaint to
    // show.
    update();
}

void QBFiltersBarPopUpButton::leaveEvent(QEvent* event)
{
    QBObserverPopUpButton::leaveEvent(event);
    update();
}
