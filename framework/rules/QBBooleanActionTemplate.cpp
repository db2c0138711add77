/*
 * Edits a yes-or-no action value with a check box. A click stores the box's state as a decimal in
 * the action's second parameter, and a refresh sets the box from that parameter's truth value.
 */
#include "rules/QBBooleanActionTemplate.h"

#include "platform/QBDecimal.h"
#include "rules/QBAction.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBBooleanActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBBooleanActionTemplate>&) {})

const QBClass* QBBooleanActionTemplate::parameterClass() const
{
    return &QBNumberParameter::staticClass();
}

QBTemplateWidgetPointer QBBooleanActionTemplate::createWidgetForObject(QBAction* action) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::CheckBox, QBTemplateWidget::Control::Button);
    // The closure holds a plain pointer, so the box must not be clicked once the action is gone.
    widget->setAction([action](QBTemplateWidget& box, const QVariant&) {
        setParameterValue(actionParameter2(action), QVariant::fromValue(QBDecimal(box.state())));
    });
    return widget;
}

void QBBooleanActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    widget.setState(parameterValueIsTrue(parameterValue(actionParameter2(action))) ? 1 : 0);
}
