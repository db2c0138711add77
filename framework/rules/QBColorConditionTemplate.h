/*
 * Narrows the comparison template to colours: one equality operator, a colour parameter as the
 * operand, and a colour picker that edits the parameter of the condition it was made for.
 */
#pragma once

#include "rules/QBComparisonConditionTemplate.h"

class QBColorConditionTemplate : public QBComparisonConditionTemplate {
    QB_RUNTIME_CLASS(QBColorConditionTemplate)
public:
    using QBComparisonConditionTemplate::QBComparisonConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};
