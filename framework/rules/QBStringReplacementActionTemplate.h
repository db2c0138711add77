#pragma once

#include "rules/QBKeyPathActionTemplate.h"

// Replaces a text or the matches of a regular expression in the text at keyPath.
class QBStringReplacementActionTemplate : public QBKeyPathActionTemplate {
    QB_RUNTIME_CLASS(QBStringReplacementActionTemplate)
public:
    using QBKeyPathActionTemplate::QBKeyPathActionTemplate;

    static QStringList types() { return {QStringLiteral("string"), QStringLiteral("regex")}; }

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;
};
