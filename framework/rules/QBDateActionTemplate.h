/*
 * Declares the date variant of the string action template: it swaps the parameter class, text
 * parsing and edit field, and chooses its keys by the parameter's state.
 */
#pragma once

#include "rules/QBStringActionTemplate.h"

class QBDateActionTemplate : public QBStringActionTemplate {
    QB_RUNTIME_CLASS(QBDateActionTemplate)
public:
    using QBStringActionTemplate::QBStringActionTemplate;
    const QBClass* parameterClass() const override;
    QVariant objectFromString(const QString& text) const override;
    QString widgetKey() const override { return QStringLiteral("DateField:parameter2.value"); }
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
};
