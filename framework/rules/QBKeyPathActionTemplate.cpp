/*
 * Registers the key path template as a runtime class derived from QBActionTemplate.
 */
#include "rules/QBKeyPathActionTemplate.h"

#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBKeyPathActionTemplate, QBActionTemplate, [](QBClassBuilder<QBKeyPathActionTemplate>&) {})
