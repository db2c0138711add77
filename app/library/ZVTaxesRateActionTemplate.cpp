/*
 * Sends a tax rate through the setter shared with the amount actions, using this template's own
 * key path.
 */
#include "library/ZVTaxesRateActionTemplate.h"

#include "library/ZVAmountActionTemplate.h"
#include "transactions/ZVAbstractTransaction.h"

QB_DEFINE_RUNTIME_CLASS(ZVTaxesRateActionTemplate, QBPercentageActionTemplate,
                        [](QBClassBuilder<ZVTaxesRateActionTemplate>&) {})

void ZVTaxesRateActionTemplate::setValue(const QVariant& value, QBRuntimeObject* object) const
{
    // An object that is no transaction arrives at the setter as null.
    ZVAmountActionTemplate::setAmountForKeyPath(keyPath(), value, dynamic_cast<ZVAbstractTransaction*>(object));
}
