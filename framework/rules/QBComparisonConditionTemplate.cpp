/*
 * Brings a comparison node into line with the template named after its key path, and names the
 * controls an editor shows for it. All shaping happens in updateObject;
 * createConditionInDatabaseManager just passes a blank node through it. The keys given by
 * activeKeysForObject are resolved by createWidgetForKey and updateWidget, which send the widget
 * key to the two overridable methods taking the condition and leave other keys to the base class.
 */
#include "rules/QBComparisonConditionTemplate.h"

#include "foundation/QBStringExtensions.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBTemplateSupport.h"
#include "store/QBDatabaseObject.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBComparisonConditionTemplate, QBTemplate, [](QBClassBuilder<QBComparisonConditionTemplate>&) {})

QString QBComparisonConditionTemplate::title() const
{
    return QBLocalizedString(QStringLiteral("Condition.") + name());
}

QSet<QString> QBComparisonConditionTemplate::objectKeyPathsToObserve() const
{
    QSet<QString> keyPaths = QBTemplate::objectKeyPathsToObserve();
    keyPaths << QStringLiteral("operator") << QStringLiteral("parameter.value");
    return keyPaths;
}

void QBComparisonConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBComparisonCondition* condition = comparison(object);
    if (!condition)
        return;
    // The old operator and parameter belong to the old key path, so both are dropped here and the
    // steps below refill them.
    if (condition->keyPath() != name()) {
        condition->setKeyPath(name());
        condition->setOperator(QString());
        condition->setParameter(nullptr);
    }
    const QStringList offered = operators();
    // Without offered operators value(0) is an empty string, so the node ends up with no operator.
    if (!offered.contains(condition->conditionOperator()))
        condition->setOperator(offered.value(0));
    const QBClass* cls = parameterClass();
    // A parameter of a subclass also passes, so a fitting parameter keeps its value. When
    // parameterClass() is none, the existing parameter stays untouched.
    if (cls && (!condition->parameter() || !condition->parameter()->isKindOfClass(*cls))) {
        auto* parameter = dynamic_cast<QBParameter*>(QBDatabaseObject::create(*cls, condition->databaseManager()));
        if (parameter)
            condition->setParameter(parameter);
    }
}

QBComparisonCondition* QBComparisonConditionTemplate::createConditionInDatabaseManager(QBDatabaseManager* manager) const
{
    auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager);
    updateObject(condition);
    return condition;
}

QString QBComparisonConditionTemplate::kindText() const
{
    return QBLocalizedString(QStringLiteral("Condition.%1.#").arg(name()));
}

QString QBComparisonConditionTemplate::operatorKey() const
{
    const QString kind = kindText();
    QString key = QStringLiteral("Button:operator");
    for (const QString& op : operators()) {
        // "CONTAINS[cd]" is titled by its bare operator "CONTAINS".
        const std::optional<QBPatternMatch> match = QB::patternMatch(op, QStringLiteral("(.*)\\[.*\\]"));
        // For the kind K, "CONTAINS[cd]" adds "|Condition.#K.CONTAINS;CONTAINS[cd]", while "=" has
        // no bracket and serves as both parts. The three-argument arg() replaces in one pass, so a
        // "%2" inside the kind text is left alone.
        const QString bare = match && match->captured.size() > 1 ? match->captured.at(1) : op;
        key += QStringLiteral("|Condition.#%1.%2;%3").arg(kind, bare, op);
    }
    return key;
}

QStringList QBComparisonConditionTemplate::activeKeysForObject(QBRuntimeObject*) const
{
    return {operatorKey(), widgetKey()};
}

QBTemplateWidgetPointer QBComparisonConditionTemplate::createWidgetForKey(const QString& key, QBRuntimeObject* object) const
{
    if (key == widgetKeyName)
        return createWidgetForObject(comparison(object));
    return QBTemplate::createWidgetForKey(key, object);
}

void QBComparisonConditionTemplate::updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const
{
    if (key == widgetKeyName)
        updateWidgetForObject(widget, comparison(object));
    else
        QBTemplate::updateWidget(widget, key, object);
}

QBTemplateWidgetPointer QBComparisonConditionTemplate::createWidgetForObject(QBComparisonCondition*) const
{
    return nullptr;
}

void QBComparisonConditionTemplate::updateWidgetForObject(QBTemplateWidget&, QBComparisonCondition*) const {}
