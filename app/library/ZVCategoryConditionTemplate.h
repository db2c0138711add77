#pragma once

#include "rules/QBListConditionTemplate.h"

// Compares a category with one of the library's category tree: equal, different, or the same or a descendant ("isDescendantOfCategory:", registered with the predicates; no category answers false).
class ZVCategoryConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVCategoryConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;

    static inline const QString DescendantSelector = QStringLiteral("isDescendantOfCategory:");
    // "=", "!=", "isDescendantOfCategory:".
    QStringList operators() const override;

    const QBClass* parameterClass() const override;
    // A value that is not a ZVCategory is cleared.
    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};
