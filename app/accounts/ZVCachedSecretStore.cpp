/*
 * Reads reach the backend only for a key that the cache does not hold, and a write replaces the
 * cached value before the backend is asked to store it.
 */
#include "accounts/ZVCachedSecretStore.h"

QString ZVCachedSecretStore::password(const QString& service, const QString& account, QBError* error)
{
    if (service.isEmpty() || account.isEmpty())
        return {};
    const Key key(service, account);
    const auto cached = cache_.constFind(key);
    if (cached != cache_.constEnd())
        return *cached;
    QBError readError;
    const QString value = backend_->password(service, account, &readError);
    if (!readError.isNull()) {
        if (error)
            *error = readError;
        // Nothing is cached after a failed read, so the next call asks the backend again.
        return {};
    }
    // A write that ran during the read (inside its nested event loop) is newer.
    if (!cache_.contains(key))
        cache_.insert(key, value);
    return cache_.value(key);
}

bool ZVCachedSecretStore::setPassword(const QString& password, const QString& service, const QString& account,
                                      QBError* error)
{
    if (service.isEmpty() || account.isEmpty())
        return true;
    const Key key(service, account);
    cache_.insert(key, password.isEmpty() ? QString() : password);
    if (backend_->setPassword(password, service, account, error))
        return true;
    // The earlier value is not put back; the next read fetches what the backend holds.
    cache_.remove(key);
    return false;
}
