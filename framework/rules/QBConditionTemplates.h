#pragma once

#include <QStringList>

#include "rules/QBTemplate.h"

class QBClass;
class QBComparisonCondition;
class QBDatabaseManager;

// Condition templates: the compound ones ("Not", "And", "Or") and one comparison
// template per comparable key path, made by the application from the kinds below
// (or its own subclasses) and named after the key path.

class QBCompoundConditionTemplate : public QBTemplate {
    QB_RUNTIME_CLASS(QBCompoundConditionTemplate)
public:
    using QBTemplate::QBTemplate;

    // "Not", "And" and "Or", in that order, keyed by name; built at first use and
    // shared (the list behind the compound condition's conditionTemplates).
    static const QBOrderedMap<QString, const QBCompoundConditionTemplate*>& compoundTemplates();

    // The framework's text of "CompoundCondition." and the name.
    QString title() const override;
    QString objectTemplateNameKeyPath() const override { return QStringLiteral("typeName"); }
    // Gives the compound node the template's type.
    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
};

class QBComparisonConditionTemplate : public QBTemplate {
    QB_RUNTIME_CLASS(QBComparisonConditionTemplate)
public:
    using QBTemplate::QBTemplate;

    // The application's text of "Condition." and the name.
    QString title() const override;
    QString objectTemplateNameKeyPath() const override { return QStringLiteral("keyPath"); }
    QSet<QString> objectKeyPathsToObserve() const override;

    // The operators offered, the first being the default.
    virtual QStringList operators() const { return {}; }
    // The class of the node's parameter, or none.
    virtual const QBClass* parameterClass() const { return nullptr; }
    virtual QString widgetKey() const { return QStringLiteral("widget"); }

    // A different key path resets operator and parameter; an operator outside
    // operators() becomes the first; a parameter of another class is replaced.
    void updateObject(QBRuntimeObject* object) const override;
    // A new node of the manager, shaped by updateObject.
    QBComparisonCondition* createConditionInDatabaseManager(QBDatabaseManager* manager) const;

    // The operator pop-up, then widgetKey().
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForKey(const QString& key, QBRuntimeObject* object) const override;
    void updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const override;

    // The control behind the key "widget" and how it shows the node.
    virtual QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const;
    virtual void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const;

protected:
    // "Button:operator" followed by one item per operator.
    QString operatorKey() const;
    // The application's text of "Condition.%@.#" for the name.
    QString kindText() const;
};

class QBBooleanConditionTemplate : public QBComparisonConditionTemplate {
    QB_RUNTIME_CLASS(QBBooleanConditionTemplate)
public:
    using QBComparisonConditionTemplate::QBComparisonConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    // Without the operator pop-up when the application has no kind text for the name.
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};

class QBListConditionTemplate : public QBComparisonConditionTemplate {
    QB_RUNTIME_CLASS(QBListConditionTemplate)
public:
    using QBComparisonConditionTemplate::QBComparisonConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    // A pop-up without items: the application's subclass gives it its choices.
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};

class QBStringConditionTemplate : public QBComparisonConditionTemplate {
    QB_RUNTIME_CLASS(QBStringConditionTemplate)
public:
    using QBComparisonConditionTemplate::QBComparisonConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    QString widgetKey() const override { return QStringLiteral("TextField:parameter.value"); }
};

class QBDateConditionTemplate : public QBStringConditionTemplate {
    QB_RUNTIME_CLASS(QBDateConditionTemplate)
public:
    using QBStringConditionTemplate::QBStringConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    QString widgetKey() const override { return QStringLiteral("DateField:parameter.value"); }
    // Operator, date type, then the date for "value", or the date operator and duration.
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
};

class QBNumberConditionTemplate : public QBStringConditionTemplate {
    QB_RUNTIME_CLASS(QBNumberConditionTemplate)
public:
    using QBStringConditionTemplate::QBStringConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    QString widgetKey() const override { return QStringLiteral("NumberField:parameter.value"); }
};

class QBPercentageConditionTemplate : public QBNumberConditionTemplate {
    QB_RUNTIME_CLASS(QBPercentageConditionTemplate)
public:
    using QBNumberConditionTemplate::QBNumberConditionTemplate;
    QString widgetKey() const override { return QStringLiteral("PercentageField:parameter.value"); }
};

class QBColorConditionTemplate : public QBComparisonConditionTemplate {
    QB_RUNTIME_CLASS(QBColorConditionTemplate)
public:
    using QBComparisonConditionTemplate::QBComparisonConditionTemplate;
    QStringList operators() const override;
    const QBClass* parameterClass() const override;
    QBTemplateWidgetPointer createWidgetForObject(QBComparisonCondition* condition) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const override;
};

// Truth of a parameter value: a number other than zero, or a true value.
bool qbParameterValueIsTrue(const QVariant& value);
