#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

class QBConstant;
class QBObserver;

// A raw statement text that no converter resolves, waiting for the user to
// map it to an existing object (recorded in the configuration's mapped
// values) or to create the missing object. Lives in the configuration's
// unmappedValues, never stored; its blocks hold the configuration weakly.
class ZVUnmappedImportedValue : public QBRuntimeObject, public std::enable_shared_from_this<ZVUnmappedImportedValue> {
    QB_RUNTIME_CLASS(ZVUnmappedImportedValue)
public:
    ZVUnmappedImportedValue();
    ~ZVUnmappedImportedValue() override;

    const QString& value() const { return value_; }
    void setValue(const QString& value) { value_ = value; }
    // The localized title of the target key path.
    const QString& keyPath() const { return keyPath_; }
    void setKeyPath(const QString& keyPath) { keyPath_ = keyPath; }
    // "%@.%@" of the key path's title and the value.
    QString ID() const;

    bool create() const { return create_; }
    void setCreate(bool create) { setAndNotify(create_, create, u"create"); }
    const std::function<void()>& createBlock() const { return createBlock_; }
    void setCreateBlock(std::function<void()> block) { createBlock_ = std::move(block); }
    const std::function<void(const QVariant& chosen)>& mapBlock() const { return mapBlock_; }
    void setMapBlock(std::function<void(const QVariant& chosen)> block) { mapBlock_ = std::move(block); }

    // How the choices are shown: their title and image key paths, whether
    // groups of a tree may be chosen, the title of the empty choice (none:
    // no empty choice).
    const QString& titleKeyPath() const { return titleKeyPath_; }
    void setTitleKeyPath(const QString& keyPath) { titleKeyPath_ = keyPath; }
    const QString& imageKeyPath() const { return imageKeyPath_; }
    void setImageKeyPath(const QString& keyPath) { imageKeyPath_ = keyPath; }
    bool canSelectGroups() const { return canSelectGroups_; }
    void setCanSelectGroups(bool can) { canSelectGroups_ = can; }
    const QString& nullPlaceholder() const { return nullPlaceholder_; }
    void setNullPlaceholder(const QString& placeholder) { nullPlaceholder_ = placeholder; }

    // The offered choices: the constants of a constant class, or the
    // observer of a collection of the library.
    const QList<const QBConstant*>& constantChoices() const { return constantChoices_; }
    void setConstantChoices(const QList<const QBConstant*>& constants) { constantChoices_ = constants; }
    QBObserver* observer() const { return observer_.get(); }
    void setObserver(std::unique_ptr<QBObserver> observer);

    // A constant (as const QBConstant*), a stored object, or none.
    const QVariant& mappedObject() const { return mappedObject_; }
    void setMappedObject(const QVariant& object) { setAndNotify(mappedObject_, object, u"mappedObject"); }

    // Creates (create) or records the mapping to mappedObject, through the
    // block there is; the value may leave the configuration's list meanwhile.
    void applyChoice();

private:
    QString value_;
    QString keyPath_;
    bool create_ = false;
    std::function<void()> createBlock_;
    std::function<void(const QVariant&)> mapBlock_;
    QString titleKeyPath_;
    QString imageKeyPath_;
    bool canSelectGroups_ = false;
    QString nullPlaceholder_;
    QList<const QBConstant*> constantChoices_;
    std::unique_ptr<QBObserver> observer_;
    QVariant mappedObject_;
};
