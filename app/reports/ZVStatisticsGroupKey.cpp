/*
 * Builds group keys, one factory per kind. Equality and hashing read the kind, number, identity
 * and text alone, so each factory puts what tells two groups apart into one of these; the decimal
 * and the object pointers are carried along for the readers.
 */
#include "reports/ZVStatisticsGroupKey.h"

#include "store/QBDatabaseObject.h"

ZVStatisticsGroupKey ZVStatisticsGroupKey::dateKey(const QDateTime& date)
{
    ZVStatisticsGroupKey key;
    key.kind_ = Kind::Date;
    key.number_ = date.toMSecsSinceEpoch();
    return key;
}

ZVStatisticsGroupKey ZVStatisticsGroupKey::objectKey(QBDatabaseObject* object)
{
    if (!object)
        return {};
    ZVStatisticsGroupKey key;
    key.kind_ = Kind::Object;
    key.identity_ = object;
    key.object_ = object;
    key.original_ = object->originalObject();
    return key;
}

ZVStatisticsGroupKey ZVStatisticsGroupKey::textKey(const QString& text)
{
    ZVStatisticsGroupKey key;
    key.kind_ = Kind::Text;
    // A null text becomes an empty one, so splits without a text share one group.
    key.text_ = text.isNull() ? QStringLiteral("") : text;
    return key;
}

ZVStatisticsGroupKey ZVStatisticsGroupKey::decimalKey(const QBDecimal& decimal)
{
    ZVStatisticsGroupKey key;
    key.kind_ = Kind::Decimal;
    key.decimal_ = decimal;
    // Equal numbers print alike, so the text identifies the value.
    key.text_ = decimal.toString();
    return key;
}

ZVStatisticsGroupKey ZVStatisticsGroupKey::totalKey()
{
    ZVStatisticsGroupKey key;
    key.kind_ = Kind::Sentinel;
    key.text_ = QStringLiteral("Total");
    return key;
}

ZVStatisticsGroupKey ZVStatisticsGroupKey::averageKey()
{
    ZVStatisticsGroupKey key;
    key.kind_ = Kind::Sentinel;
    key.text_ = QStringLiteral("Average");
    return key;
}

QDateTime ZVStatisticsGroupKey::date() const
{
    return kind_ == Kind::Date ? QDateTime::fromMSecsSinceEpoch(number_) : QDateTime();
}

void ZVStatisticsGroupKey::adoptDocumentObject()
{
    if (kind_ != Kind::Object)
        return;
    // The identity is left as it was, so the key still equals and hashes as before, even when its
    // object is gone.
    object_ = original_ && !original_->isDeleted() ? original_ : nullptr;
}
