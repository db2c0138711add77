#pragma once

#include "rules/QBComparisonConditionTemplate.h"

class QBBooleanConditionTemplate : public QBComparisonConditionTemplate {
    QB_RUNTIME_CLASS(QBBooleanConditionTemplate)
public:
    using QBComparisonConditionTemplate::QBComparisonConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    // Without the operator pop-up when the application has no kind text for the name.
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};
