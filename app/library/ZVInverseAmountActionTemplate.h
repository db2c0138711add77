#pragma once

#include "rules/QBKeyPathActionTemplate.h"

// Negates an amount of a transaction ("amount", "amountWithoutTaxes",
// "taxes") through its setter that keeps linked transfers in step. It has no
// parameters and no controls.
class ZVInverseAmountActionTemplate : public QBKeyPathActionTemplate {
    QB_RUNTIME_CLASS(ZVInverseAmountActionTemplate)
public:
    using QBKeyPathActionTemplate::QBKeyPathActionTemplate;

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject*) const override { return {}; }
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;
};
