/*
 * Compares a key path with a constant picked from a pop-up. Choices travel from the widget to the
 * condition's parameter through the handler, and back through the update, which selects the
 * matching item.
 */
#include "rules/QBListConditionTemplate.h"

#include "rules/QBComparisonCondition.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBListConditionTemplate, QBComparisonConditionTemplate, [](QBClassBuilder<QBListConditionTemplate>&) {})

QStringList QBListConditionTemplate::operators() const
{
    // Equality tests only, with "=" first and therefore the default.
    return {QStringLiteral("="), QStringLiteral("!=")};
}

const QBClass* QBListConditionTemplate::parameterClass() const
{
    return &QBConstantParameter::staticClass();
}

QBTemplateWidgetPointer QBListConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::PopUp, QBTemplateWidget::Control::PopUpButton);
    // The handler asks the condition for its parameter at each choice instead of keeping the
    // parameter, which may be replaced. The condition itself must outlive the handler.
    widget->setAction([condition](QBTemplateWidget&, const QVariant& item) { setParameterValue(conditionParameter(condition), item); });
    return widget;
}

void QBListConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    const QVariant value = parameterValue(conditionParameter(condition));
    // An unset parameter matches no item, not even one with an invalid value.
    widget.selectItem([&value](const QVariant& item) { return value.isValid() && item == value; });
}
