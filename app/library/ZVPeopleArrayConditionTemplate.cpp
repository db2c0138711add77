/*
 * Narrows the base template's account list to ZVPerson items through accountFilter, so other kinds
 * of account are not offered.
 */
#include "library/ZVPeopleArrayConditionTemplate.h"

#include "accounts/ZVPerson.h"
#include "library/ZVTemplateWidgets.h"

QB_DEFINE_RUNTIME_CLASS(ZVPeopleArrayConditionTemplate, ZVAccountConditionTemplate,
                        [](QBClassBuilder<ZVPeopleArrayConditionTemplate>&) {})

QBTemplateWidget::ItemTest ZVPeopleArrayConditionTemplate::accountFilter() const
{
    return ZVTemplateWidgets::kindFilter<ZVPerson>();
}
