#pragma once

#include <QStringList>

#include "rules/QBTemplate.h"

class QBClass;
class QBComparisonCondition;
class QBDatabaseManager;

// Comparison templates: one per comparable key path, made by the application
// from the kinds below (or its own subclasses) and named after the key path.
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
