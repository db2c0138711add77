#pragma once

#include "rules/QBColorConditionTemplate.h"

// Compares a transaction's highlight colour with one of the six highlight colours.
class ZVColorConditionTemplate : public QBColorConditionTemplate {
    QB_RUNTIME_CLASS(ZVColorConditionTemplate)
public:
    using QBColorConditionTemplate::QBColorConditionTemplate;

    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
};
