/*
 * Stores a colour operand and exposes it to generic code as the parameter's value. Both ways of
 * setting it end in setColor().
 */
#include "rules/QBColorParameter.h"

#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBColorParameter, QBParameter, [](QBStoredClassBuilder<QBColorParameter>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // Archived in its stored text form.
    c.field({QStringLiteral("color"), QBColumnEncoding::Color}, &QBColorParameter::color, &QBColorParameter::setColor)
        .synchronizedAs(QStringLiteral("ColorParameter.color"))
        .archivedAs(QStringLiteral("color"));
    // The value is computed from the colour and has no column of its own, hence the declared
    // dependency.
    c.dependent(QStringLiteral("value"), {QStringLiteral("color")});
    c.creatable();
})

void QBColorParameter::setColor(const QColor& color)
{
    setStoredValue<&QBColorParameter::setColor>(color_, color);
}

void QBColorParameter::setValue(const QVariant& value)
{
    // What cannot become a colour clears the operand, and value() then returns none.
    setColor(value.canConvert<QColor>() ? value.value<QColor>() : QColor());
}

