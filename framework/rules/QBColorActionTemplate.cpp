/*
 * Edits an action's colour with a colour picker. The picked colour goes straight into the action's
 * second parameter, whose class is the colour parameter, and a refresh reads it back from there.
 */
#include "rules/QBColorActionTemplate.h"

#include "rules/QBAction.h"
#include "rules/QBColorParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBColorActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBColorActionTemplate>&) {})

const QBClass* QBColorActionTemplate::parameterClass() const
{
    return &QBColorParameter::staticClass();
}

QBTemplateWidgetPointer QBColorActionTemplate::createWidgetForObject(QBAction* action) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::ColorPicker, QBTemplateWidget::Control::ColorPicker);
    widget->setAction([action](QBTemplateWidget&, const QVariant& color) { setParameterValue(actionParameter2(action), color); });
    return widget;
}

void QBColorActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    // A value that is missing or no colour converts to an invalid QColor, which is what the picker
    // then gets.
    widget.setColor(parameterValue(actionParameter2(action)).value<QColor>());
}
