/*
 * Picks two near-equal opaque greys by the current appearance, once at construction and again
 * whenever the appearance hook runs, and hands them to the gradient background.
 */
#include "controls/QBModalPanelAccessoryView.h"

#include "controls/QBViewExtensions.h"

namespace {
QColor grey(float level)
{
    return QColor::fromRgbF(level, level, level, 1);
}
}

QBModalPanelAccessoryView::QBModalPanelAccessoryView(QWidget* parent) : QBBackgroundView(parent)
{
    updateGradient();
}

void QBModalPanelAccessoryView::updateGradient()
{
    const bool dark = QB::hasDarkAppearance(this);
    setGradientStartColor(grey(dark ? 0.2f : 0.96f));
    setGradientEndColor(grey(dark ? 0.22f : 0.94f));
}
