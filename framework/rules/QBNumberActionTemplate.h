/*
 * Declares the number variant of the string action template, replacing the parameter class, the
 * text parsing and the edit field's key.
 */
#pragma once

#include "rules/QBStringActionTemplate.h"

class QBNumberActionTemplate : public QBStringActionTemplate {
    QB_RUNTIME_CLASS(QBNumberActionTemplate)
public:
    using QBStringActionTemplate::QBStringActionTemplate;
    const QBClass* parameterClass() const override;
    QVariant objectFromString(const QString& text) const override;
    QString widgetKey() const override { return QStringLiteral("NumberField:parameter2.value"); }
};
