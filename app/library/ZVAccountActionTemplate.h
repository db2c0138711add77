#pragma once

#include "rules/QBListActionTemplate.h"

class ZVAbstractAccount;
class ZVAbstractTransaction;

// Moves a transaction to the account in parameter2 (a reference): nothing
// when there is none or it is the transaction's own account.
class ZVAccountActionTemplate : public QBListActionTemplate {
    QB_RUNTIME_CLASS(ZVAccountActionTemplate)
public:
    using QBListActionTemplate::QBListActionTemplate;

    const QBClass* parameterClass() const override;
    // A value that is not an account is cleared.
    void updateObject(QBRuntimeObject* object) const override;
    // The library's account tree, "NoAccount" for none.
    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;

protected:
    // Which nodes the pop-up offers; none: every leaf.
    virtual QBTemplateWidget::ItemTest accountFilter() const { return {}; }
    // The account in parameter2, when it is a live account.
    static ZVAbstractAccount* targetAccount(const QBAction* action);
};
