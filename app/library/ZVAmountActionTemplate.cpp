/*
 * Sets a transaction's amounts by key path, going through setters that also update linked
 * transactions. setValue passes the template's key path to setAmountForKeyPath, which looks up the
 * member function in a fixed table.
 */
#include "library/ZVAmountActionTemplate.h"

#include <QHash>

#include "platform/QBDecimal.h"
#include "transactions/ZVAbstractTransaction.h"

QB_DEFINE_RUNTIME_CLASS(ZVAmountActionTemplate, QBNumberActionTemplate, [](QBClassBuilder<ZVAmountActionTemplate>&) {})

namespace {

using Setter = bool (ZVAbstractTransaction::*)(const QBDecimal&, bool);

// Built on first use and shared afterwards. The casts select the overload that takes the extra
// bool.
const QHash<QString, Setter>& linkedSetters()
{
    static const QHash<QString, Setter> setters{
        {QStringLiteral("amount"), static_cast<Setter>(&ZVAbstractTransaction::setAmount)},
        {QStringLiteral("amountWithoutTaxes"), static_cast<Setter>(&ZVAbstractTransaction::setAmountWithoutTaxes)},
        {QStringLiteral("taxes"), static_cast<Setter>(&ZVAbstractTransaction::setTaxes)},
        {QStringLiteral("taxesRate"), static_cast<Setter>(&ZVAbstractTransaction::setTaxesRate)},
    };
    return setters;
}

} // namespace

bool ZVAmountActionTemplate::setAmountForKeyPath(const QString& keyPath, const QVariant& value,
                                                 ZVAbstractTransaction* transaction)
{
    const Setter setter = linkedSetters().value(keyPath);
    // An unknown key path yields a null member pointer, which must not be called. The type must
    // match exactly: a variant holding an int or a string is refused, not converted.
    if (!setter || !transaction || value.metaType() != QMetaType::fromType<QBDecimal>())
        return false;
    const QBDecimal number = value.value<QBDecimal>();
    if (number.isNaN())
        return false;
    return (transaction->*setter)(number, true);
}

void ZVAmountActionTemplate::setValue(const QVariant& value, QBRuntimeObject* object) const
{
    setAmountForKeyPath(keyPath(), value, dynamic_cast<ZVAbstractTransaction*>(object));
}
