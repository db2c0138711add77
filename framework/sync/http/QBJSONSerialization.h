#pragma once

#include "platform/QBError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// JSON text to values and back; the one JSON reader of the networking layer.
//
// Reading: objects become QVariantMap, arrays QVariantList, strings QString, true/false
// bool, null a null QVariant. Integers that fit 64 bits become qint64 (quint64 above
// its range); every other number becomes the exact QBDecimal of its literal text
// (a double only when the decimal cannot hold it). Nesting deeper than
// QBJSONMaximumDepth, bytes that are not UTF-8 and trailing text fail.
//
// Writing is compact (no white space). Numbers, bools, strings, null, lists and maps
// are written; anything else (bytes, dates, a non-finite number) fails.
class QBJSONSerialization {
public:
    static constexpr int QBJSONMaximumDepth = 512;

    inline static const QString QBJSONErrorDomain = QStringLiteral("QBJSONErrorDomain");
    enum ErrorCode { ParseError = 1, DepthError = 2, UnsupportedValueError = 3 };

    static std::optional<QVariant> JSONObjectWithData(const QByteArray& data, QBError* error = nullptr);
    // The text encoded as UTF-8, then read.
    static std::optional<QVariant> JSONObjectFromString(const QString& text, QBError* error = nullptr);

    static std::optional<QByteArray> dataWithJSONObject(const QVariant& object, QBError* error = nullptr);
    // The written bytes decoded as UTF-8.
    static std::optional<QString> JSONRepresentationFromObject(const QVariant& object, QBError* error = nullptr);
};
