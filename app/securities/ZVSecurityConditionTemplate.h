#pragma once

#include "rules/QBListConditionTemplate.h"

// Compares the security of an investment transaction with one of the library's securities.
class ZVSecurityConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVSecurityConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;

    const QBClass* parameterClass() const override;
    // A value that is not a ZVSecurity is cleared.
    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};
