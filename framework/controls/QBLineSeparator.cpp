/*
 * Chooses the light or dark line image when constructed, and again through updateImage() when the
 * appearance changes.
 */
#include "controls/QBLineSeparator.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBViewExtensions.h"

QBLineSeparator::QBLineSeparator(QWidget* parent) : QBBackgroundView(parent)
{
    updateImage();
}

void QBLineSeparator::updateImage()
{
    setImage(QB::libraryImageNamed(QB::hasDarkAppearance(this) ? QStringLiteral("LineSeparatorDark")
                                                       : QStringLiteral("LineSeparator")));
}
