#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "rules/QBTemplate.h"

class QBAction;
class QBClass;
class QBDatabaseManager;
class QBStringParameter;

// The context of one rule applied to one object: made empty for each, handed to
// the rule's actions in order. Set-variable actions write text variables into it.
using QBRuleContext = QVariantMap;

// The behaviour behind every action of the same name: shapes the action's five
// parameters, lists its controls and carries it out on a target object. A bare
// action template is a marker whose actions do nothing by themselves.
class QBActionTemplate : public QBTemplate {
    QB_RUNTIME_CLASS(QBActionTemplate)
public:
    using QBTemplate::QBTemplate;

    // The application's text of "Action." and the name.
    QString title() const override;
    QString objectTemplateNameKeyPath() const override { return QStringLiteral("name"); }
    QSet<QString> objectKeyPathsToObserve() const override;

    // An action of another name takes this name and loses its parameters.
    // Subclasses run this first.
    void updateObject(QBRuntimeObject* object) const override;
    QBAction* createActionInDatabaseManager(QBDatabaseManager* manager) const;
    virtual void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const;

protected:
    // Parameter N as a text parameter: an absent one or one of another class is
    // replaced by a new one; an existing text parameter keeps its value.
    static QBStringParameter* ensureStringParameter(QBAction* action, int number);
    // Parameter N's value as text; null when absent.
    static QString stringValue(const QBAction* action, int number);
    static void clearParameters(QBAction* action, int first, int last);
};

// Stores a text in a context variable: a text with "{{ name }}" placeholders,
// or a property of the target rewritten by a regular expression.
class QBSetVarActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(QBSetVarActionTemplate)
public:
    QBSetVarActionTemplate() = default;
    QBSetVarActionTemplate(const QString& name, const QStringList& extractableKeyPaths)
        : QBActionTemplate(name), extractableKeyPaths_(extractableKeyPaths) {}

    static QStringList types() { return {QStringLiteral("value"), QStringLiteral("extract")}; }
    const QStringList& extractableKeyPaths() const { return extractableKeyPaths_; }

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;

private:
    QStringList extractableKeyPaths_;
};

class QBKeyPathActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(QBKeyPathActionTemplate)
public:
    QBKeyPathActionTemplate() = default;
    QBKeyPathActionTemplate(const QString& name, const QString& keyPath) : QBActionTemplate(name), keyPath_(keyPath) {}

    // The key path of the target that the template writes.
    const QString& keyPath() const { return keyPath_; }

private:
    QString keyPath_;
};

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

class QBBooleanActionTemplate : public QBSimpleActionTemplate {
    QB_RUNTIME_CLASS(QBBooleanActionTemplate)
public:
    using QBSimpleActionTemplate::QBSimpleActionTemplate;
    const QBClass* parameterClass() const override;
    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const override;
};

class QBListActionTemplate : public QBSimpleActionTemplate {
    QB_RUNTIME_CLASS(QBListActionTemplate)
public:
    using QBSimpleActionTemplate::QBSimpleActionTemplate;
    const QBClass* parameterClass() const override;
    // A pop-up without choices: the application's subclass gives them.
    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const override;
};

class QBColorActionTemplate : public QBSimpleActionTemplate {
    QB_RUNTIME_CLASS(QBColorActionTemplate)
public:
    using QBSimpleActionTemplate::QBSimpleActionTemplate;
    const QBClass* parameterClass() const override;
    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const override;
};

class QBStringActionTemplate : public QBSimpleActionTemplate {
    QB_RUNTIME_CLASS(QBStringActionTemplate)
public:
    using QBSimpleActionTemplate::QBSimpleActionTemplate;
    const QBClass* parameterClass() const override;
    bool canParseVars() const override { return true; }
    QVariant objectFromString(const QString& text) const override;
    QString widgetKey() const override { return QStringLiteral("TextField:parameter2.value"); }
};

class QBDateActionTemplate : public QBStringActionTemplate {
    QB_RUNTIME_CLASS(QBDateActionTemplate)
public:
    using QBStringActionTemplate::QBStringActionTemplate;
    const QBClass* parameterClass() const override;
    QVariant objectFromString(const QString& text) const override;
    QString widgetKey() const override { return QStringLiteral("DateField:parameter2.value"); }
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
};

class QBNumberActionTemplate : public QBStringActionTemplate {
    QB_RUNTIME_CLASS(QBNumberActionTemplate)
public:
    using QBStringActionTemplate::QBStringActionTemplate;
    const QBClass* parameterClass() const override;
    QVariant objectFromString(const QString& text) const override;
    QString widgetKey() const override { return QStringLiteral("NumberField:parameter2.value"); }
};

class QBPercentageActionTemplate : public QBNumberActionTemplate {
    QB_RUNTIME_CLASS(QBPercentageActionTemplate)
public:
    using QBNumberActionTemplate::QBNumberActionTemplate;
    QVariant objectFromString(const QString& text) const override;
    QString widgetKey() const override { return QStringLiteral("PercentageField:parameter2.value"); }
};

// Replaces a text or the matches of a regular expression in the text at keyPath.
class QBStringReplacementActionTemplate : public QBKeyPathActionTemplate {
    QB_RUNTIME_CLASS(QBStringReplacementActionTemplate)
public:
    using QBKeyPathActionTemplate::QBKeyPathActionTemplate;

    static QStringList types() { return {QStringLiteral("string"), QStringLiteral("regex")}; }

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;
};

// Exchanges the values of two key paths of the same group.
class QBSwapActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(QBSwapActionTemplate)
public:
    QBSwapActionTemplate() = default;
    QBSwapActionTemplate(const QString& name, const QList<QStringList>& keyPathsGroups)
        : QBActionTemplate(name), keyPathsGroups_(keyPathsGroups) {}

    const QList<QStringList>& keyPathsGroups() const { return keyPathsGroups_; }

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;

private:
    // The first group holding the key path, or none.
    const QStringList* groupOf(const QString& keyPath) const;

    QList<QStringList> keyPathsGroups_;
};
