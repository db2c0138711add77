#pragma once

#include "rules/QBListConditionTemplate.h"

// The application's template for a condition on a person among an array of people; its choices and its effect on
// transactions come with the rules of the library.
class ZVPeopleArrayConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVPeopleArrayConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;
};
