/*
 * Edits and runs actions that put a text into the rule context under the name held in parameter1.
 * Parameter2 selects the kind, which decides what parameter3 means: a text with placeholders for
 * "value", or a key path of the target for "extract", where parameters 4 and 5 are pattern and
 * replacement. updateObject brings the parameters into the shape of the kind, activeKeysForObject
 * lists the matching controls, and applyAction reads the same slots, so the three must agree on
 * the numbering.
 */
#include "rules/QBSetVarActionTemplate.h"

#include "rules/QBAction.h"
#include "rules/QBRegularExpressionGuard.h"
#include "rules/QBStringParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBSetVarActionTemplate, QBActionTemplate, [](QBClassBuilder<QBSetVarActionTemplate>&) {})

void QBSetVarActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBActionTemplate::updateObject(object);
    QBAction* action = asAction(object);
    if (!action)
        return;
    ensureStringParameter(action, 1);
    QBStringParameter* kind = ensureStringParameter(action, 2);
    // A new or unknown kind falls back to "value".
    if (!types().contains(kind->string()))
        kind->setString(types().first());
    QBStringParameter* source = ensureStringParameter(action, 3);
    if (kind->string() == u"value") {
        clearParameters(action, 4, 5);
    } else {
        // After a switch from "value", parameter3 still holds free text; unless that is a listed
        // key path, the first one replaces it, or an empty text when the list is empty.
        if (!extractableKeyPaths_.contains(source->string()))
            source->setString(extractableKeyPaths_.value(0));
        ensureStringParameter(action, 4);
        ensureStringParameter(action, 5);
    }
}

QStringList QBSetVarActionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    QStringList keys{QStringLiteral("TextField:parameter1.value"),
                     QStringLiteral("Button:parameter2.value") + qbMenuSource(QStringLiteral("|lib:SetVarAction.%1;%2"), types())};
    const QString kind = stringValue(asAction(object), 2);
    if (kind == u"value") {
        keys << QStringLiteral("TextField:parameter3.value");
    } else if (kind == u"extract") {
        keys << QStringLiteral("Button:parameter3.value") + qbMenuSource(actionKeyPathItem, extractableKeyPaths_)
             << QStringLiteral("Label:lib:SetVarAction.replacing") << QStringLiteral("TextField:parameter4.value")
             << QStringLiteral("Label:lib:SetVarAction.with") << QStringLiteral("TextField:parameter5.value");
    }
    return keys;
}

void QBSetVarActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const
{
    const QString variable = stringValue(action, 1);
    if (variable.isEmpty())
        return;
    const QString kind = stringValue(action, 2);
    std::optional<QString> result;
    if (kind == u"value") {
        QString text = stringValue(action, 3);
        for (auto entry = context.cbegin(); entry != context.cend(); ++entry) {
            // Only text variables are substituted; the key is matched literally and
            // the value inserted as it stands.
            if (entry.value().metaType() != QMetaType::fromType<QString>())
                continue;
            // A variable "name" gives a pattern that matches both "{{name}}" and "{{ name }}".
            // Placeholders that name no text variable stay in the text.
            const QString pattern = QStringLiteral("\\{\\{\\s*%1\\s*\\}\\}").arg(qbEscapedPattern(entry.key()));
            const std::optional<QString> replaced =
                qbReplaceAllMatches(text, pattern, qbEscapedReplacementTemplate(entry.value().toString()));
            if (replaced)
                text = *replaced;
            else
                logInvalidPattern(pattern);
        }
        result = text;
    } else if (kind == u"extract" && object) {
        result = textOf(object->valueForKeyPath(stringValue(action, 3)));
        const QString pattern = stringValue(action, 4);
        // An empty pattern means no rewriting, and an invalid one is logged and leaves the
        // extracted text as it was read.
        if (result && !pattern.isEmpty()) {
            const std::optional<QString> replaced = qbReplaceAllMatches(*result, pattern, stringValue(action, 5));
            if (replaced)
                result = replaced;
            else
                logInvalidPattern(pattern);
        }
    }
    // A missing or empty result stores nothing, so a value set earlier under the same name stays
    // in the context.
    if (result && !result->isEmpty())
        context.insert(variable, *result);
}
