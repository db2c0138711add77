/*
 * Rewrites the text at the template's key path in place. Parameter1 selects literal or regular
 * expression search, parameter2 is the search text and parameter3 the replacement; updateObject
 * makes sure these three exist before the controls bind to them, and applyAction reads them in the
 * same order.
 */
#include "rules/QBStringReplacementActionTemplate.h"

#include "rules/QBAction.h"
#include "rules/QBRegularExpressionGuard.h"
#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBStringReplacementActionTemplate, QBKeyPathActionTemplate,
                        [](QBClassBuilder<QBStringReplacementActionTemplate>&) {})

void QBStringReplacementActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBKeyPathActionTemplate::updateObject(object);
    QBAction* action = asAction(object);
    if (!action)
        return;
    QBStringParameter* kind = ensureStringParameter(action, 1);
    // A new or unknown kind becomes "string", the literal search.
    if (!types().contains(kind->string()))
        kind->setString(types().first());
    ensureStringParameter(action, 2);
    ensureStringParameter(action, 3);
    clearParameters(action, 4, 5);
}

QStringList QBStringReplacementActionTemplate::activeKeysForObject(QBRuntimeObject*) const
{
    return {QStringLiteral("Label:lib:StringReplacementAction.replacing"),
            QStringLiteral("Button:parameter1.value") +
                qbMenuSource(QStringLiteral("|lib:StringReplacementAction.%1;%2"), types()),
            QStringLiteral("TextField:parameter2.value"), QStringLiteral("Label:lib:StringReplacementAction.with"),
            QStringLiteral("TextField:parameter3.value")};
}

void QBStringReplacementActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext&) const
{
    if (!object)
        return;
    const std::optional<QString> source = textOf(object->valueForKeyPath(keyPath()));
    if (!source) {
        // A property that yields no text is set to an invalid value, not skipped.
        object->setValueForKeyPath(QVariant(), keyPath());
        return;
    }
    QString text = *source;
    const QString kind = stringValue(action, 1);
    const QString search = stringValue(action, 2);
    const QString replacement = stringValue(action, 3);
    if (kind == u"string") {
        // QString::replace with an empty search text would insert the replacement around every
        // character.
        if (!search.isEmpty())
            text.replace(search, replacement, Qt::CaseSensitive);
    } else if (kind == u"regex" && !search.isEmpty()) {
        // The kinds differ for special characters: on "a.c", searching "." with replacement "-"
        // gives "a-c" as a string but "---" as a regex. An invalid pattern is logged and the text
        // is written back unchanged.
        const std::optional<QString> replaced = qbReplaceAllMatches(text, search, replacement);
        if (replaced)
            text = *replaced;
        else
            logInvalidPattern(search);
    }
    object->setValueForKeyPath(text, keyPath());
}
