/*
 * Declares the comparison condition for texts, whose operand is typed into a text field bound to
 * the condition's parameter.
 */
#pragma once

#include "rules/QBComparisonConditionTemplate.h"

class QBStringConditionTemplate : public QBComparisonConditionTemplate {
    QB_RUNTIME_CLASS(QBStringConditionTemplate)
public:
    using QBComparisonConditionTemplate::QBComparisonConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    QString widgetKey() const override { return QStringLiteral("TextField:parameter.value"); }
};
