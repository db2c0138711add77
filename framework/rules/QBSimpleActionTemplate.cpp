/*
 * Implements actions that write one value to the template's key path. Parameter1 names where the
 * value comes from and parameter2 holds the operand: the value itself, the key path to read or the
 * variable's name. Subclasses supply the operand class, the text conversion and the control
 * through virtual hooks, while updateObject, the widget methods and applyAction steer by the kind
 * and call those hooks.
 */
#include "rules/QBSimpleActionTemplate.h"

#include "rules/QBAction.h"
#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBSimpleActionTemplate, QBKeyPathActionTemplate, [](QBClassBuilder<QBSimpleActionTemplate>&) {})

QStringList QBSimpleActionTemplate::types() const
{
    QStringList kinds{QStringLiteral("value")};
    if (!settableKeyPaths_.isEmpty())
        kinds << QStringLiteral("keyPath");
    if (canParseVars())
        kinds << QStringLiteral("var");
    return kinds;
}

QVariant QBSimpleActionTemplate::objectFromString(const QString&) const
{
    // Matches canParseVars() being false: a subclass that turns variables on needs its own
    // conversion, or each of them yields no value.
    return {};
}

QBTemplateWidgetPointer QBSimpleActionTemplate::createWidgetForObject(QBAction*) const
{
    return nullptr;
}

void QBSimpleActionTemplate::updateWidgetForObject(QBTemplateWidget&, QBAction*) const {}

void QBSimpleActionTemplate::setValue(const QVariant& value, QBRuntimeObject* object) const
{
    if (object)
        object->setValueForKeyPath(value, keyPath());
}

void QBSimpleActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBActionTemplate::updateObject(object);
    QBAction* action = asAction(object);
    if (!action)
        return;
    const QStringList kinds = types();
    QBStringParameter* kind = ensureStringParameter(action, 1);
    // A stored kind that this template does not offer, such as "var" where variables do not parse,
    // becomes "value", which types() puts first.
    if (!kinds.contains(kind->string()))
        kind->setString(kinds.first());
    if (kind->string() == u"value") {
        const QBClass* cls = parameterClass();
        if (!cls) {
            // Without an operand class there is nothing to hold, so a leftover operand is
            // detached.
            if (action->parameter2())
                action->setParameter2(nullptr);
        } else if (!action->parameter2() || !action->parameter2()->isKindOfClass(*cls)) {
            // Replaced only when missing or of another class, so that repeated updates keep the
            // user's value. The new operand is created for the action's own database manager.
            action->setParameter2(dynamic_cast<QBParameter*>(QBDatabaseObject::create(*cls, action->databaseManager())));
        }
    } else if (kind->string() == u"keyPath") {
        QBStringParameter* source = ensureStringParameter(action, 2);
        if (!settableKeyPaths_.contains(source->string()))
            source->setString(settableKeyPaths_.value(0));
    } else {
        ensureStringParameter(action, 2);
    }
    clearParameters(action, 3, 5);
}

QStringList QBSimpleActionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    const QStringList kinds = types();
    QStringList keys;
    // With a single kind there is nothing to choose, so a label takes the place of the pop-up.
    if (kinds.size() == 1)
        keys << QStringLiteral("Label:lib:SimpleAction.%1").arg(kinds.first());
    else
        keys << QStringLiteral("Button:parameter1.value") + qbMenuSource(QStringLiteral("|lib:SimpleAction.%1;%2"), kinds);
    const QString kind = stringValue(asAction(object), 1);
    if (kind == u"value")
        keys << widgetKey();
    else if (kind == u"keyPath")
        keys << QStringLiteral("Button:parameter2.value") + qbMenuSource(actionKeyPathItem, settableKeyPaths_);
    else if (kind == u"var")
        keys << QStringLiteral("TextField:parameter2.value");
    return keys;
}

QBTemplateWidgetPointer QBSimpleActionTemplate::createWidgetForKey(const QString& key, QBRuntimeObject* object) const
{
    // This key is served by the subclass hooks, here and in updateWidget; other keys, such as
    // "TextField:parameter2.value", go to the base class.
    if (key == widgetKeyName)
        return createWidgetForObject(asAction(object));
    return QBKeyPathActionTemplate::createWidgetForKey(key, object);
}

void QBSimpleActionTemplate::updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const
{
    if (key == widgetKeyName)
        updateWidgetForObject(widget, asAction(object));
    else
        QBKeyPathActionTemplate::updateWidget(widget, key, object);
}

void QBSimpleActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const
{
    const QString kind = stringValue(action, 1);
    QVariant value;
    if (kind == u"value") {
        value = parameterValue(actionParameter2(action));
    } else if (kind == u"keyPath") {
        // Without a target the value stays invalid, and setValue then does nothing.
        if (object)
            value = object->valueForKeyPath(stringValue(action, 2));
    } else if (kind == u"var") {
        // Only text variables convert: a number or object stored by another
        // template has no locale-neutral text to parse, so it gives none.
        const QVariant variable = context.value(stringValue(action, 2));
        if (variable.metaType() == QMetaType::fromType<QString>())
            value = objectFromString(variable.toString());
    }
    // Reached for each kind, so a variable that is missing or does not convert passes an invalid
    // value on to the key path instead of leaving the old one.
    setValue(value, object);
}
