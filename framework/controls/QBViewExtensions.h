#pragma once

#include <QPalette>

class QWidget;

// Dark when the window colour is darker than middle grey: Qt 6.4 has no colour-scheme
// hint, and the palette is what the widgets paint with.
bool hasDarkAppearance(const QPalette& palette);
bool hasDarkAppearance(const QWidget* view);
bool applicationHasDarkAppearance();
