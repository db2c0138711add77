/*
 * Lets a rule condition refer to a budget through the condition's parameter. updateObject clears a
 * reference to anything but a budget, and the pop-up and the widget's selection both work from
 * what remains.
 */
#include "library/ZVBudgetConditionTemplate.h"

#include "budgets/ZVAbstractBudget.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBReferenceParameter.h"

QB_DEFINE_RUNTIME_CLASS(ZVBudgetConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVBudgetConditionTemplate>&) {})

const QBClass* ZVBudgetConditionTemplate::parameterClass() const
{
    return &QBReferenceParameter::staticClass();
}

void ZVBudgetConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBListConditionTemplate::updateObject(object);
    // Other kinds of object get the base update only.
    if (auto* condition = dynamic_cast<QBComparisonCondition*>(object))
        ZVTemplateWidgets::clearUnlessKindOf<ZVAbstractBudget>(condition->parameter());
}

QBTemplateWidgetPointer ZVBudgetConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::PopUp popUp = ZVTemplateWidgets::budgetsPopUp();
    // The parameter is looked up at each call, not captured, so one replaced later is still found.
    // The condition itself must outlive the lambda's use.
    return ZVTemplateWidgets::libraryPopUp(condition ? condition->databaseManager() : nullptr, popUp,
                                           [condition] { return condition ? condition->parameter() : nullptr; });
}

void ZVBudgetConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    // A missing condition selects a wrapped null budget.
    ZVTemplateWidgets::selectValue(
        widget, qbWrap(condition ? ZVTemplateWidgets::referencedObject<ZVAbstractBudget>(condition->parameter()) : nullptr));
}
