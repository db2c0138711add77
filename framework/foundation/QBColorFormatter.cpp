#include "foundation/QBColorFormatter.h"

#include <QVariant>

#include <cmath>

namespace {
int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The leading hexadecimal digits of a two-character component; 0 when there are none.
int component(const QString& text, qsizetype from)
{
    int value = 0;
    for (qsizetype i = from; i < from + 2 && i < text.size(); ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

int to255(double component)
{
    return static_cast<int>(std::round(std::clamp(component, 0.0, 1.0) * 255.0));
}
} // namespace

QString QBColorFormatter::webColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(to255(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(to255(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(to255(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<QColor> QBColorFormatter::colorWithWebColor(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString web = text.startsWith(u'#') ? text : u'#' + text;
    QColor color;
    color.setRgbF(component(web, 1) / 255.0, component(web, 3) / 255.0, component(web, 5) / 255.0, 1.0);
    return color;
}

QString QBColorFormatter::stringForObjectValue(const QVariant& value) const
{
    if (value.metaType().id() != QMetaType::QColor)
        return {};
    return webColor(value.value<QColor>());
}

bool QBColorFormatter::getObjectValue(QVariant* value, const QString& text, QString* /*errorDescription*/) const
{
    const std::optional<QColor> color = colorWithWebColor(text);
    if (value)
        *value = color ? QVariant(*color) : QVariant();
    return true;
}
