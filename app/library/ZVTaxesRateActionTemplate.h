#pragma once

#include "rules/QBPercentageActionTemplate.h"

// Sets a transaction's tax rate through the setter that keeps linked
// transfers in step; the rate is typed as a percentage.
class ZVTaxesRateActionTemplate : public QBPercentageActionTemplate {
    QB_RUNTIME_CLASS(ZVTaxesRateActionTemplate)
public:
    using QBPercentageActionTemplate::QBPercentageActionTemplate;

    void setValue(const QVariant& value, QBRuntimeObject* object) const override;
};
