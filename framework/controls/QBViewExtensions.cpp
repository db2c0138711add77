#include "controls/QBViewExtensions.h"

#include <QApplication>
#include <QWidget>

bool hasDarkAppearance(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

bool hasDarkAppearance(const QWidget* view)
{
    return view != nullptr ? hasDarkAppearance(view->palette()) : applicationHasDarkAppearance();
}

bool applicationHasDarkAppearance()
{
    return hasDarkAppearance(QApplication::palette());
}
