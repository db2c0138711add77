/*
 * Fills the bar with one opaque grey, chosen at construction and again on each appearance change.
 */
#include "controls/QBModalPanelBar.h"

#include "controls/QBViewExtensions.h"

QBModalPanelBar::QBModalPanelBar(QWidget* parent) : QBBackgroundView(parent)
{
    updateColor();
}

void QBModalPanelBar::updateColor()
{
    const float level = QB::hasDarkAppearance(this) ? 0.25f : 0.94f;
    setColor(QColor::fromRgbF(level, level, level, 1));
}
