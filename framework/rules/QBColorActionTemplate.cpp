#include "rules/QBColorActionTemplate.h"

#include "foundation/QBDateFormatter.h"
#include "foundation/QBDecimal.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "rules/QBAction.h"
#include "rules/QBColorParameter.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRegularExpressionGuard.h"
#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBColorActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBColorActionTemplate>&) {})

const QBClass* QBColorActionTemplate::parameterClass() const
{
    return &QBColorParameter::staticClass();
}

QBTemplateWidgetPointer QBColorActionTemplate::createWidgetForObject(QBAction* action) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::ColorPicker, QStringLiteral("QBInlineColorPicker"));
    widget->setAction([action](QBTemplateWidget&, const QVariant& color) { setParameterValue(actionParameter2(action), color); });
    return widget;
}

void QBColorActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    widget.setColor(parameterValue(actionParameter2(action)).value<QColor>());
}
