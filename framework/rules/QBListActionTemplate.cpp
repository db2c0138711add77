#include "rules/QBListActionTemplate.h"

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

QB_DEFINE_RUNTIME_CLASS(QBListActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBListActionTemplate>&) {})

const QBClass* QBListActionTemplate::parameterClass() const
{
    return &QBConstantParameter::staticClass();
}

QBTemplateWidgetPointer QBListActionTemplate::createWidgetForObject(QBAction* action) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::PopUp, QStringLiteral("QBObserverPopUpButton"));
    widget->setAction([action](QBTemplateWidget&, const QVariant& item) { setParameterValue(actionParameter2(action), item); });
    return widget;
}

void QBListActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    const QVariant value = parameterValue(actionParameter2(action));
    widget.selectItem([&value](const QVariant& item) { return value.isValid() && item == value; });
}
