#pragma once

#include "library/ZVAccountActionTemplate.h"

// Links every unlinked split of a transaction to the bank account in
// parameter2 (a transfer); with parameter3 on, the rest of the run works on
// the transaction created in that account (context key "ZVTransaction").
class ZVLinkedAccountActionTemplate : public ZVAccountActionTemplate {
    QB_RUNTIME_CLASS(ZVLinkedAccountActionTemplate)
public:
    static inline const QString ApplyNextActionsButtonKey = QStringLiteral("applyNextActionsToCreatedTransactionButton");

    using ZVAccountActionTemplate::ZVAccountActionTemplate;

    // The account template's, then parameter3 a number parameter; an action
    // already of this kind keeps its box's state.
    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForKey(const QString& key, QBRuntimeObject* object) const override;
    void updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;

protected:
    QBTemplateWidget::ItemTest accountFilter() const override;
};
