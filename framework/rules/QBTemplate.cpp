/*
 * Turns the textual widget keys a template lists into controls bound to a record. widgetsForObject
 * drives the cycle: it asks activeKeysForObject for the keys, reuses or creates a control for each
 * and then loads the record's current value into it. In the other direction, a control's action
 * writes the edited value to the record by key path. Subclasses extend this by overriding the key
 * list, updateObject and the widget methods.
 */
#include "rules/QBTemplate.h"

#include "foundation/QBNumberFormatter.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"

QB_DEFINE_RUNTIME_CLASS(QBTemplate, QBRuntimeObject, [](QBClassBuilder<QBTemplate>& c) {
    c.property(QStringLiteral("name"), &QBTemplate::name, &QBTemplate::setName);
    // The title is computed from the name, so a name change must also notify observers of the
    // title.
    c.property(QStringLiteral("title"), &QBTemplate::title).dependsOn({QStringLiteral("name")});
})

void QBTemplate::setName(const QString& name)
{
    setAndNotify(name_, name, u"name");
}

QString QBTemplate::ID() const
{
    // The two-argument form fills both places in one pass, so a "%1" inside the name is left
    // alone.
    return QStringLiteral("%1.%2").arg(objectClass().name(), name_);
}

QString QBTemplate::title() const
{
    return QBLocalizedString(name_);
}

void QBTemplate::updateObject(QBRuntimeObject*) const {}

QStringList QBTemplate::activeKeysForObject(QBRuntimeObject*) const
{
    return {};
}

std::optional<QBTemplateWidget::Control> QBTemplate::fieldControl(const QString& kind)
{
    // These three share a text field; createWidgetForKey tells them apart by the formatter it
    // attaches.
    if (kind == u"TextField" || kind == u"NumberField" || kind == u"PercentageField")
        return QBTemplateWidget::Control::TextField;
    if (kind == u"DateField")
        return QBTemplateWidget::Control::DateField;
    if (kind == u"DurationField")
        return QBTemplateWidget::Control::DurationField;
    return std::nullopt;
}

QBTemplateWidgetPointer QBTemplate::createWidgetForKey(const QString& key, QBRuntimeObject* object) const
{
    const QBWidgetKey widgetKey(key);
    if (!widgetKey.hasKind())
        return nullptr;
    const QString& kind = widgetKey.kind();
    if (kind == u"Label") {
        auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::Label, QBTemplateWidget::Control::TextField);
        widget->setText(QBWidgetKey::localizedText(widgetKey.argument()));
        return widget;
    }
    if (widgetKey.isField()) {
        // A field kind without a control gives no widget, and widgetsForObject then leaves its key
        // out.
        const std::optional<QBTemplateWidget::Control> control = fieldControl(kind);
        if (!control)
            return nullptr;
        auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::Field, *control);
        if (kind == u"NumberField")
            widget->setFormatter(std::make_unique<QBNumberFormatter>());
        else if (kind == u"PercentageField")
            widget->setFormatter(std::make_unique<QBPercentageFormatter>());
        // Stored records outlive their controls (the registry keeps them); any
        // other record is watched so that a control left behind does nothing.
        QBWeakPointer<QBRuntimeObject> record(object);
        // Copied into the action, because the parsed key is gone by the time the user edits the
        // field.
        const QString keyPath = widgetKey.argument();
        widget->setAction([record, keyPath](QBTemplateWidget&, const QVariant& value) {
            if (QBRuntimeObject* target = record.get())
                target->setValueForKeyPath(value, keyPath);
        });
        return widget;
    }
    if (kind == u"Button") {
        auto widget = std::make_shared<QBTemplateWidget>(QBTemplateWidget::PopUp, QBTemplateWidget::Control::PopUpButton);
        widget->setTitleKeyPath(QStringLiteral("title"));
        widget->setItems(widgetKey.menuItems());
        const QString keyPath = widgetKey.keyPath();
        // The control can outlive the template, so the action holds it weakly. The cast only
        // satisfies the pointer type; the action calls nothing but const methods on it.
        QBWeakPointer<QBTemplate> owner(const_cast<QBTemplate*>(this));
        QBWeakPointer<QBRuntimeObject> record(object);
        widget->setAction([owner, record, keyPath](QBTemplateWidget&, const QVariant& item) {
            QBRuntimeObject* target = record.get();
            if (!target)
                return;
            // The chosen item's "value" is stored first and updateObject runs after it, because
            // the choice can change which parameters the record needs. Picking "extract" in a
            // set-variable action, for instance, creates parameters 4 and 5.
            target->setValueForKeyPath(qbValueForKeyPath(item, QStringLiteral("value")), keyPath);
            if (const QBTemplate* self = owner.get())
                self->updateObject(target);
        });
        return widget;
    }
    return nullptr;
}

void QBTemplate::updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const
{
    const QBWidgetKey widgetKey(key);
    if (!widgetKey.hasKind() || !object)
        return;
    if (widgetKey.isField()) {
        widget.setObjectValue(object->valueForKeyPath(widgetKey.argument()));
    } else if (widgetKey.kind() == u"Button") {
        const QVariant value = object->valueForKeyPath(widgetKey.keyPath());
        widget.selectItem([&value](const QVariant& item) {
            const QVariant itemValue = qbValueForKeyPath(item, QStringLiteral("value"));
            // An invalid value matches no item, not even one that lacks a value itself.
            return value.isValid() && itemValue.isValid() && value == itemValue;
        });
    }
}

QBTemplateWidgetMap QBTemplate::widgetsForObject(QBRuntimeObject* object, const QBTemplateWidgetMap* previousWidgets) const
{
    QBTemplateWidgetMap widgets;
    for (const QString& key : activeKeysForObject(object)) {
        // A key listed twice gets one control, at its first place.
        if (widgets.contains(key))
            continue;
        // A reused control keeps the action it was created with, which is bound to the record of
        // that time, so the previous widgets must belong to the same object.
        QBTemplateWidgetPointer widget = previousWidgets ? previousWidgets->objectForKey(key) : nullptr;
        if (!widget)
            widget = createWidgetForKey(key, object);
        if (!widget)
            continue;
        // Runs for reused controls as well, so they show the record's present values.
        updateWidget(*widget, key, object);
        widgets.addObject(widget, key);
    }
    return widgets;
}

// Builds the item part of a pop-up key, in the order of the values. The format uses %1 for the
// title and %2 for the stored value, both filled with the same text: "|lib:SimpleAction.%1;%2"
// with "value" and "var" gives "|lib:SimpleAction.value;value|lib:SimpleAction.var;var". An empty
// list gives an empty text and thus no items.
QString qbMenuSource(const QString& format, const QStringList& values)
{
    QString source;
    for (const QString& value : values)
        source += format.arg(value, value);
    return source;
}
