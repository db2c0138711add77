/*
 * Edits an action's second parameter as a constant picked from a pop-up: the widget's handler
 * writes the choice, and the update selects the item equal to the stored value.
 */
#include "rules/QBListActionTemplate.h"

#include "rules/QBAction.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBListActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBListActionTemplate>&) {})

const QBClass* QBListActionTemplate::parameterClass() const
{
    return &QBConstantParameter::staticClass();
}

QBTemplateWidgetPointer QBListActionTemplate::createWidgetForObject(QBAction* action) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::PopUp, QBTemplateWidget::Control::PopUpButton);
    // The parameter is looked up at each choice, so one replaced since the widget was made is
    // still found. The action is held as a plain pointer and must outlive the handler.
    widget->setAction([action](QBTemplateWidget&, const QVariant& item) { setParameterValue(actionParameter2(action), item); });
    return widget;
}

void QBListActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    const QVariant value = parameterValue(actionParameter2(action));
    // Two invalid variants compare equal, so without the validity test an unset parameter would
    // select an item that has no value.
    widget.selectItem([&value](const QVariant& item) { return value.isValid() && item == value; });
}
