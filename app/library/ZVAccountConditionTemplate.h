#pragma once

#include "rules/QBListConditionTemplate.h"

// Compares an account of a transaction or split (its own, a transfer's) with one of the library's account tree.
class ZVAccountConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVAccountConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;

    const QBClass* parameterClass() const override;
    // A value that is not a ZVAbstractAccount is cleared.
    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;

protected:
    // Which nodes the pop-up offers, and whether it has an entry for none.
    virtual QBTemplateWidget::ItemTest accountFilter() const { return {}; }
    virtual bool offersNoAccount() const { return true; }
};
