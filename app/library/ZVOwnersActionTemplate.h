#pragma once

#include "rules/QBActionTemplate.h"

// Replaces the owners of every split of a transaction by copies of the owner
// list in parameter1; the splits stop using their account's owners.
class ZVOwnersActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(ZVOwnersActionTemplate)
public:
    static inline const QString OwnersViewKey = QStringLiteral("ownersView");

    using QBActionTemplate::QBActionTemplate;

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    // "ownersView": a custom control showing parameter1 (width 300 at
    // priority 999, height 20).
    QBTemplateWidgetPointer createWidgetForKey(const QString& key, QBRuntimeObject* object) const override;
    void updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;
};
