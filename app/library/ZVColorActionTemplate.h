#pragma once

#include "rules/QBColorActionTemplate.h"

// The application's template for an action that sets the highlight colour; its choices and its effect on
// transactions come with the rules of the library.
class ZVColorActionTemplate : public QBColorActionTemplate {
    QB_RUNTIME_CLASS(ZVColorActionTemplate)
public:
    using QBColorActionTemplate::QBColorActionTemplate;
};
