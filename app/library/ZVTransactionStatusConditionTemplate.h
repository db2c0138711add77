#pragma once

#include "rules/QBListConditionTemplate.h"

// Compares a transaction's status with one of the six statuses (Created in a new condition).
class ZVTransactionStatusConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVTransactionStatusConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;

    // A value that is not a ZVTransactionStatus becomes the Created status.
    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
};
