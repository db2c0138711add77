/*
 * Picks one of two library images by reading the value as a boolean, so a null value gives
 * "Descending".
 */
#include "window/QBDirectionButtonTransformer.h"

#include "controls/QBImageExtensions.h"

#include <QImage>

QVariant QBDirectionButtonTransformer::transformedValue(const QVariant& value) const
{
    return QB::libraryImageNamed(value.toBool() ? QStringLiteral("Ascending") : QStringLiteral("Descending"));
}
