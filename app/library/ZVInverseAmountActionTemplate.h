#pragma once

#include "rules/QBKeyPathActionTemplate.h"

// The application's template for an action that turns an amount into its opposite; its choices and its effect on
// transactions come with the rules of the library.
class ZVInverseAmountActionTemplate : public QBKeyPathActionTemplate {
    QB_RUNTIME_CLASS(ZVInverseAmountActionTemplate)
public:
    using QBKeyPathActionTemplate::QBKeyPathActionTemplate;
};
