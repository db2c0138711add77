/*
 * Adapts the web text functions of QB to the formatter interface, turning an invalid QColor into
 * an empty optional and that into an empty QVariant.
 */
#include "foundation/QBColorFormatter.h"

#include "foundation/QBColorExtensions.h"

#include <QVariant>

QString QBColorFormatter::webColor(const QColor& color)
{
    return QB::webColor(color);
}

std::optional<QColor> QBColorFormatter::colorWithWebColor(const QString& text)
{
    const QColor color = QB::colorWithWebColor(text);
    return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
}

QString QBColorFormatter::stringForObjectValue(const QVariant& value) const
{
    // Only a variant that holds a QColor itself passes; one holding a colour's name as text gives
    // an empty string.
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
