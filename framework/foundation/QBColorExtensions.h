#pragma once

#include <QColor>
#include <QString>

// The colour values every layer shares: the stored component text, the web text,
// CIE L*a*b* and derived colours. QtGui only, so the store can use it. "None" is an
// invalid QColor.

namespace QB {
// The colour converted to RGB; none stays none.
QColor RGBColor(const QColor& color);

// Red, green, blue and alpha as four blank-separated numbers in the C locale; missing
// numbers count as 0, reading stops at the first that cannot be read; none for an
// empty text. Components are kept within 0 to 1.
QColor colorWithComponents(const QString& text);
// "%f %f %f %f" of the RGB components in the C locale; empty for none.
QString components(const QColor& color);

// "#" optional, up to three two-digit hexadecimal components (unreadable ones stay 0),
// alpha 1; none for an empty text.
QColor colorWithWebColor(const QString& text);
// "#RRGGBB" in upper case, each component × 255 rounded half away from zero; empty for none.
QString webColor(const QColor& color);

// Equal web texts: alpha and differences below one byte are ignored.
bool isEqualToColor(const QColor& color, const QColor& other);

// CIE L*, a*, b* of the sRGB components (D65); each written only when given.
void getLab(const QColor& color, double* L, double* a, double* b);

// The platform's blend: each component, alpha included, moved by fraction towards other's.
QColor blendedColorWithFraction(const QColor& color, double fraction, const QColor& other);
QColor darkenedColor(const QColor& color, double level);  // towards black
QColor lightenedColor(const QColor& color, double level); // towards white

// The same colour with alpha × (1 − level).
QColor clearWithLevel(const QColor& color, double level);
// Same hue, brightness and alpha, saturation × (1 − level).
QColor desaturateWithLevel(const QColor& color, double level);
// Darkened by 0.3 when the saturation is below 0.3, else by 0.5.
QColor borderColor(const QColor& color);
} // namespace QB
