#pragma once

#include "rules/QBStringConditionTemplate.h"

class QBDateConditionTemplate : public QBStringConditionTemplate {
    QB_RUNTIME_CLASS(QBDateConditionTemplate)
public:
    using QBStringConditionTemplate::QBStringConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    QString widgetKey() const override { return QStringLiteral("DateField:parameter.value"); }
    // Operator, date type, then the date for "value", or the date operator and duration.
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
};
