#pragma once

#include "rules/QBPercentageActionTemplate.h"

// The application's template for an action that sets a tax rate; its choices and its effect on
// transactions come with the rules of the library.
class ZVTaxesRateActionTemplate : public QBPercentageActionTemplate {
    QB_RUNTIME_CLASS(ZVTaxesRateActionTemplate)
public:
    using QBPercentageActionTemplate::QBPercentageActionTemplate;
};
