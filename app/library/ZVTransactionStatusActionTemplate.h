#pragma once

#include "rules/QBListActionTemplate.h"

// Sets a transaction's status; parameter2 holds one of the six statuses
// (Created when it holds anything else).
class ZVTransactionStatusActionTemplate : public QBListActionTemplate {
    QB_RUNTIME_CLASS(ZVTransactionStatusActionTemplate)
public:
    using QBListActionTemplate::QBListActionTemplate;

    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
    void setValue(const QVariant& value, QBRuntimeObject* object) const override;
};
