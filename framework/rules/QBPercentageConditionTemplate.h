/*
 * A number condition template that differs in its widget key, which names a percentage field bound
 * to parameter.value.
 */
#pragma once

#include "rules/QBNumberConditionTemplate.h"

class QBPercentageConditionTemplate : public QBNumberConditionTemplate {
    QB_RUNTIME_CLASS(QBPercentageConditionTemplate)
public:
    using QBNumberConditionTemplate::QBNumberConditionTemplate;
    QString widgetKey() const override { return QStringLiteral("PercentageField:parameter.value"); }
};
