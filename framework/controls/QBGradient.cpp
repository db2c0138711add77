/*
 * Derives a two-stop gradient from one colour, converted to RGB before its brightness is tested
 * and shifted.
 */
#include "controls/QBGradient.h"

#include "foundation/QBColorExtensions.h"

QBGradient QBGradient::gradientWithColor(const QColor& color)
{
    const QColor rgb = color.isValid() ? QB::RGBColor(color) : QColor(Qt::white);
    if (rgb.valueF() < 0.3)
        return QBGradient(QB::lightenedColor(rgb, 0.1), rgb);
    return QBGradient(rgb, QB::darkenedColor(rgb, 0.1));
}
