/*
 * Declares the number variant of the string condition template; it differs in operators, parameter
 * class and the key of its edit field.
 */
#pragma once

#include "rules/QBStringConditionTemplate.h"

class QBNumberConditionTemplate : public QBStringConditionTemplate {
    QB_RUNTIME_CLASS(QBNumberConditionTemplate)
public:
    using QBStringConditionTemplate::QBStringConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    QString widgetKey() const override { return QStringLiteral("NumberField:parameter.value"); }
};
