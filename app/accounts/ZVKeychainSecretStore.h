#pragma once

#include "accounts/ZVSecretStore.h"

// The desktop's secret service through QBKeychainManager (synchronous calls, which run a
// nested event loop until the service answers).
class ZVKeychainSecretStore : public ZVSecretStore {
public:
    QString password(const QString& service, const QString& account, QBError* error = nullptr) override;
    bool setPassword(const QString& password, const QString& service, const QString& account,
                     QBError* error = nullptr) override;
};
