/*
 * Lets a rule condition compare against an account referenced by the condition's parameter. The
 * pop-up and the widget's selection both work from that parameter, while subclasses shape the
 * choices through accountFilter and offersNoAccount.
 */
#include "library/ZVAccountConditionTemplate.h"

#include "accounts/ZVAbstractAccount.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBReferenceParameter.h"

QB_DEFINE_RUNTIME_CLASS(ZVAccountConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVAccountConditionTemplate>&) {})

const QBClass* ZVAccountConditionTemplate::parameterClass() const
{
    return &QBReferenceParameter::staticClass();
}

void ZVAccountConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBListConditionTemplate::updateObject(object);
    if (auto* condition = dynamic_cast<QBComparisonCondition*>(object))
        ZVTemplateWidgets::clearUnlessKindOf<ZVAbstractAccount>(condition->parameter());
}

QBTemplateWidgetPointer ZVAccountConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::PopUp popUp = ZVTemplateWidgets::accountsPopUp();
    popUp.filter = accountFilter();
    // Without a title key the pop-up has no entry for "no account", which suits subclasses whose
    // comparison needs a real one.
    if (!offersNoAccount())
        popUp.emptyTitleKey.reset();
    return ZVTemplateWidgets::libraryPopUp(condition ? condition->databaseManager() : nullptr, popUp,
                                           [condition] { return condition ? condition->parameter() : nullptr; });
}

void ZVAccountConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    // With no condition, selectValue is still called, with a wrapped null account.
    ZVTemplateWidgets::selectValue(
        widget, qbWrap(condition ? ZVTemplateWidgets::referencedObject<ZVAbstractAccount>(condition->parameter()) : nullptr));
}
