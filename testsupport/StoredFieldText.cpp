/*
 * Turns the stored values of an object into plain text that can be compared between objects or
 * between runs. storedObjectDump walks the stored columns and asks storedFieldText for each one it
 * keeps; that reads the property and hands its QVariant to textOf, which picks a format by the
 * exact meta type and calls itself for list elements and filled optional durations. A missing
 * value becomes an empty string, so an invalid variant and an empty optional read the same.
 */
#include "StoredFieldText.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <optional>

#include "foundation/QBConstant.h"
#include "platform/QBDecimal.h"
#include "foundation/QBDuration.h"
#include "store/QBDatabaseObject.h"

namespace {

QString textOf(const QVariant& value)
{
    if (!value.isValid())
        return {};
    const QMetaType type = value.metaType();
    // Only the ID is written, not the object's own fields, so objects that refer to each other
    // cannot cause endless recursion. An object that is not a QBDatabaseObject gives an empty
    // text.
    if (type == QMetaType::fromType<QBRuntimeObject*>()) {
        const auto* object = dynamic_cast<const QBDatabaseObject*>(qbUnwrap(value));
        return object ? object->ID() : QString();
    }
    if (type == QMetaType::fromType<QVariantList>()) {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts.append(textOf(element));
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (type == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    if (type == QMetaType::fromType<std::optional<QBDecimal>>()) {
        const auto decimal = value.value<std::optional<QBDecimal>>();
        return decimal ? decimal->toString() : QString();
    }
    if (type == QMetaType::fromType<QBDuration>()) {
        const QBDuration duration = value.value<QBDuration>();
        return QStringLiteral("%1x%2").arg(duration.numberOfUnits()).arg(duration.unit());
    }
    if (type == QMetaType::fromType<std::optional<QBDuration>>()) {
        const auto duration = value.value<std::optional<QBDuration>>();
        return duration ? textOf(QVariant::fromValue(*duration)) : QString();
    }
    if (type == QMetaType::fromType<const QBConstant*>()) {
        const QBConstant* constant = value.value<const QBConstant*>();
        return constant ? constant->ID() : QString();
    }
    if (type == QMetaType::fromType<QColor>()) {
        // An invalid QColor would name itself like opaque black, so it is sorted out first.
        const QColor color = value.value<QColor>();
        return color.isValid() ? color.name(QColor::HexArgb) : QString();
    }
    if (type == QMetaType::fromType<QImage>()) {
        const QImage image = value.value<QImage>();
        if (image.isNull())
            return {};
        return QStringLiteral("%1x%2@%3 %4")
            .arg(image.width())
            .arg(image.height())
            .arg(image.devicePixelRatio())
            .arg(image.pixelColor(0, 0).name(QColor::HexArgb));
    }
    if (type == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        // UTC makes the text independent of the time zone; ISODate drops the milliseconds, so
        // times within the same second read alike.
        return date.isValid() ? date.toUTC().toString(Qt::ISODate) : QString();
    }
    if (type == QMetaType::fromType<QByteArray>())
        return QString::fromLatin1(value.toByteArray().toHex());
    // A JSON document needs an array or object at its top, hence the array around the map.
    // QVariantMap keeps its keys sorted, so the order of insertion does not show: b=2, a=1 gives
    // [{"a":1,"b":2}].
    if (type == QMetaType::fromType<QVariantMap>())
        return QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact));
    return value.toString();
}

} // namespace

QString storedFieldText(const QBDatabaseObject& object, const QBStoredColumn& column)
{
    if (column.encoding == QBColumnEncoding::Class)
        return object.objectClass().name();
    const QBProperty* property = object.objectClass().property(column.propertyName());
    return property ? textOf(property->get(object)) : QString();
}

QStringList storedObjectDump(const QBDatabaseObject& object)
{
    QStringList lines{object.objectClass().name() + QLatin1Char(' ') + object.ID()};
    for (const QBStoredColumn& column : object.storedClass().storedColumns()) {
        // The ID already stands in the first line, and the modification date would make otherwise
        // equal objects differ.
        if (column.name == u"ID" || column.name == u"lastModificationDate")
            continue;
        if (column.encoding != QBColumnEncoding::Class && !object.objectClass().property(column.propertyName()))
            continue;
        // Both texts go into one arg() call, so a "%1" or "%2" inside a stored value is not
        // replaced in turn.
        lines.append(QStringLiteral("  %1=%2").arg(column.name, storedFieldText(object, column)));
    }
    return lines;
}
