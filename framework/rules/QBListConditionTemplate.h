/*
 * Declares the condition template for choosing a constant from a list. It narrows the operators
 * and fixes the parameter class, while a subclass fills the pop-up and can keep the selection
 * logic from here.
 */
#pragma once

#include "rules/QBComparisonConditionTemplate.h"

class QBListConditionTemplate : public QBComparisonConditionTemplate {
    QB_RUNTIME_CLASS(QBListConditionTemplate)
public:
    using QBComparisonConditionTemplate::QBComparisonConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    // A pop-up without items: the application's subclass gives it its choices.
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};
