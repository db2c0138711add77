/*
 * Reads and writes colours as component text and as web text, measures them in L*a*b*, and derives
 * new ones by blending, fading or desaturating. An invalid QColor stands for no colour and is
 * written as an empty text. Parsed components, blend fractions and scaled alpha or saturation are
 * held within 0 to 1, and darkening, lightening and border colours all end in the one blend
 * function.
 */
#include "foundation/QBColorExtensions.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The leading hexadecimal digits (at most two) at from; 0 when there are none.
int webComponent(const QString& text, qsizetype from)
{
    int value = 0;
    for (qsizetype i = from; i < from + 2 && i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        // Stops at the first character that is no digit and keeps what was read: "F" gives 15, not
        // 255, and "G1" gives 0.
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

int toByte(double component)
{
    return static_cast<int>(std::round(std::clamp(component, 0.0, 1.0) * 255.0));
}

double unitInterval(double value)
{
    // NaN compares false with both limits, so std::clamp would hand it through; the text "nan"
    // does parse as a number.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

double linearised(double c)
{
    // Undoes the sRGB transfer curve and scales to 0 to 100, the scale of the white point that
    // getLab divides by.
    return (c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92) * 100;
}

double labCurve(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

} // namespace

namespace QB {
QColor RGBColor(const QColor& color)
{
    return color.isValid() ? color.toRgb() : QColor();
}

QColor colorWithComponents(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Zeros remain wherever reading stops, alpha included: "1 0 0" gives a fully transparent red.
    double values[4] = {0, 0, 0, 0};
    const QList<QStringView> parts = QStringView(text).split(u' ', Qt::SkipEmptyParts);
    for (qsizetype index = 0; index < 4 && index < parts.size(); ++index) {
        bool ok = false;
        const double value = parts.at(index).toDouble(&ok); // the C locale, whatever the user's
        if (!ok)
            break;
        values[index] = unitInterval(value);
    }
    return QColor::fromRgbF(float(values[0]), float(values[1]), float(values[2]), float(values[3]));
}

QString components(const QColor& color)
{
    if (!color.isValid())
        return {};
    const QColor rgb = color.toRgb();
    // QString::asprintf formats in the C locale whatever the user's locale.
    return QString::asprintf("%f %f %f %f", rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QColor colorWithWebColor(const QString& text)
{
    if (text.isEmpty())
        return {};
    // With the "#" in place the components start at 1, 3 and 5; "abc" reads as 171, 12 and 0, not
    // as a doubled short form.
    const QString web = text.startsWith(u'#') ? text : u'#' + text;
    return QColor::fromRgbF(float(webComponent(web, 1) / 255.0), float(webComponent(web, 3) / 255.0),
                            float(webComponent(web, 5) / 255.0), 1.0f);
}

QString webColor(const QColor& color)
{
    if (!color.isValid())
        return {};
    const QColor rgb = color.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(toByte(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(toByte(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(toByte(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool isEqualToColor(const QColor& color, const QColor& other)
{
    // Two invalid colours are equal, both texts being empty, while an invalid one differs from
    // black ("#000000").
    return webColor(color) == webColor(other);
}

void getLab(const QColor& color, double* L, double* a, double* b)
{
    const QColor rgb = RGBColor(color);
    const double red = linearised(rgb.redF());
    const double green = linearised(rgb.greenF());
    const double blue = linearised(rgb.blueF());
    // White gives about 1 in all three, so L is about 100 and a and b about 0; black gives 16/116
    // in each, so L is 0.
    const double x = labCurve((0.4124 * red + 0.3576 * green + 0.1805 * blue) / 95.047);
    const double y = labCurve((0.2126 * red + 0.7152 * green + 0.0722 * blue) / 100.0);
    const double z = labCurve((0.0193 * red + 0.1192 * green + 0.9505 * blue) / 108.883);
    if (L != nullptr)
        *L = 116 * y - 16;
    if (a != nullptr)
        *a = 500 * (x - y);
    if (b != nullptr)
        *b = 200 * (y - z);
}

QColor blendedColorWithFraction(const QColor& color, double fraction, const QColor& other)
{
    if (!color.isValid() || !other.isValid())
        return color;
    const QColor from = color.toRgb();
    const QColor to = other.toRgb();
    const double f = unitInterval(fraction);
    auto mix = [f](double a, double b) { return float(a * (1 - f) + b * f); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

QColor darkenedColor(const QColor& color, double level)
{
    // Black is opaque, so alpha moves too: a colour with alpha 0.5 darkened by 0.5 ends at 0.75.
    return blendedColorWithFraction(color, level, Qt::black);
}

QColor lightenedColor(const QColor& color, double level)
{
    return blendedColorWithFraction(color, level, Qt::white);
}

QColor clearWithLevel(const QColor& color, double level)
{
    if (!color.isValid())
        return color;
    QColor result = color;
    // Alpha 0.8 at level 0.25 becomes 0.6; a negative level raises alpha, up to 1.
    result.setAlphaF(float(unitInterval(color.alphaF() * (1 - level))));
    return result;
}

QColor desaturateWithLevel(const QColor& color, double level)
{
    if (!color.isValid())
        return color;
    const QColor hsv = color.toHsv();
    // A grey has hue -1, which fromHsvF accepts as achromatic.
    return QColor::fromHsvF(hsv.hsvHueF(), float(unitInterval(hsv.hsvSaturationF() * (1 - level))), hsv.valueF(),
                            hsv.alphaF())
        .toRgb();
}

QColor borderColor(const QColor& color)
{
    const QColor rgb = RGBColor(color);
    if (!rgb.isValid())
        return rgb;
    // White, with saturation 0, becomes a grey of 0.7; pure red, with saturation 1, drops to half
    // red.
    return darkenedColor(rgb, rgb.toHsv().hsvSaturationF() < 0.3 ? 0.3 : 0.5);
}
} // namespace QB
