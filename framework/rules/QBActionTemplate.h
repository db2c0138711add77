#pragma once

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
