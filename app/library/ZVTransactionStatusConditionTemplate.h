#pragma once

#include "rules/QBListConditionTemplate.h"

// The application's template for a condition on a transaction status; its choices and its effect on
// transactions come with the rules of the library.
class ZVTransactionStatusConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVTransactionStatusConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;
};
