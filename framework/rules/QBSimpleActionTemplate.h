#pragma once

#include "rules/QBKeyPathActionTemplate.h"

// Writes a value into keyPath: a value of its own, another property of the
// target or a context variable, as parameter1's kind says.
class QBSimpleActionTemplate : public QBKeyPathActionTemplate {
    QB_RUNTIME_CLASS(QBSimpleActionTemplate)
public:
    QBSimpleActionTemplate() = default;
    QBSimpleActionTemplate(const QString& name, const QString& keyPath, const QStringList& settableKeyPaths = {})
        : QBKeyPathActionTemplate(name, keyPath), settableKeyPaths_(settableKeyPaths) {}

    const QStringList& settableKeyPaths() const { return settableKeyPaths_; }
    // "value", then "keyPath" with settable key paths, then "var" when variables parse.
    QStringList types() const;

    virtual bool canParseVars() const { return false; }
    // A variable's text as a value of the template's kind; none when it does not convert.
    virtual QVariant objectFromString(const QString& text) const;
    virtual const QBClass* parameterClass() const { return nullptr; }
    virtual QString widgetKey() const { return QStringLiteral("widget"); }
    virtual QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const;
    virtual void updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const;
    // Sets the value (none included) on the target at keyPath.
    virtual void setValue(const QVariant& value, QBRuntimeObject* object) const;

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForKey(const QString& key, QBRuntimeObject* object) const override;
    void updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;

private:
    QStringList settableKeyPaths_;
};
