#pragma once

#include "rules/QBListActionTemplate.h"

// The application's template for an action that sets an account; its choices and its effect on
// transactions come with the rules of the library.
class ZVAccountActionTemplate : public QBListActionTemplate {
    QB_RUNTIME_CLASS(ZVAccountActionTemplate)
public:
    using QBListActionTemplate::QBListActionTemplate;
};
