#pragma once

#include "foundation/QBValueTransformer.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBWeakPointer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QBRuntimeObject;
class QBMasterObject;

// Ties a Qt property of one object (a control: "text", "checked", "value",
// "currentText") to a key path of a model object, through an optional value
// transformer.
//
// Model to control: every change of the key path is pushed into the property;
// none reaches a number or truth-value property as 0. The key path "self"
// stands for the model object itself and is never observed.
//
// Control to model: updateObservedObject() writes the property back when it
// differs from the model. The binder calls it when the control finishes
// editing (its editingFinished() signal, for text fields and spin boxes) or,
// for controls without one, when the property's notify signal fires for a
// change the user made; other code may call it too. A property that still
// shows exactly what the model value gives writes nothing, so that passing
// through a field changes nothing (a multi-object proxy's differing values
// read as none and are not overwritten by an untouched empty field).
//
// The control is held weakly (QPointer), the model object weakly too: a
// destroyed model object reads as none. Main thread only.
class QBPropertyBinder : public QObject {
    Q_OBJECT
public:
    using UpdateObservedObjectBlock =
        std::function<void(QBRuntimeObject* observedObject, const QString& observedKeyPath, const QVariant& value)>;

    // Pushes once (with no observed object yet: the empty value).
    QBPropertyBinder(QObject* object, const QString& keyPath, const QString& observedKeyPath,
                     std::shared_ptr<const QBValueTransformer> valueTransformer = nullptr, QObject* parent = nullptr);
    ~QBPropertyBinder() override;

    QObject* object() const { return object_; }
    const QString& keyPath() const { return keyPath_; }
    QBRuntimeObject* observedObject() const { return observedObject_.get(); }
    // Moves the observation to the new object and pushes its value.
    void setObservedObject(QBRuntimeObject* object);
    const QString& observedKeyPath() const { return observedKeyPath_; }
    const std::shared_ptr<const QBValueTransformer>& valueTransformer() const { return valueTransformer_; }
    void setValueTransformer(std::shared_ptr<const QBValueTransformer> transformer) { valueTransformer_ = std::move(transformer); }
    const UpdateObservedObjectBlock& updateObservedObjectBlock() const { return updateObservedObjectBlock_; }
    // Used instead of setting the key path when writing back.
    void setUpdateObservedObjectBlock(UpdateObservedObjectBlock block) { updateObservedObjectBlock_ = std::move(block); }

    // Model to control.
    void updateObject();

public Q_SLOTS:
    // Control to model.
    void updateObservedObject();

private Q_SLOTS:
    void propertyNotified();

private:
    bool isSelf() const;
    QVariant modelValue() const;
    QVariant shownValue(const QVariant& model) const;
    void observe();
    void stopObserving();

    QPointer<QObject> object_;
    QString keyPath_;
    QBWeakPointer<QBRuntimeObject> observedObject_;
    QString observedKeyPath_;
    std::shared_ptr<const QBValueTransformer> valueTransformer_;
    UpdateObservedObjectBlock updateObservedObjectBlock_;
    QBObservation observation_;
    QBMasterObject* observedProxy_ = nullptr; // observed through the proxy's own observers
    bool pushing_ = false;
};
