#pragma once

#include "rules/QBActionTemplate.h"

// The application's template for an action that adds a participant to the splits; its choices and its effect on
// transactions come with the rules of the library.
class ZVAddParticipantActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(ZVAddParticipantActionTemplate)
public:
    using QBActionTemplate::QBActionTemplate;
};
