#pragma once

#include "rules/QBActionTemplate.h"

// The application's template for an action that applies an owners parameter to the splits; its choices and its effect on
// transactions come with the rules of the library.
class ZVOwnersActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(ZVOwnersActionTemplate)
public:
    using QBActionTemplate::QBActionTemplate;
};
