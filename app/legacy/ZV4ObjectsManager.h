#pragma once

#include "legacy/ZV4Object.h"

#include "platform/QBError.h"

#include <QByteArray>
#include <QHash>
#include <QVariantMap>

#include <memory>
#include <vector>

inline const QString ZV4ErrorDomain = QStringLiteral("ZV4ErrorDomain");
enum ZV4ErrorCode {
    ZV4ErrorUnreadable = 1,   // the file cannot be read, or is not a v4 document
    ZV4ErrorCannotWrite = 2,  // the document cannot be written
    ZV4ErrorCannotEncrypt = 3 // the password cannot key the cipher
};

// The base of a v4 document's root: version, password and cipher, the identifier
// registry and the ownership of every object of the document.
class ZV4ObjectsManager : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4ObjectsManager)
public:
    ZV4ObjectsManager();
    ~ZV4ObjectsManager() override;

    static QString classVersion() { return QStringLiteral("1.0"); }

    // A new object of the document, owned by it, with a fresh identifier.
    template <class T>
    T* create()
    {
        auto* object = static_cast<T*>(adopt(std::make_unique<T>()));
        object->setManager(this);
        object->setUniqueID({});
        return object;
    }
    // Keeps an object for the life of the document.
    QBRuntimeObject* adopt(std::unique_ptr<QBRuntimeObject> object);

    const QString& version() const { return version_; }
    void setVersion(const QString& version) { version_ = version; }
    const QString& password() const { return password_; }
    // Enciphers exactly when the password is not empty.
    void setPassword(const QString& password);
    bool usesEncryption() const { return usesEncryption_; }
    void setUsesEncryption(bool uses) { usesEncryption_ = uses; }
    bool failedDecryption() const { return failedDecryption_; }
    void setFailedDecryption(bool failed) { failedDecryption_ = failedDecryption_ || failed; }
    const QByteArray& originalData() const { return originalData_; }
    void setOriginalData(const QByteArray& data) { originalData_ = data; }
    const QVariantMap& truthDatabase() const { return truthDatabase_; }
    void setTruthDatabase(const QVariantMap& database) { truthDatabase_ = database; }
    bool hasTruthDatabase() const { return hasTruthDatabase_; }
    void setHasTruthDatabase(bool has) { hasTruthDatabase_ = has; }

    ZV4Object* objectForUniqueID(const QString& uniqueID) const { return map_.value(uniqueID); }
    qsizetype registeredCount() const { return map_.size(); }

    // The section cipher: the object archived by value and enciphered, or empty with
    // the error; and back, empty with failedDecryption set when it cannot be read.
    QByteArray encryptObject(const QVariant& object, QBError* error);
    QVariant decryptObject(const QVariant& bytes, QBError* error);

protected:
    // Runs the subclass's archive over bytes, with this root as the objects' manager.
    virtual QVariant unarchive(const QByteArray& bytes, QBError* error) = 0;
    virtual QByteArray archive(const QVariant& root, QBError* error) const = 0;

    QString version_;
    QString password_;
    bool usesEncryption_ = false;
    bool failedDecryption_ = false;
    QByteArray originalData_;
    QVariantMap truthDatabase_;
    bool hasTruthDatabase_ = false;

private:
    friend class ZV4Object;
    QHash<QString, ZV4Object*> map_;
    std::vector<std::unique_ptr<QBRuntimeObject>> owned_;
    bool destroying_ = false;
};
