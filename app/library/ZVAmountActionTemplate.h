#pragma once

#include "rules/QBNumberActionTemplate.h"

// The application's template for an action that sets an amount; its choices and its effect on
// transactions come with the rules of the library.
class ZVAmountActionTemplate : public QBNumberActionTemplate {
    QB_RUNTIME_CLASS(ZVAmountActionTemplate)
public:
    using QBNumberActionTemplate::QBNumberActionTemplate;
};
