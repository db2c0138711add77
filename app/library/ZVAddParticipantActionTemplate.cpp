#include "library/ZVAddParticipantActionTemplate.h"

QB_DEFINE_RUNTIME_CLASS(ZVAddParticipantActionTemplate, QBActionTemplate, [](QBClassBuilder<ZVAddParticipantActionTemplate>&) {})
