/*
 * Encodes and decodes Base64 and compresses and expands gzip data. The two raw Base64 functions
 * return malloc buffers, which the Qt wrappers copy into their own types and free. The zlib
 * functions run a stream in a loop over a growing output array, and every exit after a successful
 * start ends the stream. Inflation is bounded by a caller's limit and sorts its failures into too
 * large, truncated and damaged.
 */
#include "foundation/QBDataExtensions.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the 6-bit value of a character, 0 to 63, or -1 for one outside the alphabet. The ranges
// must agree with the order of base64Alphabet.
int base64Digit(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

void setError(QBError* error, QBDataErrorCode code, const QString& message)
{
    QBError::set(error, QBDataErrorDomain, code, message);
}

} // namespace

char* QBBase64Encode(const void* bytes, size_t length, bool lineBreaks, size_t* outputLength)
{
    const auto* input = static_cast<const unsigned char*>(bytes);
    // Keeps the size computed below, including line breaks and the terminator, from overflowing
    // size_t.
    if (length > (std::numeric_limits<size_t>::max() / 4 - 4))
        return nullptr;
    const size_t characters = (length + 2) / 3 * 4;
    // 48 input bytes fill one line of 64 characters. Subtracting 1 leaves out a break after the
    // last line: 48 bytes need none, 49 need one.
    const size_t lines = length == 0 ? 0 : (length - 1) / 48;
    const size_t total = characters + (lineBreaks ? lines * 2 : 0);
    char* output = static_cast<char*>(std::malloc(total + 1));
    if (!output)
        return nullptr;

    char* out = output;
    size_t i = 0;
    while (i + 3 <= length) {
        // i moves in steps of 3 and 48 is a multiple of 3, so every line boundary is met exactly.
        // The break is written before the next group, so none trails the text.
        if (lineBreaks && i > 0 && i % 48 == 0) {
            *out++ = '\r';
            *out++ = '\n';
        }
        const unsigned value = unsigned(input[i]) << 16 | unsigned(input[i + 1]) << 8 | input[i + 2];
        *out++ = base64Alphabet[(value >> 18) & 63];
        *out++ = base64Alphabet[(value >> 12) & 63];
        *out++ = base64Alphabet[(value >> 6) & 63];
        *out++ = base64Alphabet[value & 63];
        i += 3;
    }
    // One or two bytes are left over. One byte gives two digits and "==", two bytes give three
    // digits and "=". The single byte 0x41 becomes "QQ==".
    if (i < length) {
        // The tail needs its own test, since with 49 bytes the second line consists of the tail
        // alone.
        if (lineBreaks && i > 0 && i % 48 == 0) {
            *out++ = '\r';
            *out++ = '\n';
        }
        const unsigned value = unsigned(input[i]) << 16 | (i + 1 < length ? unsigned(input[i + 1]) << 8 : 0u);
        *out++ = base64Alphabet[(value >> 18) & 63];
        *out++ = base64Alphabet[(value >> 12) & 63];
        *out++ = i + 1 < length ? base64Alphabet[(value >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    // The reported length leaves out the terminating zero.
    if (outputLength)
        *outputLength = size_t(out - output);
    return output;
}

unsigned char* QBBase64Decode(const char* characters, ptrdiff_t length, size_t* outputLength)
{
    const size_t count = !characters ? 0 : (length < 0 ? std::strlen(characters) : size_t(length));
    // Each 4 characters give 3 bytes, and the extra 3 cover an incomplete last group. They also
    // keep the request above zero for empty input, so a null result means a failed allocation.
    auto* output = static_cast<unsigned char*>(std::malloc(count / 4 * 3 + 3));
    if (!output) {
        if (outputLength)
            *outputLength = 0;
        return nullptr;
    }
    size_t produced = 0;
    unsigned group = 0;
    int inGroup = 0;
    for (size_t i = 0; i < count; ++i) {
        const int digit = base64Digit(static_cast<unsigned char>(characters[i]));
        // Padding is skipped like any other foreign character and does not end the decoding:
        // digits after a "=" continue the current group.
        if (digit < 0)
            continue;
        group = group << 6 | unsigned(digit);
        if (++inGroup == 4) {
            output[produced++] = static_cast<unsigned char>(group >> 16);
            output[produced++] = static_cast<unsigned char>(group >> 8);
            output[produced++] = static_cast<unsigned char>(group);
            group = 0;
            inGroup = 0;
        }
    }
    // Three digits hold 18 bits, which give two bytes with the low 2 bits dropped. Two digits hold
    // 12 bits and give one byte: "QQ" is 0x410, and shifting by 4 leaves 0x41. A single leftover
    // digit is less than a byte and is discarded.
    if (inGroup == 3) {
        output[produced++] = static_cast<unsigned char>(group >> 10);
        output[produced++] = static_cast<unsigned char>(group >> 2);
    } else if (inGroup == 2) {
        output[produced++] = static_cast<unsigned char>(group >> 4);
    }
    if (outputLength)
        *outputLength = produced;
    return output;
}

namespace QB {
QString base64EncodedString(const QByteArray& data, bool lineBreaks)
{
    size_t length = 0;
    char* encoded = QBBase64Encode(data.constData(), size_t(data.size()), lineBreaks, &length);
    if (!encoded)
        return {};
    QString result = QString::fromLatin1(encoded, qsizetype(length));
    std::free(encoded);
    return result;
}

// The bytes 0xFB 0xFF encode as "+/8=" and come out as "-_8". Such text does not read back through
// dataFromBase64String, whose decoder skips "-" and "_".
QString base64URLEncodedString(const QByteArray& data)
{
    QString text = base64EncodedString(data, false);
    text.replace(QLatin1Char('+'), QLatin1Char('-'));
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.remove(QLatin1Char('='));
    return text;
}

QByteArray dataFromBase64String(const QString& text)
{
    // This has to come before toLatin1, which replaces characters it cannot represent. The decoder
    // would skip the replacements and return bytes for a text that should give none.
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return QByteArray("");
    }
    const QByteArray ascii = text.toLatin1();
    size_t length = 0;
    unsigned char* decoded = QBBase64Decode(ascii.constData(), ascii.size(), &length);
    if (!decoded)
        return {};
    QByteArray result(reinterpret_cast<const char*>(decoded), qsizetype(length));
    std::free(decoded);
    return result;
}

QString hexadecimalString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex());
}

std::optional<QByteArray> gzipInflate(const QByteArray& data, qsizetype maximumSize, QBError* error)
{
    if (data.isEmpty())
        return QByteArray("");
    // zlib counts the available input in a uInt, so a larger size would be cut short by the cast
    // below.
    if (data.size() > qsizetype(std::numeric_limits<uInt>::max())) {
        setError(error, QBDataTooLargeError, QStringLiteral("The compressed data is too large."));
        return std::nullopt;
    }

    z_stream stream {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    // 15 is the largest window, and adding 32 makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        setError(error, QBDataCompressionError, QStringLiteral("The decompressor could not start."));
        return std::nullopt;
    }

    if (maximumSize < 0)
        maximumSize = 0;
    // One byte past the limit tells "exactly at the limit" from "beyond it".
    const qsizetype capacity = maximumSize < std::numeric_limits<qsizetype>::max() ? maximumSize + 1 : maximumSize;
    const qsizetype growth = std::max<qsizetype>(data.size() / 2, 4096);
    QByteArray output;
    // The first guess is one and a half times the input, at least 1024 bytes and never above the
    // capacity. For 10,000 bytes it is 15,000, and each later step adds 5,000.
    output.resize(std::min<qsizetype>(std::max<qsizetype>(data.size() + data.size() / 2, 1024), capacity));
    int status = Z_OK;
    for (;;) {
        if (qsizetype(stream.total_out) >= output.size()) {
            // The buffer is full and already includes the extra byte, so the output is beyond the
            // limit. status is still Z_OK here, which the error selection below relies on.
            if (output.size() > maximumSize)
                break;
            output.resize(std::min<qsizetype>(output.size() + growth, capacity));
        }
        // Resizing can move the buffer, so the write position is worked out again from total_out
        // on each pass.
        stream.next_out = reinterpret_cast<Bytef*>(output.data()) + stream.total_out;
        stream.avail_out = uInt(std::min<qsizetype>(output.size() - qsizetype(stream.total_out),
                                                    std::numeric_limits<uInt>::max()));
        status = inflate(&stream, Z_SYNC_FLUSH);
        if (status != Z_OK)
            break;
        // No input left and room to spare: the stream stopped before its end.
        if (stream.avail_in == 0 && stream.avail_out > 0) {
            status = Z_BUF_ERROR;
            break;
        }
    }
    const qsizetype produced = qsizetype(stream.total_out);
    inflateEnd(&stream);

    if (status == Z_STREAM_END && produced <= maximumSize) {
        output.resize(produced);
        return output;
    }
    // Size is tested before the stream status, so output beyond the limit is reported as too large
    // even if the stream also ended or failed in that call.
    if (produced > maximumSize || (status == Z_OK && output.size() > maximumSize)) {
        setError(error, QBDataTooLargeError,
                 QStringLiteral("The decompressed data exceeds the limit of %1 bytes.").arg(maximumSize));
    } else if (status == Z_BUF_ERROR) {
        setError(error, QBDataTruncatedStreamError, QStringLiteral("The compressed data is truncated."));
    } else {
        setError(error, QBDataCorruptStreamError, QStringLiteral("The compressed data is damaged."));
    }
    return std::nullopt;
}

std::optional<QByteArray> gzipDeflate(const QByteArray& data, QBError* error)
{
    if (data.isEmpty())
        return QByteArray("");
    z_stream stream {};
    // Adding 16 to the window size selects a gzip header and trailer instead of the zlib ones.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        setError(error, QBDataCompressionError, QStringLiteral("The compressor could not start."));
        return std::nullopt;
    }
    QByteArray output;
    const char* in = data.constData();
    qsizetype inLeft = data.size();
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // avail_in is a uInt, so large data is fed in pieces of at most 1 GiB. Z_FINISH goes with
        // the piece that uses up the input, and only that lets the stream end.
        const uInt chunk = uInt(std::min<qsizetype>(inLeft, 1 << 30));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        stream.avail_in = chunk;
        const int flush = chunk == inLeft ? Z_FINISH : Z_NO_FLUSH;
        do {
            const qsizetype before = output.size();
            output.resize(before + 16384);
            stream.next_out = reinterpret_cast<Bytef*>(output.data() + before);
            stream.avail_out = 16384;
            status = deflate(&stream, flush);
            // Cuts the block back to the bytes actually written, so output.size() is where the
            // next block starts.
            output.resize(output.size() - qsizetype(stream.avail_out));
            // Only a stream error stops the work here. Z_BUF_ERROR merely says that a call had
            // nothing to do, as can happen when the previous one filled its block exactly.
            if (status == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                setError(error, QBDataCompressionError, QStringLiteral("Compression failed."));
                return std::nullopt;
            }
        } while (stream.avail_out == 0);
        in += chunk - stream.avail_in;
        inLeft -= chunk - stream.avail_in;
        // With all input given and output room to spare, the stream must have ended. Without this
        // exit the outer loop would go on with no input left.
        if (flush == Z_FINISH && status != Z_STREAM_END) {
            deflateEnd(&stream);
            setError(error, QBDataCompressionError, QStringLiteral("Compression failed."));
            return std::nullopt;
        }
    }
    deflateEnd(&stream);
    return output;
}
} // namespace QB
