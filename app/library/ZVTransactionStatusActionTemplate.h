#pragma once

#include "rules/QBListActionTemplate.h"

// The application's template for an action that sets the transaction status; its choices and its effect on
// transactions come with the rules of the library.
class ZVTransactionStatusActionTemplate : public QBListActionTemplate {
    QB_RUNTIME_CLASS(ZVTransactionStatusActionTemplate)
public:
    using QBListActionTemplate::QBListActionTemplate;
};
