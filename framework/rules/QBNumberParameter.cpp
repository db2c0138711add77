/*
 * Holds a decimal operand that may be absent and maps it to a stored column. Generic writes are
 * first converted to a decimal, then join the typed ones in setNumber.
 */
#include "rules/QBNumberParameter.h"

#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBNumberParameter, QBParameter, [](QBStoredClassBuilder<QBNumberParameter>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("number"), QBColumnEncoding::Decimal}, &QBNumberParameter::value,
            &QBNumberParameter::setValue)
        .alsoSetBy(&QBNumberParameter::setNumber)
        .synchronizedAs(QStringLiteral("NumberParameter.number"))
        .archivedAs(QStringLiteral("number"));
    c.dependent(QStringLiteral("value"), {QStringLiteral("number")});
    c.creatable();
})

void QBNumberParameter::setNumber(const std::optional<QBDecimal>& number)
{
    setStoredValue<&QBNumberParameter::setNumber>(number_, number);
}

QVariant QBNumberParameter::value() const
{
    // Zero is a value like any other: a new parameter gives a valid variant holding 0, and only an
    // absent number gives an invalid one.
    return number_ ? QVariant::fromValue(*number_) : QVariant();
}

void QBNumberParameter::setValue(const QVariant& value)
{
    if (!value.isValid()) {
        setNumber(std::nullopt);
        return;
    }
    const QBDecimal number = QBDecimal::decimalNumber(value);
    // A conversion that ends in NaN is stored as no number, so NaN does not enter comparisons by
    // this path.
    setNumber(number.isNaN() ? std::nullopt : std::optional<QBDecimal>(number));
}

