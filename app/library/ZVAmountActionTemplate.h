#pragma once

#include "rules/QBNumberActionTemplate.h"

class ZVAbstractTransaction;

// Sets an amount ("amount", "amountWithoutTaxes", "taxes") of a transaction
// through its setter that keeps linked transfers in step.
class ZVAmountActionTemplate : public QBNumberActionTemplate {
    QB_RUNTIME_CLASS(ZVAmountActionTemplate)
public:
    using QBNumberActionTemplate::QBNumberActionTemplate;

    void setValue(const QVariant& value, QBRuntimeObject* object) const override;

    // The setter of the key path from a fixed table ("amount", "amountWithoutTaxes",
    // "taxes", "taxesRate"), called with the updating of linked transactions on.
    // False, changing nothing, for another key path, a value that is no number, or
    // a transaction that refuses it (several splits make its amount).
    static bool setAmountForKeyPath(const QString& keyPath, const QVariant& value, ZVAbstractTransaction* transaction);
};
