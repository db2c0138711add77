#include "foundation/QBFontExtensions.h"

namespace QB {
QFont fontWithSize(const QFont& font, double pointSize)
{
    QFont sized = font;
    // Qt refuses sizes of 0 and below; the smallest positive size stands in.
    sized.setPointSizeF(pointSize > 0 ? pointSize : 0.5);
    return sized;
}

QFont smallerFont(const QFont& font, double delta)
{
    return fontWithSize(font, font.pointSizeF() - delta);
}

QFont biggerFont(const QFont& font, double delta)
{
    return fontWithSize(font, font.pointSizeF() + delta);
}
} // namespace QB
