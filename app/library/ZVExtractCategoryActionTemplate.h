#pragma once

#include "rules/QBActionTemplate.h"

// Splits part of a transaction's amount off into a new split of the category
// in parameter1: a value, a ratio of the amount or a rule variable, as
// parameter2 says, of parameter3. Ratio parts of one rule add up to the
// whole amount to the cent.
class ZVExtractCategoryActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(ZVExtractCategoryActionTemplate)
public:
    static inline const QString TotalRatioContextKey = QStringLiteral("ZVExtractCategoryActionTemplateTotalRatio");
    static inline const QString TotalAmountContextKey = QStringLiteral("ZVExtractCategoryActionTemplateTotalAmount");
    static inline const QString ObjectButtonKey = QStringLiteral("objectButton");

    using QBActionTemplate::QBActionTemplate;

    // "value", "var", "ratio".
    QStringList types() const;

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForKey(const QString& key, QBRuntimeObject* object) const override;
    void updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;
};
