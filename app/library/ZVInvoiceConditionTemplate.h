#pragma once

#include "rules/QBListConditionTemplate.h"

// The application's template for a condition on an invoice of the document; its choices and its effect on
// transactions come with the rules of the library.
class ZVInvoiceConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVInvoiceConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;
};
