/*
 * Gives actions their behaviour: setting a context variable, writing a value to a key path,
 * replacing text in one, and swapping two. The work on a QBAction has three stages: updateObject
 * brings its parameters into the shape the chosen kind needs, activeKeysForObject lists the
 * matching controls, and applyAction reads the parameters and changes the target or the context.
 * The choices live in the action's parameters, not in the template. Variables travel through the
 * QBRuleContext, written by set-variable actions and read by simple actions of kind "var", so the
 * writing action has to come earlier in the rule.
 */
#include "rules/QBActionTemplates.h"

#include "foundation/QBDateFormatter.h"
#include "foundation/QBDecimal.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "rules/QBAction.h"
#include "rules/QBColorParameter.h"
#include "rules/QBConditionTemplates.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRegularExpressionGuard.h"
#include "rules/QBStringParameter.h"

QB_DEFINE_RUNTIME_CLASS(QBActionTemplate, QBTemplate, [](QBClassBuilder<QBActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBSetVarActionTemplate, QBActionTemplate, [](QBClassBuilder<QBSetVarActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBKeyPathActionTemplate, QBActionTemplate, [](QBClassBuilder<QBKeyPathActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBSimpleActionTemplate, QBKeyPathActionTemplate, [](QBClassBuilder<QBSimpleActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBBooleanActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBBooleanActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBListActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBListActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBColorActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBColorActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBStringActionTemplate, QBSimpleActionTemplate, [](QBClassBuilder<QBStringActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBDateActionTemplate, QBStringActionTemplate, [](QBClassBuilder<QBDateActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBNumberActionTemplate, QBStringActionTemplate, [](QBClassBuilder<QBNumberActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBPercentageActionTemplate, QBNumberActionTemplate, [](QBClassBuilder<QBPercentageActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBStringReplacementActionTemplate, QBKeyPathActionTemplate,
                        [](QBClassBuilder<QBStringReplacementActionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBSwapActionTemplate, QBActionTemplate, [](QBClassBuilder<QBSwapActionTemplate>&) {})

namespace {

const QString actionKeyPathItem = QStringLiteral("|ActionKeyPath.%1;%2");
const QString widgetKeyName = QStringLiteral("widget");

QBAction* asAction(QBRuntimeObject* object) { return dynamic_cast<QBAction*>(object); }

// A value read from a target or the context as text: none for what has no text form.
std::optional<QString> textOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A QString passes even when empty, so an empty text stays distinct from no value. Below, a
    // number such as 12 converts to "12", while a variant wrapping an object gives none.
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    if (qbUnwrap(value) == nullptr && value.canConvert<QString>()) {
        const QString text = value.toString();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

void logInvalidPattern(const QString& pattern)
{
    qCWarning(lcQBRules).noquote() << QStringLiteral("Invalid regular expression : %1").arg(pattern);
}

void setParameter2Value(QBAction* action, const QVariant& value)
{
    if (action && action->parameter2())
        action->parameter2()->setValue(value);
}

QVariant parameter2Value(QBAction* action)
{
    return action && action->parameter2() ? action->parameter2()->value() : QVariant();
}

} // namespace

// Base.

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
    // A matching name ends the work here, so repeated calls keep the entered values; any other
    // name, including the empty one of an unnamed action, starts over with empty slots.
    if (!action || action->name() == name())
        return;
    action->setName(name());
    clearParameters(action, 1, QBAction::parametersCount);
}

QBAction* QBActionTemplate::createActionInDatabaseManager(QBDatabaseManager* manager) const
{
    auto* action = QBDatabaseObject::create<QBAction>(manager);
    updateObject(action);
    return action;
}

void QBActionTemplate::applyAction(QBAction*, QBRuntimeObject*, QBRuleContext&) const {}

QBStringParameter* QBActionTemplate::ensureStringParameter(QBAction* action, int number)
{
    // The cast gives nullptr both for an empty slot and for another class. The number must be 1 to
    // 5, because setParameter ignores others and the new parameter would then belong to no action.
    if (auto* parameter = dynamic_cast<QBStringParameter*>(action->parameter(number)))
        return parameter;
    auto* parameter = QBDatabaseObject::create<QBStringParameter>(action->databaseManager());
    action->setParameter(number, parameter);
    return parameter;
}

QString QBActionTemplate::stringValue(const QBAction* action, int number)
{
    const QBParameter* parameter = action ? action->parameter(number) : nullptr;
    return parameter ? textOf(parameter->value()).value_or(QString()) : QString();
}

void QBActionTemplate::clearParameters(QBAction* action, int first, int last)
{
    for (int number = first; number <= last; ++number) {
        if (action->parameter(number))
            action->setParameter(number, nullptr);
    }
}

// Set-variable.

void QBSetVarActionTemplate::updateObject(QBRuntimeObject* object) const
{
    // Slot 1 is the variable's name, 2 the kind, 3 the text or the source key path, 4 the pattern
    // and 5 its replacement. The base call comes first because a change of name empties the slots
    // filled here.
    QBActionTemplate::updateObject(object);
    QBAction* action = asAction(object);
    if (!action)
        return;
    ensureStringParameter(action, 1);
    QBStringParameter* kind = ensureStringParameter(action, 2);
    // An unknown or still empty kind falls back to the first type, so the branches below see a
    // known one.
    if (!types().contains(kind->string()))
        kind->setString(types().first());
    QBStringParameter* source = ensureStringParameter(action, 3);
    // Going back to "value" drops pattern and replacement but leaves slot 3, so a former key path
    // becomes the text.
    if (kind->string() == u"value") {
        clearParameters(action, 4, 5);
    } else {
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
        // Entries run in key order, and a text variable works on the result of those before it.
        // With a = "{{b}}" and b = "2", "{{a}}" becomes "{{b}}" and then "2"; with b = "{{a}}",
        // "{{b}}" stays "{{a}}", as a has already been tried. Placeholders without a matching
        // variable remain in the text.
        for (auto entry = context.cbegin(); entry != context.cend(); ++entry) {
            // Only text variables are substituted; the key is matched literally and
            // the value inserted as it stands.
            if (entry.value().metaType() != QMetaType::fromType<QString>())
                continue;
            // Blanks inside the braces are allowed, so "{{city}}" and "{{ city }}" both match the
            // key city.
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
        // For a value of "INV-2041", the pattern "^INV-" with an empty replacement leaves "2041".
        // An invalid pattern is logged and the text is kept unreplaced.
        result = textOf(object->valueForKeyPath(stringValue(action, 3)));
        const QString pattern = stringValue(action, 4);
        if (result && !pattern.isEmpty()) {
            const std::optional<QString> replaced = qbReplaceAllMatches(*result, pattern, stringValue(action, 5));
            if (replaced)
                result = replaced;
            else
                logInvalidPattern(pattern);
        }
    }
    // An empty result is not stored, so a value that an earlier action gave this variable remains.
    if (result && !result->isEmpty())
        context.insert(variable, *result);
}

// Simple.

QStringList QBSimpleActionTemplate::types() const
{
    // "value" must come first: updateObject takes the first kind as the default for a new action.
    QStringList kinds{QStringLiteral("value")};
    if (!settableKeyPaths_.isEmpty())
        kinds << QStringLiteral("keyPath");
    if (canParseVars())
        kinds << QStringLiteral("var");
    return kinds;
}

QVariant QBSimpleActionTemplate::objectFromString(const QString&) const
{
    // The base converts no text; a subclass offering the "var" kind has to override this, or
    // applyAction hands over an invalid QVariant.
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
    // Slot 1 is the kind and slot 2 its operand, whose class depends on the kind: a parameter of
    // parameterClass for "value", a text parameter for a key path or a variable name.
    QBActionTemplate::updateObject(object);
    QBAction* action = asAction(object);
    if (!action)
        return;
    const QStringList kinds = types();
    QBStringParameter* kind = ensureStringParameter(action, 1);
    if (!kinds.contains(kind->string()))
        kind->setString(kinds.first());
    if (kind->string() == u"value") {
        const QBClass* cls = parameterClass();
        // A parameter that fits the class keeps its value; one of another class is replaced, and a
        // template without a parameter class leaves slot 2 empty. For a number template, going
        // from "value" to "keyPath" and back therefore loses the number.
        if (!cls) {
            if (action->parameter2())
                action->setParameter2(nullptr);
        } else if (!action->parameter2() || !action->parameter2()->isKindOfClass(*cls)) {
            action->setParameter2(dynamic_cast<QBParameter*>(QBDatabaseObject::create(*cls, action->databaseManager())));
        }
    } else if (kind->string() == u"keyPath") {
        QBStringParameter* source = ensureStringParameter(action, 2);
        if (!settableKeyPaths_.contains(source->string()))
            source->setString(settableKeyPaths_.value(0));
    } else {
        // Any text already in the slot stays, so a key path chosen before becomes the variable
        // name until it is edited.
        ensureStringParameter(action, 2);
    }
    clearParameters(action, 3, 5);
}

QStringList QBSimpleActionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    const QStringList kinds = types();
    QStringList keys;
    // A single kind leaves nothing to choose, so a label replaces the menu.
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
    // The subclass's own control is asked for under this key; other keys are handled by the base.
    // updateWidget below splits the keys in the same way, and the two have to agree.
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
        // Taken as stored, without passing through text, so a decimal, date or colour keeps its
        // type.
        value = parameter2Value(action);
    } else if (kind == u"keyPath") {
        if (object)
            value = object->valueForKeyPath(stringValue(action, 2));
    } else if (kind == u"var") {
        // Only text variables convert: a number or object stored by another
        // template has no locale-neutral text to parse, so it gives none.
        const QVariant variable = context.value(stringValue(action, 2));
        if (variable.metaType() == QMetaType::fromType<QString>())
            value = objectFromString(variable.toString());
    }
    // Runs whatever happened above: a missing variable or unparsable text hands over an invalid
    // QVariant rather than leaving the property as it was.
    setValue(value, object);
}

// Boolean, list, colour.

const QBClass* QBBooleanActionTemplate::parameterClass() const
{
    return &QBNumberParameter::staticClass();
}

QBTemplateWidgetPointer QBBooleanActionTemplate::createWidgetForObject(QBAction* action) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::CheckBox, QStringLiteral("QBButton"));
    widget->setAction([action](QBTemplateWidget& box, const QVariant&) {
        // The state goes in as a decimal because slot 2 is a number parameter here;
        // updateWidgetForObject turns it back into 1 or 0.
        setParameter2Value(action, QVariant::fromValue(QBDecimal(box.state())));
    });
    return widget;
}

void QBBooleanActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    widget.setState(qbParameterValueIsTrue(parameter2Value(action)) ? 1 : 0);
}

const QBClass* QBListActionTemplate::parameterClass() const
{
    return &QBConstantParameter::staticClass();
}

QBTemplateWidgetPointer QBListActionTemplate::createWidgetForObject(QBAction* action) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::PopUp, QStringLiteral("QBObserverPopUpButton"));
    widget->setAction([action](QBTemplateWidget&, const QVariant& item) { setParameter2Value(action, item); });
    return widget;
}

void QBListActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    const QVariant value = parameter2Value(action);
    // The validity test keeps an unset parameter from matching an item that holds an invalid
    // QVariant, so nothing is selected.
    widget.selectItem([&value](const QVariant& item) { return value.isValid() && item == value; });
}

const QBClass* QBColorActionTemplate::parameterClass() const
{
    return &QBColorParameter::staticClass();
}

QBTemplateWidgetPointer QBColorActionTemplate::createWidgetForObject(QBAction* action) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::ColorPicker, QStringLiteral("QBInlineColorPicker"));
    widget->setAction([action](QBTemplateWidget&, const QVariant& color) { setParameter2Value(action, color); });
    return widget;
}

void QBColorActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    widget.setColor(parameter2Value(action).value<QColor>());
}

// String, date, number, percentage.

const QBClass* QBStringActionTemplate::parameterClass() const
{
    return &QBStringParameter::staticClass();
}

QVariant QBStringActionTemplate::objectFromString(const QString& text) const
{
    return text;
}

const QBClass* QBDateActionTemplate::parameterClass() const
{
    return &QBDateParameter::staticClass();
}

QVariant QBDateActionTemplate::objectFromString(const QString& text) const
{
    const std::optional<QDateTime> date = QBDateFormatter().dateFromString(text);
    // Text the formatter cannot read gives an invalid QVariant, which applyAction still passes on
    // to the key path.
    return date ? QVariant(*date) : QVariant();
}

QStringList QBDateActionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    QStringList keys = QBStringActionTemplate::activeKeysForObject(object);
    QBAction* action = asAction(object);
    if (stringValue(action, 1) != u"value")
        return keys;
    const QString dateItem = QStringLiteral("|lib:DateParameter.%1;%2");
    // For "value" the base list is the kind control followed by the widget key. The first is kept
    // and the rest rebuilt, since a date parameter has a type of its own to choose.
    keys = keys.mid(0, 1);
    keys << QStringLiteral("Button:parameter2.type") + qbMenuSource(dateItem, QBDateParameter::types());
    auto* parameter = action ? dynamic_cast<QBDateParameter*>(action->parameter2()) : nullptr;
    // A missing parameter is shown like type "value", with the plain widget; other types get an
    // operator menu and a duration field.
    if (!parameter || parameter->type() == u"value") {
        keys << widgetKey();
    } else {
        keys << QStringLiteral("Button:parameter2.operator") + qbMenuSource(dateItem, QBDateParameter::operators())
             << QStringLiteral("DurationField:parameter2.duration");
    }
    return keys;
}

const QBClass* QBNumberActionTemplate::parameterClass() const
{
    return &QBNumberParameter::staticClass();
}

QVariant QBNumberActionTemplate::objectFromString(const QString& text) const
{
    std::optional<QBDecimal> number;
    if (!QBNumberFormatter().getObjectValue(&number, text) || !number)
        return {};
    return QVariant::fromValue(*number);
}

QVariant QBPercentageActionTemplate::objectFromString(const QString& text) const
{
    std::optional<QBDecimal> number;
    if (!QBPercentageFormatter().getObjectValue(&number, text) || !number)
        return {};
    return QVariant::fromValue(*number);
}

// String replacement.

void QBStringReplacementActionTemplate::updateObject(QBRuntimeObject* object) const
{
    // Slot 1 is the kind, 2 the search text or pattern, 3 the replacement. Slots 2 and 3 keep
    // their text when the kind changes.
    QBKeyPathActionTemplate::updateObject(object);
    QBAction* action = asAction(object);
    if (!action)
        return;
    QBStringParameter* kind = ensureStringParameter(action, 1);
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
    // With no text to work on, the key path is written with an invalid QVariant. A number does
    // count as text, so 12 is searched as "12" and written back as a string.
    if (!source) {
        object->setValueForKeyPath(QVariant(), keyPath());
        return;
    }
    QString text = *source;
    const QString kind = stringValue(action, 1);
    const QString search = stringValue(action, 2);
    const QString replacement = stringValue(action, 3);
    if (kind == u"string") {
        // QString::replace with an empty search would insert the replacement around every
        // character, hence the test. In "a.b", replacing "." with "-" gives "a-b" here but "---"
        // as a regular expression.
        if (!search.isEmpty())
            text.replace(search, replacement, Qt::CaseSensitive);
    } else if (kind == u"regex" && !search.isEmpty()) {
        const std::optional<QString> replaced = qbReplaceAllMatches(text, search, replacement);
        if (replaced)
            text = *replaced;
        else
            logInvalidPattern(search);
    }
    // Written even when nothing matched or the pattern was invalid; the text is then the unchanged
    // source.
    object->setValueForKeyPath(text, keyPath());
}

// Swap.

const QStringList* QBSwapActionTemplate::groupOf(const QString& keyPath) const
{
    for (const QStringList& group : keyPathsGroups_) {
        // The pointer refers into keyPathsGroups_, so it must not outlive a change of that list. A
        // key path in two groups belongs to the first.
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
    // An unknown first key path is replaced by the first of the first group; if there is none,
    // group stays null and both texts are left alone.
    if (!group && !keyPathsGroups_.isEmpty() && !keyPathsGroups_.first().isEmpty()) {
        group = &keyPathsGroups_.first();
        first->setString(group->first());
    }
    QBStringParameter* second = ensureStringParameter(action, 2);
    // The second has to be in the same group and differ from the first. With groups [a, b] and [c,
    // d], changing the first from a to c while the second is b makes the second d. A group of one
    // key path leaves the second unchanged.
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
    // The first menu spans the groups, so it can move the swap to another group; the second is
    // limited to the partners of the first.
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
    // Both values are read before either is written; otherwise the second property would get back
    // its own value. Swapping 1 and 2 by direct copies would leave 2 in both.
    const QVariant firstValue = object->valueForKeyPath(first);
    const QVariant secondValue = object->valueForKeyPath(second);
    object->setValueForKeyPath(secondValue, first);
    object->setValueForKeyPath(firstValue, second);
}
