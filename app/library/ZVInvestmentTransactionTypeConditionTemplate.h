#pragma once

#include "rules/QBListConditionTemplate.h"

// Compares an investment transaction's type with one of the seven types.
class ZVInvestmentTransactionTypeConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVInvestmentTransactionTypeConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;

    // A value that is not a ZVInvestmentTransactionType is cleared.
    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
};
