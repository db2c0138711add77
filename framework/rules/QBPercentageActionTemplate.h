/*
 * A number action template that reads its text as a percentage and names a percentage field bound
 * to parameter2.value as its editor.
 */
#pragma once

#include "rules/QBNumberActionTemplate.h"

class QBPercentageActionTemplate : public QBNumberActionTemplate {
    QB_RUNTIME_CLASS(QBPercentageActionTemplate)
public:
    using QBNumberActionTemplate::QBNumberActionTemplate;
    QVariant objectFromString(const QString& text) const override;
    QString widgetKey() const override { return QStringLiteral("PercentageField:parameter2.value"); }
};
