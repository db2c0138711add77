#pragma once

#include "rules/QBActionTemplate.h"

// Adds the person in parameter1 as a participant: a split of the ratio in
// parameter2 linked to the person, the transaction's amount now shared by
// ratios. Without a person (none chosen, or deleted) it does nothing.
class ZVAddParticipantActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(ZVAddParticipantActionTemplate)
public:
    static inline const QString ObjectButtonKey = QStringLiteral("objectButton");

    using QBActionTemplate::QBActionTemplate;

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForKey(const QString& key, QBRuntimeObject* object) const override;
    void updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;
};
