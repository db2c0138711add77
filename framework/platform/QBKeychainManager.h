#pragma once

#include "platform/QBError.h"

#include <QString>

#include <functional>

class QObject;

// Passwords and tokens in the desktop's secret service (through QtKeychain), as
// generic-password items named by a service and an account; the secret is the
// password's UTF-8 bytes.
//
// Nothing is ever kept anywhere else: QtKeychain's plain-text fallback is off, so when
// no secret service runs, storing fails with an error and writes nothing.
//
// The synchronous forms run a local event loop until the service answers (other
// events of the calling thread are handled meanwhile); the asynchronous forms call
// their completion later on the calling thread's event loop.
class QBKeychainManager {
public:
    // The stored password, or a null text: when service or account is empty, when no
    // item exists (no error then) or when the service fails (the error says why).
    static QString password(const QString& service, const QString& account, QBError* error = nullptr);

    // Stores the password; an empty password deletes the item. Empty service or account:
    // nothing happens and the answer is true. False, with the reason, when the service
    // could not store or delete it.
    static bool setPassword(const QString& password, const QString& service, const QString& account,
                            QBError* error = nullptr);

    // Removes the item; no item is not a failure.
    static bool deletePassword(const QString& service, const QString& account, QBError* error = nullptr);

    // Asynchronous forms. The completion receives the password (null when none) or the
    // error; it is not called when the context object is destroyed first.
    using PasswordCompletion = std::function<void(const QString& password, const QBError& error)>;
    using Completion = std::function<void(bool succeeded, const QBError& error)>;
    static void readPassword(const QString& service, const QString& account, QObject* context,
                             PasswordCompletion completion);
    static void writePassword(const QString& password, const QString& service, const QString& account,
                              QObject* context, Completion completion);
};

inline const QString QBKeychainErrorDomain = QStringLiteral("QBKeychainErrorDomain");

// Error codes (the domain's own; the service's own message is kept in the text).
enum QBKeychainErrorCode {
    QBKeychainErrorNoService = 1,   // no secret service is available
    QBKeychainErrorAccessDenied = 2, // the service or the user refused
    QBKeychainErrorFailed = 3,      // any other failure of the service
};
