/*
 * Offers one comparison of a colour property with a picked colour. The picker writes into the
 * condition's parameter and is refreshed from it.
 */
#include "rules/QBColorConditionTemplate.h"

#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBColorConditionTemplate, QBComparisonConditionTemplate, [](QBClassBuilder<QBColorConditionTemplate>&) {})

QStringList QBColorConditionTemplate::operators() const
{
    // The operator is a selector name, not a symbol. QBComparisonCondition::predicate() lists this
    // same text among the operators that may run without a value, so the two spellings must stay
    // equal.
    return {QStringLiteral("isEqualToColor:")};
}

const QBClass* QBColorConditionTemplate::parameterClass() const
{
    return &QBColorParameter::staticClass();
}

QBTemplateWidgetPointer QBColorConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::ColorPicker, QBTemplateWidget::Control::ColorPicker);
    widget->setAction([condition](QBTemplateWidget&, const QVariant& color) { setParameterValue(conditionParameter(condition), color); });
    return widget;
}

void QBColorConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    widget.setColor(parameterValue(conditionParameter(condition)).value<QColor>());
}
