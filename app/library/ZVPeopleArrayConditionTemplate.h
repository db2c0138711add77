#pragma once

#include "library/ZVAccountConditionTemplate.h"

// Whether a person is among the owners of a transaction's splits
// ("ANY splits.owners.person" "CONTAINS" the person); the list offers persons only.
class ZVPeopleArrayConditionTemplate : public ZVAccountConditionTemplate {
    QB_RUNTIME_CLASS(ZVPeopleArrayConditionTemplate)
public:
    using ZVAccountConditionTemplate::ZVAccountConditionTemplate;

    QStringList operators() const override { return {QStringLiteral("CONTAINS")}; }

protected:
    QBTemplateWidget::ItemTest accountFilter() const override;
    bool offersNoAccount() const override { return false; }
};
