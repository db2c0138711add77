/*
 * Offers a yes-or-no comparison: equality is the sole operator, the operand is a number parameter,
 * and a check box writes and shows it. The operator pop-up stays only when the application names a
 * kind for the condition.
 */
#include "rules/QBBooleanConditionTemplate.h"

#include "platform/QBDecimal.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBBooleanConditionTemplate, QBComparisonConditionTemplate,
                        [](QBClassBuilder<QBBooleanConditionTemplate>&) {})

QStringList QBBooleanConditionTemplate::operators() const
{
    return {QStringLiteral("=")};
}

const QBClass* QBBooleanConditionTemplate::parameterClass() const
{
    return &QBNumberParameter::staticClass();
}

QStringList QBBooleanConditionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    QStringList keys = QBComparisonConditionTemplate::activeKeysForObject(object);
    const QString kindKey = QStringLiteral("Condition.%1.#").arg(name());
    // A lookup that gives back its own key found no text: for the name "done" that key is
    // "Condition.done.#". The base class must put the operator's key first in a non-empty list,
    // since the first entry is dropped unseen.
    if (QBLocalizedString(kindKey) == kindKey)
        keys.removeFirst();
    return keys;
}

QBTemplateWidgetPointer QBBooleanConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::CheckBox, QBTemplateWidget::Control::Button);
    widget->setAction([condition](QBTemplateWidget& box, const QVariant&) {
        setParameterValue(conditionParameter(condition), QVariant::fromValue(QBDecimal(box.state())));
    });
    return widget;
}

void QBBooleanConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    widget.setState(parameterValueIsTrue(parameterValue(conditionParameter(condition))) ? 1 : 0);
}
