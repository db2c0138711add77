#include "controls/QBLineSeparator.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBViewExtensions.h"

QBLineSeparator::QBLineSeparator(QWidget* parent) : QBBackgroundView(parent)
{
    updateImage();
}

void QBLineSeparator::updateImage()
{
    setImage(libraryImageNamed(hasDarkAppearance(this) ? QStringLiteral("LineSeparatorDark")
                                                       : QStringLiteral("LineSeparator")));
}
