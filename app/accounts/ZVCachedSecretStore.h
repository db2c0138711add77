#pragma once

#include "accounts/ZVSecretStore.h"

#include <QHash>
#include <QPair>

// A cache of one value per (service, account) in front of a slower store. The keychain's
// synchronous calls spin a nested event loop in which other replies arrive and read the
// same items: the cache is updated before a write goes through, so those readers see the
// new value, and forgets it again when the write fails, so a refused secret is kept nowhere.
class ZVCachedSecretStore : public ZVSecretStore {
public:
    explicit ZVCachedSecretStore(ZVSecretStore* backend) : backend_(backend) {}

    QString password(const QString& service, const QString& account, QBError* error = nullptr) override;
    bool setPassword(const QString& password, const QString& service, const QString& account,
                     QBError* error = nullptr) override;

    void clear() { cache_.clear(); }

private:
    using Key = QPair<QString, QString>;

    ZVSecretStore* backend_;
    QHash<Key, QString> cache_; // a null value: known to be absent
};
