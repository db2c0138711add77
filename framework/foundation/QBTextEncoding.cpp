/*
 * Converts between bytes and text through one of two engines, and keeps no converter state between
 * calls. A caller gives either an encoding number, which is first looked up in a table of charset
 * names, or a charset name directly; both routes end in decode or encode. Those two open a codec
 * of their own for the call, trying ICU first and iconv when ICU has no converter, and release it
 * on return. A conversion gives the whole result or nullopt with an error set, never a partial
 * text.
 */
#include "foundation/QBTextEncoding.h"

#include "foundation/QBStringEncoding.h"

#include <QStringDecoder>
#include <unicode/ucnv.h>

#include <cerrno>
#include <limits>
#include <iconv.h>
#include <memory>

namespace {

using namespace QBStringEncodingValue;

// The table is searched from the top by number, so a number must have one row only. A charset
// given by name does not pass through the table and need not be listed in it.
struct CharsetRow {
    qint64 encoding;
    const char* charset;
};

// Charset names both engines know under these spellings.
constexpr CharsetRow charsetRows[] = {
    {1, "US-ASCII"}, {30, "macintosh"}, {5, "ISO-8859-1"}, {9, "ISO-8859-2"},
    {fromCF(0x203), "ISO-8859-3"}, {fromCF(0x204), "ISO-8859-4"}, {fromCF(0x205), "ISO-8859-5"},
    {fromCF(0x206), "ISO-8859-6"}, {fromCF(0x207), "ISO-8859-7"}, {fromCF(0x208), "ISO-8859-8"},
    {fromCF(0x209), "ISO-8859-9"}, {fromCF(0x20A), "ISO-8859-10"}, {fromCF(0x20B), "ISO-8859-11"},
    {fromCF(0x20D), "ISO-8859-13"}, {fromCF(0x20E), "ISO-8859-14"}, {fromCF(0x20F), "ISO-8859-15"},
    {fromCF(0x210), "ISO-8859-16"}, {4, "UTF-8"}, {UTF16BigEndian, "UTF-16BE"}, {UTF16LittleEndian, "UTF-16LE"},
    {15, "windows-1250"}, {11, "windows-1251"}, {12, "windows-1252"}, {13, "windows-1253"}, {14, "windows-1254"},
    {8, "Shift_JIS"}, {fromCF(0xA03), "Big5"}, {fromCF(0xA06), "Big5-HKSCS"}, {fromCF(0x630), "GB2312"},
    {fromCF(0x631), "GBK"}, {fromCF(0x632), "GB18030"}, {fromCF(0x930), "EUC-CN"}, {fromCF(0xA05), "HZ-GB-2312"},
    {fromCF(0x830), "ISO-2022-CN"},
};

void setError(QBError* error, QBTextEncodingErrorCode code, const QString& message)
{
    QBError::set(error, QBTextEncodingErrorDomain, code, message);
}

// An empty name would make both engines pick the process default; a name must
// be plain printable ASCII to be a charset name at all.
bool isPlausibleCharsetName(const QByteArray& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (char c : name) {
        // Bytes from 0x80 up are refused whether char is signed or not: they are negative and fall
        // under the first test, or exceed '~' and fall under the second.
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

struct IcuConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using IcuConverter = std::unique_ptr<UConverter, IcuConverterCloser>;

IcuConverter openIcu(const QByteArray& name)
{
    UErrorCode status = U_ZERO_ERROR;
    IcuConverter converter(ucnv_open(name.constData(), &status));
    // Only real errors count here. ICU also returns warnings in the status, for instance for an
    // ambiguous alias, and the converter is usable then.
    if (U_FAILURE(status))
        return nullptr;
    // By default ICU puts a substitute in place of what it cannot convert and reports success.
    // With the stop callbacks both directions fail instead, which is what lets decode and encode
    // answer nullopt.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// Runs iconv over the whole input, growing the output; false on bytes that do
// not convert. A final call flushes the shift state of stateful encodings.
bool runIconv(iconv_t cd, const QByteArray& input, QByteArray* output)
{
    // Only a first guess, since E2BIG below doubles it: 10 bytes of input start with 36 bytes of
    // output, then 72.
    output->resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = size_t(input.size());
    size_t produced = 0;
    bool flushing = false;
    for (;;) {
        // Worked out anew in each round, because a resize may have moved the buffer; produced
        // counts the bytes already written and survives the move.
        char* out = output->data() + produced;
        size_t outLeft = size_t(output->size()) - produced;
        // iconv advances in and inLeft past what it has converted, so the round after an E2BIG
        // goes on from there and nothing is converted twice.
        size_t result = flushing ? iconv(cd, nullptr, nullptr, &out, &outLeft) : iconv(cd, &in, &inLeft, &out, &outLeft);
        produced = size_t(out - output->data());
        if (result == size_t(-1)) {
            if (errno == E2BIG) {
                output->resize(output->size() * 2);
                continue;
            }
            // Reached for an invalid sequence and also for one cut off at the end of the input.
            return false;
        }
        if (flushing)
            break;
        // All input is consumed now. One more call with null input writes the bytes that return a
        // stateful charset such as ISO-2022-CN to its initial state; if they do not fit, the flush
        // itself is repeated with a larger buffer.
        flushing = true;
    }
    output->resize(qsizetype(produced));
    return true;
}

// ICU's HZ encoder leaves a text that ends in Chinese without its closing "~}"
// (readers would take what follows as Chinese too), and may open a text with a
// needless "~}".
void closeHzText(QByteArray* bytes)
{
    if (bytes->startsWith("~}"))
        bytes->remove(0, 2);
    bool chinese = false;
    for (qsizetype i = 0; i < bytes->size(); ++i) {
        const char c = bytes->at(i);
        if (!chinese) {
            if (c == '~' && i + 1 < bytes->size()) {
                if (bytes->at(i + 1) == '{')
                    chinese = true;
                // Outside Chinese a tilde and the byte after it form one unit. Skipping both keeps
                // the second tilde of "~~{" (a literal tilde, then a brace) from being read as an
                // opening "~{".
                ++i;
            }
        } else if (c == '~' && i + 1 < bytes->size() && bytes->at(i + 1) == '}') {
            chinese = false;
            ++i;
        } else {
            ++i; // two bytes per character
        }
    }
    // For "~{VPND" the scan enters Chinese at "~{", steps over "VP" and "ND" and ends still in
    // Chinese, so "~}" is added. A text already closed is left as it is.
    if (chinese)
        bytes->append("~}");
}

enum class Direction { Decode, Encode };

// The engine choice: ICU first, iconv for the charsets ICU's data lacks.
struct Codec {
    IcuConverter icu;
    // iconv_t(-1) is what iconv_open returns on failure, so a codec never opened and one that
    // failed to open look the same to isValid() and the destructor.
    iconv_t iconvDescriptor = iconv_t(-1);

    ~Codec()
    {
        if (iconvDescriptor != iconv_t(-1))
            iconv_close(iconvDescriptor);
    }
    bool isValid() const { return icu || iconvDescriptor != iconv_t(-1); }
};

// Never returns null: a name that is refused or unknown gives a codec whose isValid() is false.
// The direction matters to iconv alone, whose descriptor converts one way, with UTF-8 as the other
// side; an ICU converter serves both.
std::unique_ptr<Codec> openCodec(const QByteArray& name, Direction direction)
{
    auto codec = std::make_unique<Codec>();
    if (!isPlausibleCharsetName(name))
        return codec;
    codec->icu = openIcu(name);
    if (!codec->icu) {
        codec->iconvDescriptor = direction == Direction::Decode ? iconv_open("UTF-8", name.constData())
                                                               : iconv_open(name.constData(), "UTF-8");
    }
    return codec;
}

// Files saved by spreadsheet programs often begin with a byte order mark; it is
// not part of the text (it would otherwise stick to the first column name).
void stripByteOrderMark(QString* text, const QString& charset)
{
    if (text->startsWith(QChar(0xFEFF)) && charset.startsWith(QLatin1String("UTF"), Qt::CaseInsensitive))
        text->remove(0, 1);
}

std::optional<QString> decode(const QByteArray& data, const QString& charset, QBError* error)
{
    // Opened before the test for empty data, so that an unknown charset is an error even when
    // there is nothing to convert.
    auto codec = openCodec(charset.toLatin1(), Direction::Decode);
    if (!codec->isValid()) {
        setError(error, QBTextEncodingUnknownEncodingError, QStringLiteral("Unknown text encoding \"%1\".").arg(charset));
        return std::nullopt;
    }
    if (data.isEmpty())
        return QString(QLatin1String(""));
    // Valid UTF-8 has one decoding; Qt's decoder gives it several times faster than ICU's.
    if (charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 && data.isValidUtf8()) {
        // Kept like ICU keeps it, so that only one leading mark goes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        QString result = decoder(data);
        // The bytes EF BB BF 61 arrive here as U+FEFF and "a", and leave as "a".
        stripByteOrderMark(&result, charset);
        return result;
    }
    const QString invalid = QStringLiteral("The data is not valid %1 text.").arg(charset);
    if (codec->icu) {
        // Keeps the capacity below within 32 bits: the largest size let through, 1073741807, gives
        // 2147483630.
        if (data.size() > std::numeric_limits<int32_t>::max() / 2 - 16) {
            setError(error, QBTextEncodingInvalidBytesError, QStringLiteral("The data is too large to convert."));
            return std::nullopt;
        }
        QString result;
        int32_t capacity = int32_t(data.size()) * 2 + 16;
        // Two attempts are enough: on overflow ICU still returns the full length needed, and the
        // second buffer is made for it with one unit more for the terminator.
        for (int attempt = 0; attempt < 2; ++attempt) {
            result.resize(capacity);
            UErrorCode status = U_ZERO_ERROR;
            int32_t length = ucnv_toUChars(codec->icu.get(), reinterpret_cast<UChar*>(result.data()), capacity,
                                           data.constData(), int32_t(data.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                capacity = length + 1;
                continue;
            }
            if (U_FAILURE(status)) {
                setError(error, QBTextEncodingInvalidBytesError, invalid);
                return std::nullopt;
            }
            result.resize(length);
            stripByteOrderMark(&result, charset);
            return result;
        }
        setError(error, QBTextEncodingInvalidBytesError, invalid);
        return std::nullopt;
    }
    QByteArray utf8;
    if (!runIconv(codec->iconvDescriptor, data, &utf8)) {
        setError(error, QBTextEncodingInvalidBytesError, invalid);
        return std::nullopt;
    }
    // The descriptor was opened with UTF-8 as its target, so its output is read as UTF-8 whatever
    // the charset.
    QString result = QString::fromUtf8(utf8);
    stripByteOrderMark(&result, charset);
    return result;
}

std::optional<QByteArray> encode(const QString& text, const QString& charset, QBError* error)
{
    auto codec = openCodec(charset.toLatin1(), Direction::Encode);
    if (!codec->isValid()) {
        setError(error, QBTextEncodingUnknownEncodingError, QStringLiteral("Unknown text encoding \"%1\".").arg(charset));
        return std::nullopt;
    }
    if (text.isEmpty())
        return QByteArray("");
    const QString unrepresentable = QStringLiteral("The text cannot be written in %1.").arg(charset);
    if (codec->icu) {
        if (text.size() > std::numeric_limits<int32_t>::max() / 4) {
            setError(error, QBTextEncodingUnrepresentableTextError, QStringLiteral("The text is too large to convert."));
            return std::nullopt;
        }
        // One pass into a buffer of the worst-case size: a preflight pass would
        // leave stateful converters (HZ) in a shifted state for the real one.
        const auto* source = reinterpret_cast<const UChar*>(text.constData());
        // ICU's macro allows for ten more units than the text has. With 5 units and at most 3
        // bytes for each, the capacity is (5 + 10) * 3 + 16 = 61 bytes.
        const qsizetype capacity =
            UCNV_GET_MAX_BYTES_FOR_STRING(qsizetype(text.size()), ucnv_getMaxCharSize(codec->icu.get())) + 16;
        if (capacity > std::numeric_limits<int32_t>::max()) {
            setError(error, QBTextEncodingUnrepresentableTextError, QStringLiteral("The text is too large to convert."));
            return std::nullopt;
        }
        QByteArray result(capacity, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_fromUChars(codec->icu.get(), result.data(), int32_t(capacity), source,
                                               int32_t(text.size()), &status);
        if (U_FAILURE(status)) {
            setError(error, QBTextEncodingUnrepresentableTextError, unrepresentable);
            return std::nullopt;
        }
        result.resize(length);
        status = U_ZERO_ERROR;
        // The name comes from the converter and not from the caller, so HZ is recognised under an
        // alias such as "HZ-GB-2312" too.
        if (qstrcmp(ucnv_getName(codec->icu.get(), &status), "HZ") == 0)
            closeHzText(&result);
        return result;
    }
    // Lone surrogates have no UTF-8 form: refuse them rather than let Qt replace them.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is stepped over as one character: D83D DE00 passes, while DE00 without a
        // high surrogate before it is refused.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            setError(error, QBTextEncodingUnrepresentableTextError, unrepresentable);
            return std::nullopt;
        }
    }
    QByteArray result;
    if (!runIconv(codec->iconvDescriptor, text.toUtf8(), &result)) {
        setError(error, QBTextEncodingUnrepresentableTextError, unrepresentable);
        return std::nullopt;
    }
    return result;
}

// An empty result means failure with the error already set, so callers only have to return
// nullopt.
QString charsetOrError(qint64 encoding, QBError* error)
{
    const QString charset = QBCharsetForStringEncoding(encoding);
    if (charset.isEmpty())
        setError(error, QBTextEncodingUnknownEncodingError, QStringLiteral("Unknown text encoding %1.").arg(encoding));
    return charset;
}

} // namespace

QString QBCharsetForStringEncoding(qint64 encoding)
{
    for (const CharsetRow& row : charsetRows) {
        if (row.encoding == encoding)
            return QString::fromLatin1(row.charset);
    }
    return {};
}

std::optional<QString> QBStringFromData(const QByteArray& data, qint64 encoding, QBError* error)
{
    const QString charset = charsetOrError(encoding, error);
    if (charset.isEmpty())
        return std::nullopt;
    return decode(data, charset, error);
}

std::optional<QByteArray> QBDataFromString(const QString& text, qint64 encoding, QBError* error)
{
    const QString charset = charsetOrError(encoding, error);
    if (charset.isEmpty())
        return std::nullopt;
    return encode(text, charset, error);
}

std::optional<QString> QBStringFromDataInCharset(const QByteArray& data, const QString& charset, QBError* error)
{
    return decode(data, charset, error);
}

std::optional<QByteArray> QBDataFromStringInCharset(const QString& text, const QString& charset, QBError* error)
{
    return encode(text, charset, error);
}
