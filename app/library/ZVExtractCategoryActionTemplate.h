#pragma once

#include "rules/QBActionTemplate.h"

// The application's template for an action that takes the category out of the name; its choices and its effect on
// transactions come with the rules of the library.
class ZVExtractCategoryActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(ZVExtractCategoryActionTemplate)
public:
    using QBActionTemplate::QBActionTemplate;
};
