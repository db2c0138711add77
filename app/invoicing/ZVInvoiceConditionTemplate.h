#pragma once

#include "rules/QBListConditionTemplate.h"

// Compares the invoice of a transaction's splits with one of the library's invoices.
class ZVInvoiceConditionTemplate : public QBListConditionTemplate {
    QB_RUNTIME_CLASS(ZVInvoiceConditionTemplate)
public:
    using QBListConditionTemplate::QBListConditionTemplate;

    const QBClass* parameterClass() const override;
    // A value that is not a ZVInvoice is cleared.
    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};
