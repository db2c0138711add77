/*
 * Offers a date as the second parameter of an action, building on the string template. The keys
 * for the editing row depend on the parameter's current type, so they have to be asked for again
 * once that type changes.
 */
#include "rules/QBDateActionTemplate.h"

#include "foundation/QBDateFormatter.h"
#include "rules/QBAction.h"
#include "rules/QBDateParameter.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBDateActionTemplate, QBStringActionTemplate, [](QBClassBuilder<QBDateActionTemplate>&) {})

const QBClass* QBDateActionTemplate::parameterClass() const
{
    return &QBDateParameter::staticClass();
}

QVariant QBDateActionTemplate::objectFromString(const QString& text) const
{
    // Text that does not parse gives an invalid variant, not an invalid date wrapped in a valid
    // variant.
    const std::optional<QDateTime> date = QBDateFormatter().dateFromString(text);
    return date ? QVariant(*date) : QVariant();
}

QStringList QBDateActionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    QStringList keys = QBStringActionTemplate::activeKeysForObject(object);
    QBAction* action = asAction(object);
    if (stringValue(action, 1) != u"value")
        return keys;
    const QString dateItem = QStringLiteral("|lib:DateParameter.%1;%2");
    // The first inherited key stays and the rest make way for the date controls. An empty list
    // stays empty.
    keys = keys.mid(0, 1);
    keys << QStringLiteral("Button:parameter2.type") + qbMenuSource(dateItem, QBDateParameter::types());
    auto* parameter = action ? dynamic_cast<QBDateParameter*>(action->parameter2()) : nullptr;
    // A missing parameter, or one of another class, is treated like type "value" and gets the
    // plain date field.
    if (!parameter || parameter->type() == u"value") {
        keys << widgetKey();
    } else {
        keys << QStringLiteral("Button:parameter2.operator") + qbMenuSource(dateItem, QBDateParameter::operators())
             << QStringLiteral("DurationField:parameter2.duration");
    }
    return keys;
}
