#pragma once

#include "rules/QBListConditionTemplate.h"

// Compares the budget of a transaction's splits with one of the library's budget tree.
class ZVBudgetConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVBudgetConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;

    const QBClass* parameterClass() const override;
    // A value that is not a ZVAbstractBudget is cleared.
    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};
