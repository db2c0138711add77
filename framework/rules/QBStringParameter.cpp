/*
 * Declares how a text operand is stored, synchronized and archived, with both setters ending in
 * setString.
 */
#include "rules/QBStringParameter.h"

#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBStringParameter, QBParameter, [](QBStoredClassBuilder<QBStringParameter>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("string"), QBColumnEncoding::String}, &QBStringParameter::string,
            &QBStringParameter::setString)
        .synchronizedAs(QStringLiteral("StringParameter.string"))
        .archivedAs(QStringLiteral("string"));
    // Observers of "value" must hear of changes made through "string".
    c.dependent(QStringLiteral("value"), {QStringLiteral("string")});
    c.creatable();
})

void QBStringParameter::setString(const QString& string)
{
    setStoredValue<&QBStringParameter::setString>(string_, string);
}

void QBStringParameter::setValue(const QVariant& value)
{
    // An invalid value becomes a null text, which value() reports as invalid again.
    setString(value.isValid() ? value.toString() : QString());
}

