#pragma once

#include <QStringList>

#include "rules/QBTemplate.h"

class QBCompoundConditionTemplate : public QBTemplate {
    QB_RUNTIME_CLASS(QBCompoundConditionTemplate)
public:
    using QBTemplate::QBTemplate;

    // "Not", "And" and "Or", in that order, keyed by name; built at first use and
    // shared (the list behind the compound condition's conditionTemplates).
    static const QBOrderedMap<QString, const QBCompoundConditionTemplate*>& compoundTemplates();

    // The framework's text of "CompoundCondition." and the name.
    QString title() const override;
    QString objectTemplateNameKeyPath() const override { return QStringLiteral("typeName"); }
    // Gives the compound node the template's type.
    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
};
