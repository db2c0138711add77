/*
 * Exchanges two properties of a rule's target. Parameters 1 and 2 hold the key paths, and the
 * groups say which paths may be exchanged with each other. updateObject repairs a pair that breaks
 * this rule, and activeKeysForObject offers only partners from the first path's group.
 */
#include "rules/QBSwapActionTemplate.h"

#include "rules/QBAction.h"
#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBSwapActionTemplate, QBActionTemplate, [](QBClassBuilder<QBSwapActionTemplate>&) {})

const QStringList* QBSwapActionTemplate::groupOf(const QString& keyPath) const
{
    for (const QStringList& group : keyPathsGroups_) {
        if (group.contains(keyPath))
            return &group;
    }
    return nullptr;
}

void QBSwapActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBActionTemplate::updateObject(object);
    QBAction* action = asAction(object);
    if (!action)
        return;
    QBStringParameter* first = ensureStringParameter(action, 1);
    const QStringList* group = groupOf(first->string());
    // An unknown first path is reset to the first path of the first group.
    if (!group && !keyPathsGroups_.isEmpty() && !keyPathsGroups_.first().isEmpty()) {
        group = &keyPathsGroups_.first();
        first->setString(group->first());
    }
    QBStringParameter* second = ensureStringParameter(action, 2);
    // The second path must share the group and differ from the first. With groups {a, b} and {c,
    // d}, first "c" and second "a" turn the second into "d". In a group of one path no partner
    // exists and the second stays as it is.
    if (group && !(group->contains(second->string()) && second->string() != first->string())) {
        for (const QString& keyPath : *group) {
            if (keyPath != first->string()) {
                second->setString(keyPath);
                break;
            }
        }
    }
    clearParameters(action, 3, 5);
}

QStringList QBSwapActionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    QStringList all;
    for (const QStringList& group : keyPathsGroups_)
        all << group;
    const QString first = stringValue(asAction(object), 1);
    QStringList others;
    if (const QStringList* group = groupOf(first)) {
        others = *group;
        others.removeAll(first);
    }
    // With no other key path the second pop-up has no items.
    return {QStringLiteral("Button:parameter1.value") + qbMenuSource(actionKeyPathItem, all),
            QStringLiteral("Label:lib:SwapActionTemplate.with"),
            QStringLiteral("Button:parameter2.value") + qbMenuSource(actionKeyPathItem, others)};
}

void QBSwapActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext&) const
{
    const QString first = stringValue(action, 1);
    const QString second = stringValue(action, 2);
    if (!object || first.isEmpty() || second.isEmpty())
        return;
    // Both values are read before either is written; otherwise the second key path would get its
    // own value back.
    const QVariant firstValue = object->valueForKeyPath(first);
    const QVariant secondValue = object->valueForKeyPath(second);
    object->setValueForKeyPath(secondValue, first);
    object->setValueForKeyPath(firstValue, second);
}
