#pragma once

#include "platform/QBError.h"

#include <QByteArray>
#include <QVariantMap>

#include <optional>

// Binary property lists of the store's metadata: dictionaries of texts, numbers,
// Booleans, dates, data, arrays and dictionaries. Reading is bounded (size, depth,
// nodes) since the store comes from outside.
class ZV5PropertyList {
public:
    static QByteArray binaryData(const QVariantMap& dictionary);
    // A dictionary; nullopt with *error when the bytes are no bounded binary property list.
    static std::optional<QVariantMap> dictionary(const QByteArray& data, QBError* error = nullptr);
};
