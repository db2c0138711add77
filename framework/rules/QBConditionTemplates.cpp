/*
 * Describes how each kind of condition is edited: the operators it offers, the parameter class
 * that holds its value and the widgets that show it. updateObject() brings a condition into the
 * shape its template needs, activeKeysForObject() names the widgets, and createWidgetForKey() and
 * updateWidget() make and refresh them. The value lives in the condition's parameter, not in the
 * template: widget actions write it there and updateWidgetForObject() reads it back. The
 * comparison base class does the shared work and asks its subclasses through operators(),
 * parameterClass() and the two widget functions.
 */
#include "rules/QBConditionTemplates.h"

#include "foundation/QBDecimal.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBStringParameter.h"
#include "store/QBDatabaseObject.h"

QB_DEFINE_RUNTIME_CLASS(QBCompoundConditionTemplate, QBTemplate, [](QBClassBuilder<QBCompoundConditionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBComparisonConditionTemplate, QBTemplate, [](QBClassBuilder<QBComparisonConditionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBBooleanConditionTemplate, QBComparisonConditionTemplate,
                        [](QBClassBuilder<QBBooleanConditionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBListConditionTemplate, QBComparisonConditionTemplate, [](QBClassBuilder<QBListConditionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBStringConditionTemplate, QBComparisonConditionTemplate,
                        [](QBClassBuilder<QBStringConditionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBDateConditionTemplate, QBStringConditionTemplate, [](QBClassBuilder<QBDateConditionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBNumberConditionTemplate, QBStringConditionTemplate, [](QBClassBuilder<QBNumberConditionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBPercentageConditionTemplate, QBNumberConditionTemplate,
                        [](QBClassBuilder<QBPercentageConditionTemplate>&) {})
QB_DEFINE_RUNTIME_CLASS(QBColorConditionTemplate, QBComparisonConditionTemplate, [](QBClassBuilder<QBColorConditionTemplate>&) {})

namespace {

// Under this key createWidgetForKey() and updateWidget() turn to the subclass's own widget; other
// keys go on to QBTemplate.
const QString widgetKeyName = QStringLiteral("widget");

// Gives nullptr for a null object as well as for one of another class, so the functions it feeds
// have to accept a null condition.
QBComparisonCondition* comparison(QBRuntimeObject* object) { return dynamic_cast<QBComparisonCondition*>(object); }

void setParameterValue(QBComparisonCondition* condition, const QVariant& value)
{
    if (condition && condition->parameter())
        condition->parameter()->setValue(value);
}

// An invalid QVariant stands for "no condition" and "no parameter" alike; the widget updates below
// rely on that instead of checking for null themselves.
QVariant parameterValue(QBComparisonCondition* condition)
{
    return condition && condition->parameter() ? condition->parameter()->value() : QVariant();
}

} // namespace

bool qbParameterValueIsTrue(const QVariant& value)
{
    // QBDecimal is tested apart because QVariant::toBool() by itself knows only Qt's own types.
    // NaN counts as false, -0.5 as true, and an invalid QVariant ends as false through toBool().
    if (value.metaType() == QMetaType::fromType<QBDecimal>()) {
        const QBDecimal number = value.value<QBDecimal>();
        return !number.isNaN() && !number.isZero();
    }
    return value.toBool();
}

// Compound templates.

const QBOrderedMap<QString, const QBCompoundConditionTemplate*>& QBCompoundConditionTemplate::compoundTemplates()
{
    static const QBCompoundConditionTemplate notTemplate(QStringLiteral("Not"));
    static const QBCompoundConditionTemplate andTemplate(QStringLiteral("And"));
    static const QBCompoundConditionTemplate orTemplate(QStringLiteral("Or"));
    // The map stores the addresses of the three templates, so they must be static too and stay
    // valid as long as it does. The keys are the names that updateObject() writes as type names,
    // added in the order Not, And, Or.
    static const auto templates = [] {
        QBOrderedMap<QString, const QBCompoundConditionTemplate*> map;
        for (const QBCompoundConditionTemplate* compound : {&notTemplate, &andTemplate, &orTemplate})
            map.addObject(compound, compound->name());
        return map;
    }();
    return templates;
}

QString QBCompoundConditionTemplate::title() const
{
    return QBFrameworkLocalizedString(QStringLiteral("CompoundCondition.") + name());
}

void QBCompoundConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    // The type is set only when it differs, so a compound that already fits is left untouched.
    auto* compound = dynamic_cast<QBCompoundCondition*>(object);
    if (compound && compound->typeName() != name())
        compound->setTypeName(name());
}

QStringList QBCompoundConditionTemplate::activeKeysForObject(QBRuntimeObject*) const
{
    return {QStringLiteral("Label:lib:CompoundCondition.%1.text").arg(name())};
}

// Comparison templates.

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

// Can be run repeatedly: a condition that already has this key path, an offered operator and a
// fitting parameter passes through unchanged. The key path comes first, because a change of it
// clears what the two later steps then fill in.
void QBComparisonConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBComparisonCondition* condition = comparison(object);
    if (!condition)
        return;
    // Operator and parameter belonged to the former key path. Clearing both keeps an old value
    // from surviving merely because the new template uses the same parameter class.
    if (condition->keyPath() != name()) {
        condition->setKeyPath(name());
        condition->setOperator(QString());
        condition->setParameter(nullptr);
    }
    const QStringList offered = operators();
    // The comparison is by exact text, so a stored "==" does not count as the offered "=". The
    // first entry of operators() is the default, and an empty list gives an empty operator.
    if (!offered.contains(condition->conditionOperator()))
        condition->setOperator(offered.value(0));
    const QBClass* cls = parameterClass();
    // A null class means the template asks for no particular parameter, and the present one stays.
    // A new parameter is created in the condition's own manager, so both belong to the same
    // database.
    if (cls && (!condition->parameter() || !condition->parameter()->isKindOfClass(*cls))) {
        auto* parameter = dynamic_cast<QBParameter*>(QBDatabaseObject::create(*cls, condition->databaseManager()));
        if (parameter)
            condition->setParameter(parameter);
    }
}

QBComparisonCondition* QBComparisonConditionTemplate::createConditionInDatabaseManager(QBDatabaseManager* manager) const
{
    // Filling goes through updateObject(), so a new condition gets the same defaults as one
    // switched over to this template.
    auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager);
    updateObject(condition);
    return condition;
}

QString QBComparisonConditionTemplate::kindText() const
{
    return QBLocalizedString(QStringLiteral("Condition.%1.#").arg(name()));
}

// Builds a menu key with one "|title;value" entry per operator. With the kind "text",
// "CONTAINS[cd]" adds "|Condition.#text.CONTAINS;CONTAINS[cd]": the title drops the options, while
// the value keeps the full text that updateObject() compares.
QString QBComparisonConditionTemplate::operatorKey() const
{
    const QString kind = kindText();
    QString key = QStringLiteral("Button:operator");
    for (const QString& op : operators()) {
        // "CONTAINS[cd]" is titled by its bare operator "CONTAINS".
        const std::optional<QBPatternMatch> match = patternMatch(op, QStringLiteral("(.*)\\[.*\\]"));
        const QString bare = match && match->captured.size() > 1 ? match->captured.at(1) : op;
        key += QStringLiteral("|Condition.#%1.%2;%3").arg(kind, bare, op);
    }
    return key;
}

QStringList QBComparisonConditionTemplate::activeKeysForObject(QBRuntimeObject*) const
{
    // The operator key has to stay first, since the boolean template removes it by position.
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

// Boolean.

QStringList QBBooleanConditionTemplate::operators() const
{
    return {QStringLiteral("=")};
}

const QBClass* QBBooleanConditionTemplate::parameterClass() const
{
    // A number parameter serves as the truth value: the check box stores its state as a QBDecimal,
    // and qbParameterValueIsTrue() reads it back.
    return &QBNumberParameter::staticClass();
}

QStringList QBBooleanConditionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    QStringList keys = QBComparisonConditionTemplate::activeKeysForObject(object);
    const QString kindKey = QStringLiteral("Condition.%1.#").arg(name());
    // A lookup that returns the key itself means there is no text for the kind. With "=" as the
    // sole operator there is nothing to choose, so the operator menu is then left out.
    if (QBLocalizedString(kindKey) == kindKey)
        keys.removeFirst();
    return keys;
}

QBTemplateWidgetPointer QBBooleanConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::CheckBox, QStringLiteral("QBButton"));
    // The action holds a plain pointer, so the condition must outlive any use of the widget. The
    // same goes for the list and colour widgets below.
    widget->setAction([condition](QBTemplateWidget& box, const QVariant&) {
        setParameterValue(condition, QVariant::fromValue(QBDecimal(box.state())));
    });
    return widget;
}

void QBBooleanConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    widget.setState(qbParameterValueIsTrue(parameterValue(condition)) ? 1 : 0);
}

// List.

QStringList QBListConditionTemplate::operators() const
{
    return {QStringLiteral("="), QStringLiteral("!=")};
}

const QBClass* QBListConditionTemplate::parameterClass() const
{
    return &QBConstantParameter::staticClass();
}

QBTemplateWidgetPointer QBListConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::PopUp, QStringLiteral("QBObserverPopUpButton"));
    widget->setAction([condition](QBTemplateWidget&, const QVariant& item) { setParameterValue(condition, item); });
    return widget;
}

void QBListConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    const QVariant value = parameterValue(condition);
    // Without the isValid() test an empty item would match a missing value, as two invalid
    // QVariants compare equal. value is captured by reference, so the function may be used only
    // during this call.
    widget.selectItem([&value](const QVariant& item) { return value.isValid() && item == value; });
}

// String, date, number.

QStringList QBStringConditionTemplate::operators() const
{
    // These texts are stored as they stand, and "=" comes first as the default. It and "!=" carry
    // no options, whereas the other four ignore case and diacritics.
    return {QStringLiteral("="),
            QStringLiteral("!="),
            QStringLiteral("CONTAINS[cd]"),
            QStringLiteral("BEGINSWITH[cd]"),
            QStringLiteral("ENDSWITH[cd]"),
            QStringLiteral("MATCHES[cd]")};
}

const QBClass* QBStringConditionTemplate::parameterClass() const
{
    return &QBStringParameter::staticClass();
}

namespace {

QStringList orderingOperators()
{
    return {QStringLiteral("="), QStringLiteral("!="), QStringLiteral("<"),
            QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">=")};
}

} // namespace

QStringList QBDateConditionTemplate::operators() const
{
    return orderingOperators();
}

const QBClass* QBDateConditionTemplate::parameterClass() const
{
    return &QBDateParameter::staticClass();
}

// Lists its keys itself instead of extending the base list, because the menu for the parameter's
// type goes between the operator and the value.
QStringList QBDateConditionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    const QString dateItem = QStringLiteral("|lib:DateParameter.%1;%2");
    QStringList keys{operatorKey(), QStringLiteral("Button:parameter.type") + qbMenuSource(dateItem, QBDateParameter::types())};
    QBComparisonCondition* condition = comparison(object);
    auto* parameter = condition ? dynamic_cast<QBDateParameter*>(condition->parameter()) : nullptr;
    // A fixed date, or a condition without a date parameter, gets the value widget. Any other type
    // gets the parameter's own operator and a duration; "parameter.operator" is separate from the
    // condition's "operator".
    if (!parameter || parameter->type() == u"value") {
        keys << widgetKey();
    } else {
        keys << QStringLiteral("Button:parameter.operator") + qbMenuSource(dateItem, QBDateParameter::operators())
             << QStringLiteral("DurationField:parameter.duration");
    }
    return keys;
}

QStringList QBNumberConditionTemplate::operators() const
{
    return orderingOperators();
}

const QBClass* QBNumberConditionTemplate::parameterClass() const
{
    return &QBNumberParameter::staticClass();
}

// Colour.

QStringList QBColorConditionTemplate::operators() const
{
    // Names a custom comparison, not a keyword. QBConditionOperator::parse() accepts it only with
    // the trailing colon and once it is registered with QBPredicate.
    return {QStringLiteral("isEqualToColor:")};
}

const QBClass* QBColorConditionTemplate::parameterClass() const
{
    return &QBColorParameter::staticClass();
}

QBTemplateWidgetPointer QBColorConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::ColorPicker, QStringLiteral("QBInlineColorPicker"));
    widget->setAction([condition](QBTemplateWidget&, const QVariant& color) { setParameterValue(condition, color); });
    return widget;
}

void QBColorConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    // With no parameter or no colour in it, value<QColor>() gives a default QColor, whose
    // isValid() is false.
    widget.setColor(parameterValue(condition).value<QColor>());
}
