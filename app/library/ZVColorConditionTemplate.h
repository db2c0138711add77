#pragma once

#include "rules/QBColorConditionTemplate.h"

// The application's template for a condition on a highlight colour, offered from the transactions' palette; its choices and its effect on
// transactions come with the rules of the library.
class ZVColorConditionTemplate : public QBColorConditionTemplate {
    QB_RUNTIME_CLASS(ZVColorConditionTemplate)
public:
    using QBColorConditionTemplate::QBColorConditionTemplate;
};
