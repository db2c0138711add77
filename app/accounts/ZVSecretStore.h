#pragma once

#include "platform/QBError.h"

#include <QString>

// Where the account service's password and tokens live: generic-password items named by a
// service and an account. The program uses the process-wide keychain(); tests hand their
// own store to the objects they make.
class ZVSecretStore {
public:
    virtual ~ZVSecretStore() = default;

    // The stored secret, or a null text when there is none (or it cannot be read: error says why).
    virtual QString password(const QString& service, const QString& account, QBError* error = nullptr) = 0;
    // Stores the secret; an empty one deletes the item. False, with the reason, when the
    // store refused; nothing is kept then.
    virtual bool setPassword(const QString& password, const QString& service, const QString& account,
                             QBError* error = nullptr) = 0;

    // The desktop keychain behind one process-wide cache.
    static ZVSecretStore* keychain();
};
