#pragma once

#include "rules/QBListConditionTemplate.h"

// The application's template for a condition on a leaf budget, or no budget; its choices and its effect on
// transactions come with the rules of the library.
class ZVBudgetConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVBudgetConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;
};
