#pragma once

#include "platform/QBError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Conversion between text and bytes in the encodings of QBStringEncoding (by
// their numeric identifier) or in any charset name a file may declare. The
// conversion engine is chosen here (ICU where it knows the encoding, iconv
// otherwise); callers never see which. Conversions are strict: bytes that are not
// text in the encoding, or text the encoding cannot hold, are an error.
inline const QString QBTextEncodingErrorDomain = QStringLiteral("QBTextEncodingErrorDomain");
enum QBTextEncodingErrorCode {
    QBTextEncodingUnknownEncodingError = 1,
    QBTextEncodingInvalidBytesError = 2,
    QBTextEncodingUnrepresentableTextError = 3,
};

std::optional<QString> QBStringFromData(const QByteArray& data, qint64 encoding, QBError* error = nullptr);
std::optional<QByteArray> QBDataFromString(const QString& text, qint64 encoding, QBError* error = nullptr);

std::optional<QString> QBStringFromDataInCharset(const QByteArray& data, const QString& charset, QBError* error = nullptr);
std::optional<QByteArray> QBDataFromStringInCharset(const QString& text, const QString& charset, QBError* error = nullptr);

// The charset name used to convert an encoding identifier; empty when unknown.
QString QBCharsetForStringEncoding(qint64 encoding);
