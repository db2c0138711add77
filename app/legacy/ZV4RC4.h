#pragma once

#include "platform/QBError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The stream cipher of the oldest document format's enciphered sections. It keys
// with the bare password (no salt, no key stretching) and so protects little: it
// is kept to read those documents and to write test fixtures.
//
// Enciphering and deciphering are the same operation and keep the length. Keys
// of 1 to 512 bytes are accepted; bytes past the 256th never reach the key
// schedule, as in the platform's implementation.
class ZV4RC4 {
public:
    static constexpr qsizetype MinKeyLength = 1;
    static constexpr qsizetype MaxKeyLength = 512;

    // Empty when the key's length is outside the accepted range.
    static std::optional<QByteArray> apply(const QByteArray& key, const QByteArray& data);
    // The key a password gives: its characters in Mac OS Roman, one byte each.
    // Empty for an empty password, one longer than 512 characters, or one with a
    // character Mac OS Roman cannot represent.
    static std::optional<QByteArray> keyForPassword(const QString& password);
};
