#pragma once

#include "rules/QBListActionTemplate.h"

// The application's template for an action that sets the category of the splits; its choices and its effect on
// transactions come with the rules of the library.
class ZVCategoryActionTemplate : public QBListActionTemplate {
    QB_RUNTIME_CLASS(ZVCategoryActionTemplate)
public:
    using QBListActionTemplate::QBListActionTemplate;
};
