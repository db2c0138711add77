#pragma once

#include "platform/QBError.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

// Base64 over raw buffers. The caller frees the returned buffer with free().
// QBBase64Encode: zero-terminated text (nullptr when allocation fails); with line
// breaks, "\r\n" follows every 64 output characters except after the last line.
char* QBBase64Encode(const void* bytes, size_t length, bool lineBreaks, size_t* outputLength);
// QBBase64Decode: skips every character outside the standard alphabet (padding,
// white space, and also the URL-safe "-" and "_"); never fails. A length of -1
// reads up to the terminating zero.
unsigned char* QBBase64Decode(const char* characters, ptrdiff_t length, size_t* outputLength);

namespace QB {
QString base64EncodedString(const QByteArray& data, bool lineBreaks = true);
// Without line breaks, "+" -> "-", "/" -> "_", no padding.
QString base64URLEncodedString(const QByteArray& data);
// Text with characters outside ASCII decodes to empty data.
QByteArray dataFromBase64String(const QString& text);

// Two lower-case hexadecimal digits per byte.
QString hexadecimalString(const QByteArray& data);
} // namespace QB

inline const QString QBDataErrorDomain = QStringLiteral("QBDataErrorDomain");
enum QBDataErrorCode {
    QBDataCorruptStreamError = 1,
    QBDataTruncatedStreamError = 2,
    QBDataTooLargeError = 3,
    QBDataCompressionError = 4,
};

// Bound on decompressed sizes unless the caller gives its own: payloads from
// peers and files are outside input.
inline constexpr qsizetype QBDefaultInflateLimit = 256 * 1024 * 1024;

namespace QB {
// Decompresses a gzip or zlib stream (the header is detected). Empty data gives
// empty data. A damaged or truncated stream, or output beyond maximumSize,
// gives nullopt and an error.
std::optional<QByteArray> gzipInflate(const QByteArray& data, qsizetype maximumSize = QBDefaultInflateLimit,
                                      QBError* error = nullptr);
// Compresses with a gzip wrapper at the default level. Empty data gives empty data.
std::optional<QByteArray> gzipDeflate(const QByteArray& data, QBError* error = nullptr);
} // namespace QB
