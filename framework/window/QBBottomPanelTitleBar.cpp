/*
 * Hands its base class a fixed, faint gradient once, at construction.
 */
#include "window/QBBottomPanelTitleBar.h"

QBBottomPanelTitleBar::QBBottomPanelTitleBar(QWidget* parent) : QBBackgroundView(parent)
{
    setGradient(QBGradient(QColor::fromRgbF(0, 0, 0, 0.05f), QColor::fromRgbF(0, 0, 0, 0.1f)));
}
