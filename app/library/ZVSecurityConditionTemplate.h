#pragma once

#include "rules/QBListConditionTemplate.h"

// The application's template for a condition on a security of the document; its choices and its effect on
// transactions come with the rules of the library.
class ZVSecurityConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVSecurityConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;
};
