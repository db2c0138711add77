#pragma once

#include "rules/QBActionTemplate.h"

// Stores a text in a context variable: a text with "{{ name }}" placeholders,
// or a property of the target rewritten by a regular expression.
class QBSetVarActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(QBSetVarActionTemplate)
public:
    QBSetVarActionTemplate() = default;
    QBSetVarActionTemplate(const QString& name, const QStringList& extractableKeyPaths)
        : QBActionTemplate(name), extractableKeyPaths_(extractableKeyPaths) {}

    static QStringList types() { return {QStringLiteral("value"), QStringLiteral("extract")}; }
    const QStringList& extractableKeyPaths() const { return extractableKeyPaths_; }

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;

private:
    QStringList extractableKeyPaths_;
};
