#pragma once

#include "rules/QBListConditionTemplate.h"

// The application's template for a condition on an investment operation type; its choices and its effect on
// transactions come with the rules of the library.
class ZVInvestmentTransactionTypeConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVInvestmentTransactionTypeConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;
};
