#pragma once

#include "rules/QBListConditionTemplate.h"

// The application's template for a condition on an account, chosen from the document's accounts; its choices and its effect on
// transactions come with the rules of the library.
class ZVAccountConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVAccountConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;
};
