/*
 * Paints the bar with a darker grey gradient while its window is active and a lighter one
 * otherwise. The choice is made on construction, on activation changes and on each show.
 */
#include "controls/web/QBWebControllerBarView.h"

#include "controls/QBGradient.h"

#include <QEvent>

QBWebControllerBarView::QBWebControllerBarView(QWidget* parent) : QBBackgroundView(parent)
{
    updateGradient();
}

void QBWebControllerBarView::updateGradient()
{
    if (isActiveWindow())
        setGradient(QBGradient(QColor::fromRgbF(0.89, 0.89, 0.886), QColor::fromRgbF(0.69, 0.686, 0.686)));
    else
        setGradient(QBGradient(QColor::fromRgbF(1, 1, 1), QColor::fromRgbF(0.875, 0.875, 0.875)));
}

void QBWebControllerBarView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        updateGradient();
    QBBackgroundView::changeEvent(event);
}

void QBWebControllerBarView::showEvent(QShowEvent* event)
{
    // A bar built before it had an active window took the lighter colours, so it chooses again
    // here.
    updateGradient();
    QBBackgroundView::showEvent(event);
}
