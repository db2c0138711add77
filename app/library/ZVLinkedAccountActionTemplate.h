#pragma once

#include "rules/QBListActionTemplate.h"

// The application's template for an action that sets the transfer account of the splits; its choices and its effect on
// transactions come with the rules of the library.
class ZVLinkedAccountActionTemplate : public QBListActionTemplate {
    QB_RUNTIME_CLASS(ZVLinkedAccountActionTemplate)
public:
    using QBListActionTemplate::QBListActionTemplate;
};
