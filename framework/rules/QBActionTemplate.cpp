/*
 * Provides the base on which concrete action templates build: it stamps an action with the
 * template's name, creates new actions and offers helpers for reading, replacing and clearing
 * numbered parameters. Subclasses run updateObject first and then shape the parameters it left, so
 * a change of name starts from empty slots while a repeated call keeps them.
 */
#include "rules/QBActionTemplate.h"

#include "platform/QBLocalizedString.h"
#include "rules/QBAction.h"
#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBActionTemplate, QBTemplate, [](QBClassBuilder<QBActionTemplate>&) {})

QString QBActionTemplate::title() const
{
    return QBLocalizedString(QStringLiteral("Action.") + name());
}

QSet<QString> QBActionTemplate::objectKeyPathsToObserve() const
{
    return {QStringLiteral("parameter1.value"), QStringLiteral("parameter2.value"), QStringLiteral("parameter3.value"),
            QStringLiteral("parameter4.value"), QStringLiteral("parameter5.value")};
}

void QBActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBAction* action = asAction(object);
    // The name test makes the call repeatable: clearing the parameters again would delete what the
    // user entered.
    if (!action || action->name() == name())
        return;
    action->setName(name());
    clearParameters(action, 1, QBAction::parametersCount);
}

QBAction* QBActionTemplate::createActionInDatabaseManager(QBDatabaseManager* manager) const
{
    auto* action = QBDatabaseObject::create<QBAction>(manager);
    // A new action goes through the virtual updateObject, so it already has the parameters its
    // subclass needs.
    updateObject(action);
    return action;
}

void QBActionTemplate::applyAction(QBAction*, QBRuntimeObject*, QBRuleContext&) const {}

QBStringParameter* QBActionTemplate::ensureStringParameter(QBAction* action, int number)
{
    if (auto* parameter = dynamic_cast<QBStringParameter*>(action->parameter(number)))
        return parameter;
    auto* parameter = QBDatabaseObject::create<QBStringParameter>(action->databaseManager());
    action->setParameter(number, parameter);
    return parameter;
}

QString QBActionTemplate::stringValue(const QBAction* action, int number)
{
    const QBParameter* parameter = action ? action->parameter(number) : nullptr;
    // An absent parameter and one without a text form both give a null QString.
    return parameter ? textOf(parameter->value()).value_or(QString()) : QString();
}

void QBActionTemplate::clearParameters(QBAction* action, int first, int last)
{
    for (int number = first; number <= last; ++number) {
        if (action->parameter(number))
            action->setParameter(number, nullptr);
    }
}
