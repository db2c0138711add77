#pragma once

#include <QSet>
#include <optional>
#include <QString>
#include <QStringList>

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"
#include "rules/QBTemplateWidget.h"
#include "rules/QBWidgetKey.h"

// One kind of condition or action: how an edited record is made to fit the
// kind, and which controls (widget keys) edit it. A template holds no state of
// any record; one template serves every record of its kind. Templates live in
// ordered maps keyed by their names. Main thread only.
//
// The hooks that describe the kind as a whole (objectTemplateNameKeyPath,
// objectKeyPathsToObserve and the subclasses' operators, types and parameter
// classes) are virtual members, so that an application's subclass can change them.
class QBTemplate : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBTemplate)
public:
    QBTemplate() = default;
    explicit QBTemplate(const QString& name) : name_(name) {}

    const QString& name() const { return name_; }
    void setName(const QString& name);

    // Class name "." name.
    QString ID() const;
    // The application's text for the name.
    virtual QString title() const;

    // The key path of the record that names its template, or none.
    virtual QString objectTemplateNameKeyPath() const { return {}; }
    // Key paths of the record whose change rebuilds its controls.
    virtual QSet<QString> objectKeyPathsToObserve() const { return {}; }

    // Makes the record fit this template; run when the template is picked for a
    // record and after every pop-up choice. Repeating it changes nothing.
    virtual void updateObject(QBRuntimeObject* object) const;
    // The widget keys of the controls for the record in its present state.
    virtual QStringList activeKeysForObject(QBRuntimeObject* object) const;
    // A control for the key, or none (kinds: Label, ...Field, Button).
    virtual QBTemplateWidgetPointer createWidgetForKey(const QString& key, QBRuntimeObject* object) const;
    // Shows the record's present value in the control.
    virtual void updateWidget(QBTemplateWidget& widget, const QString& key, QBRuntimeObject* object) const;

    // Controls for the active keys, in order; a control of the previous map whose
    // key is still active is reused (the same object), updated to the record.
    QBTemplateWidgetMap widgetsForObject(QBRuntimeObject* object, const QBTemplateWidgetMap* previousWidgets = nullptr) const;

    // The control behind a field kind ("NumberField" -> TextField), or none for a
    // kind that names no control.
    static std::optional<QBTemplateWidget::Control> fieldControl(const QString& kind);

private:
    QString name_;
};

// The items of a "Button" key: format "|prefix%1;%2" filled with each value twice.
QString qbMenuSource(const QString& format, const QStringList& values);
