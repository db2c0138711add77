#pragma once

#include "rules/QBListConditionTemplate.h"

// The application's template for a condition on a category of the document; its choices and its effect on
// transactions come with the rules of the library.
class ZVCategoryConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVCategoryConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;
};
