/*
 * Passes password reads and writes straight to QBKeychainManager, and supplies the shared store,
 * which puts a cache in front of it.
 */
#include "accounts/ZVKeychainSecretStore.h"

#include "accounts/ZVCachedSecretStore.h"
#include "platform/QBKeychainManager.h"

QString ZVKeychainSecretStore::password(const QString& service, const QString& account, QBError* error)
{
    return QBKeychainManager::password(service, account, error);
}

bool ZVKeychainSecretStore::setPassword(const QString& password, const QString& service, const QString& account,
                                        QBError* error)
{
    return QBKeychainManager::setPassword(password, service, account, error);
}

ZVSecretStore* ZVSecretStore::keychain()
{
    // Declared before the cache, which receives its address: statics are destroyed in reverse
    // order, so the backend outlives it.
    static ZVKeychainSecretStore backend;
    static ZVCachedSecretStore shared(&backend);
    return &shared;
}
