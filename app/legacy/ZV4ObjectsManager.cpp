/*
 * Runs the lifetime of a document's root and its section cipher. Objects are owned in one list and
 * looked up in a separate map of plain pointers, so teardown detaches the mapped objects before
 * the owned ones go. Enciphering archives first and ciphers second; deciphering goes the other way
 * and checks the bytes before unarchiving them.
 */
#include "legacy/ZV4ObjectsManager.h"

#include "legacy/ZV4RC4.h"

#include "platform/QBClass.h"

QB_DEFINE_RUNTIME_CLASS(ZV4ObjectsManager, ZV4Object, [](QBClassBuilder<ZV4ObjectsManager>&) {})

ZV4ObjectsManager::ZV4ObjectsManager()
{
    version_ = classVersion();
    // The identifier is still empty here, so the root becomes its own manager without entering the
    // map.
    setManager(this);
}

ZV4ObjectsManager::~ZV4ObjectsManager()
{
    destroying_ = true;
    // Without a manager, the destructors run by owned_.clear() leave the map alone. The root keeps
    // its own pointer, which the base destructor compares with this.
    for (ZV4Object* object : std::as_const(map_))
        if (object != this)
            object->manager_ = nullptr;
    map_.clear();
    owned_.clear();
}

QBRuntimeObject* ZV4ObjectsManager::adopt(std::unique_ptr<QBRuntimeObject> object)
{
    QBRuntimeObject* raw = object.get();
    if (object)
        owned_.push_back(std::move(object));
    return raw;
}

void ZV4ObjectsManager::setPassword(const QString& password)
{
    // Qt compares null and empty strings as equal, but decryptObject makes no key from a null
    // password, so that difference counts as a change.
    if (password == password_ && password.isNull() == password_.isNull())
        return;
    password_ = password;
    usesEncryption_ = !password.isEmpty();
}

QByteArray ZV4ObjectsManager::encryptObject(const QVariant& object, QBError* error)
{
    if (!object.isValid())
        return {};
    const QByteArray plain = archive(object, error);
    if (plain.isEmpty())
        return {};
    const std::optional<QByteArray> key = ZV4RC4::keyForPassword(password_);
    std::optional<QByteArray> enciphered = key ? ZV4RC4::apply(*key, plain) : std::nullopt;
    if (!enciphered) {
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorCannotEncrypt,
                     QStringLiteral("The password cannot protect a document of this format: it must have 1 to 512 "
                                    "characters of the Mac OS Roman character set."));
        return {};
    }
    return *enciphered;
}

QVariant ZV4ObjectsManager::decryptObject(const QVariant& bytes, QBError* error)
{
    if (!bytes.isValid())
        return {};
    if (bytes.typeId() != QMetaType::QByteArray) {
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorUnreadable, QStringLiteral("An enciphered section is not data."));
        return {};
    }
    const std::optional<QByteArray> key = password_.isNull() ? std::nullopt : ZV4RC4::keyForPassword(password_);
    std::optional<QByteArray> plain = key ? ZV4RC4::apply(*key, bytes.toByteArray()) : std::nullopt;
    if (!plain) {
        // Reported by the flag and not through error; the setter can raise the flag but not lower
        // it.
        setFailedDecryption(true);
        return {};
    }
    // A wrong password gives bytes that are not an archive; that is the only sign of it.
    if (!plain->startsWith("bplist00")) {
        setFailedDecryption(true);
        return {};
    }
    return unarchive(*plain, error);
}
