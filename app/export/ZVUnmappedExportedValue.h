#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

// A formatted value that the writer does not accept and that has no chosen
// replacement yet, waiting in the configuration's unmappedValues. Its map
// block holds the configuration weakly. Never stored.
class ZVUnmappedExportedValue : public QBRuntimeObject {
    QB_RUNTIME_CLASS(ZVUnmappedExportedValue)
public:
    ZVUnmappedExportedValue();
    ~ZVUnmappedExportedValue() override;

    const QVariant& value() const { return value_; }
    void setValue(const QVariant& value) { value_ = value; }
    // The localised title of the field.
    const QString& field() const { return field_; }
    void setField(const QString& field) { field_ = field; }
    const QVariantList& possibleValues() const { return possibleValues_; }
    void setPossibleValues(const QVariantList& values) { possibleValues_ = values; }
    const QVariant& mappedObject() const { return mappedObject_; }
    void setMappedObject(const QVariant& object) { setAndNotify(mappedObject_, object, u"mappedObject"); }
    const std::function<void(const QVariant&)>& mapBlock() const { return mapBlock_; }
    void setMapBlock(std::function<void(const QVariant&)> block) { mapBlock_ = std::move(block); }
    // "%@.%@" of the field and the value.
    QString ID() const;

    // Hands mappedObject to the map block, when there is one.
    void map();

private:
    QVariant value_;
    QString field_;
    QVariantList possibleValues_;
    QVariant mappedObject_;
    std::function<void(const QVariant&)> mapBlock_;
};
