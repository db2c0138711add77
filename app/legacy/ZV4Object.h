#pragma once

#include "platform/QBClass.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBRuntimeObject.h"

#include <QString>

class ZV4ObjectsManager;

// What the archives of one v4 document hand to the objects they code: the root
// the decoded objects belong to, the password, and whether objects are written
// by reference (a rule's condition) or by value.
struct ZV4CoderContext : QBKeyedCoderContext {
    ZV4ObjectsManager* manager = nullptr;
    QString password;
    bool encodeByReference = false;
};

// The base of every archived v4 object: its owning manager and its identifier,
// archived under "uniqueID" before the object's own keys. Objects are owned by
// their manager (ZV4ObjectsManager::create, or the decoding unarchiver's factory).
class ZV4Object : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(ZV4Object)
public:
    ZV4Object() = default;
    ~ZV4Object() override;

    ZV4ObjectsManager* manager() const { return manager_; }
    // Moves the object's registry entry to the new manager.
    void setManager(ZV4ObjectsManager* manager);
    const QString& uniqueID() const { return uniqueID_; }
    // Registers the object under the identifier; nil gives a fresh one, and an
    // identifier another object registered first is replaced by a fresh one.
    void setUniqueID(const QString& uniqueID);
    virtual bool isLeaf() const { return true; }

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;
    std::unique_ptr<QBRuntimeObject> replacementObjectForKeyedArchiver(QBKeyedArchiver& coder) const override;

    static ZV4CoderContext* context(QBKeyedArchiver& coder);
    static ZV4CoderContext* context(QBKeyedUnarchiver& coder);

private:
    friend class ZV4ObjectsManager;
    ZV4ObjectsManager* manager_ = nullptr;
    QString uniqueID_;
};

// Written in place of an object archived by reference ("TSKObjectReference"); on
// reading it becomes the object registered under its identifier, or stays itself.
class ZV4ObjectReference : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(ZV4ObjectReference)
public:
    static std::unique_ptr<ZV4ObjectReference> referenceToObject(const ZV4Object& object);

    const QString& uniqueID() const { return uniqueID_; }
    void setUniqueID(const QString& uniqueID) { uniqueID_ = uniqueID; }

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;
    QBRuntimeObject* awakeAfterUsingCoder(QBKeyedUnarchiver& coder) override;

private:
    QString uniqueID_;
};
