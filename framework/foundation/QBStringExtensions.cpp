/*
 * Implements free-standing string helpers: identifiers and temporary paths, hashes, comparisons,
 * letter case, URL, XML and HTML conversion, bounded regular expressions and colon-separated
 * object paths. The functions keep no state between calls apart from a random generator per thread
 * and tables built once. Shared work sits in unnamed namespaces: digest serves the plain hashes,
 * hexValue both URL decoding and numeric entities, compile both regex functions. Where a return
 * type is optional, nullopt reports input that could not be handled, so callers must test before
 * use.
 */
#include "foundation/QBStringExtensions.h"

#include "foundation/QBTextEncoding.h"
#include "platform/QBLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUuid>
#include <QtEndian>

#include <unicode/uregex.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace {
// Asking the system for randomness per identifier cost a system call each
// time; every thread instead draws from its own generator (xoshiro256**),
// seeded once with 256 bits of system randomness. Its few operations a word
// cost less than a Mersenne Twister's batches.
class IdentifierBits {
public:
    // The next two words of the thread's stream, in the order it makes them.
    void next(quint64 (&bits)[2])
    {
        bits[0] = nextWord();
        bits[1] = nextWord();
    }

private:
    static std::array<quint64, 4> seeded()
    {
        std::array<quint64, 4> state{};
        do {
            QRandomGenerator::system()->fillRange(state.data(), qsizetype(state.size()));
        } while (state == std::array<quint64, 4>{}); // the one state the generator cannot leave
        return state;
    }

    // One xoshiro256** step. The result comes from state_[1] before the update, and carried saves
    // that word's shifted old value because the lines below overwrite it; the order of those lines
    // is part of the algorithm.
    quint64 nextWord()
    {
        const quint64 result = std::rotl(state_[1] * 5, 7) * 9;
        const quint64 carried = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= carried;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

    std::array<quint64, 4> state_ = seeded();
};

// The 16 upper-case hex digits of a word, most significant first: all at once
// where the vector unit is there, else two digits a byte from a table.
void writeHexWord(char16_t* out, quint64 word)
{
#if defined(__SSE2__)
    // Big-endian order puts the most significant byte first in memory, so the digits come out in
    // reading order.
    const __m128i bytes = _mm_cvtsi64_si128(qint64(qToBigEndian(word)));
    const __m128i nibbleMask = _mm_set1_epi8(0x0F);
    // Interleaves high and low halves: byte 0x4F becomes the nibbles 4 and 15. The shift works on
    // 16-bit lanes and drags in bits from the neighbouring byte, which the mask removes.
    const __m128i nibbles
        = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), nibbleMask), _mm_and_si128(bytes, nibbleMask));
    // The comparison gives 0xFF for nibbles above 9, so those alone gain the extra 7: 15 becomes
    // 48 + 15 + 7 = 70, which is 'F', while 4 becomes 52, which is '4'.
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    const __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
    // Interleaving with zero bytes widens each digit to a 16-bit unit, the first eight digits here
    // and the last eight below.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(digits, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(digits, _mm_setzero_si128()));
#else
    // Built at compile time: entry 0x4F holds '4' and 'F', so each byte of the word costs one
    // lookup and a four-byte copy.
    static constexpr std::array<std::array<char16_t, 2>, 256> hexPairs = [] {
        constexpr char16_t digits[] = u"0123456789ABCDEF";
        std::array<std::array<char16_t, 2>, 256> pairs{};
        for (int byte = 0; byte < 256; ++byte)
            pairs[byte] = {digits[byte >> 4], digits[byte & 0xF]};
        return pairs;
    }();
    for (int byte = 0; byte < 8; ++byte)
        std::memcpy(out + 2 * byte, hexPairs[(word >> (56 - 8 * byte)) & 0xFF].data(), 2 * sizeof(char16_t));
#endif
}

} // namespace

namespace QB {
QString uniqueID()
{
    thread_local IdentifierBits source;
    quint64 bits[2];
    source.next(bits);
    // Version 4 and the RFC 4122 variant, as QUuid::createUuid sets them.
    bits[0] = (bits[0] & ~0xF000ULL) | 0x4000ULL;
    // Of the 128 bits, 122 stay random: 60 in the first word and 62 here. The fourth group
    // therefore starts with 8, 9, A or B.
    bits[1] = (bits[1] & ~(0xC0ULL << 56)) | (0x80ULL << 56);
    // 8-4-4-4-12 digits: the first word fills the first three groups, the second the rest.
    char16_t digits[32];
    writeHexWord(digits, bits[0]);
    writeHexWord(digits + 16, bits[1]);
    // 36 is 32 digits plus four hyphens. The memory starts uninitialised, so the loop below has to
    // fill every unit.
    QString text(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    constexpr int groups[] = {8, 4, 4, 4, 12};
    const char16_t* in = digits;
    for (int group = 0; group < 5; ++group) {
        if (group > 0)
            *out++ = u'-';
        std::copy_n(in, groups[group], out);
        in += groups[group];
        out += groups[group];
    }
    return text;
}

// The extension is given without its dot; an empty one adds none. Only the path is composed, no
// file is created.
QString temporaryPathWithExtension(const QString& extension)
{
    // Names in a shared folder stay on system randomness: nobody can foresee them.
    QString path = QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!extension.isEmpty())
        path += QLatin1Char('.') + extension;
    return path;
}

// Repeats the whole text, not just its first character: "ab" with 3 gives "ababab". A count of
// zero or less gives an empty string.
QString stringWithCharacter(const QString& text, qsizetype count)
{
    return count > 0 ? text.repeated(count) : QString(QLatin1String(""));
}
} // namespace QB

namespace {
// Hashes the UTF-8 bytes and returns lower-case hex: 32 digits for MD5, 40 for SHA-1, 64 for
// SHA-256.
QString digest(const QString& text, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), algorithm).toHex());
}
} // namespace

namespace QB {
QString MD5(const QString& text)
{
    return digest(text, QCryptographicHash::Md5);
}

QString SHA1(const QString& text)
{
    return digest(text, QCryptographicHash::Sha1);
}

QString SHA256(const QString& text)
{
    return digest(text, QCryptographicHash::Sha256);
}

QString HMACMD5WithKey(const QString& text, const QString& key)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), key.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Accepts 1 to 19 ASCII digits and nothing else, no sign or space. Nineteen nines are below 2^64,
// so the sum cannot overflow; a 20-digit number is refused even if it would fit. Leading zeros
// count towards the limit.
std::optional<quint64> decimalDigitsValue(QStringView text)
{
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    quint64 number = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        number = number * 10 + quint64(unit - u'0');
    }
    return number;
}

// Orders texts so that "file9" comes before "file10": ASCII digit runs compare by value,
// everything else by UTF-16 unit and with regard to case. Zero does not mean identical texts,
// since "a01" and "a1" compare equal.
int numericCompare(const QString& text, const QString& other)
{
    const qsizetype n = text.size(), m = other.size();
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        const QChar a = text.at(i), b = other.at(j);
        if (a.isDigit() && b.isDigit() && a.unicode() < 128 && b.unicode() < 128) {
            // Compare the digit runs by value: skip leading zeros, then the longer run is larger.
            qsizetype ia = i, jb = j;
            while (ia < n && text.at(ia) == QLatin1Char('0'))
                ++ia;
            while (jb < m && other.at(jb) == QLatin1Char('0'))
                ++jb;
            qsizetype ea = ia, eb = jb;
            while (ea < n && text.at(ea).unicode() >= '0' && text.at(ea).unicode() <= '9')
                ++ea;
            while (eb < m && other.at(eb).unicode() >= '0' && other.at(eb).unicode() <= '9')
                ++eb;
            // With leading zeros gone, more digits mean a larger number, so runs of any length
            // compare without conversion or overflow: 100 against 99 is decided by 3 digits
            // against 2. A run of zeros alone has length 0.
            if (ea - ia != eb - jb)
                return ea - ia < eb - jb ? -1 : 1;
            for (qsizetype k = 0; k < ea - ia; ++k) {
                if (text.at(ia + k) != other.at(jb + k))
                    return text.at(ia + k) < other.at(jb + k) ? -1 : 1;
            }
            // Equal runs may differ in length because of leading zeros, so each index moves to the
            // end of its own run.
            i = ea;
            j = eb;
            continue;
        }
        if (a != b)
            return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < n)
        return 1;
    if (j < m)
        return -1;
    return 0;
}
} // namespace QB

namespace {
// Leading decimal digits with an optional sign; no digits reads as 0. Saturates.
qint64 leadingInteger(QStringView part)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == QLatin1Char('-') || part[i] == QLatin1Char('+'))) {
        negative = part[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < part.size() && part[i].unicode() >= '0' && part[i].unicode() <= '9'; ++i) {
        const int digit = part[i].unicode() - '0';
        // Checks before multiplying, since signed overflow is undefined. Once at the maximum, the
        // test holds for every further digit, so the value stays there.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + digit;
    }
    return negative ? -value : value;
}
} // namespace

namespace QB {
// Compares dot-separated parts as numbers from the left: 1.10 is larger than 1.9. Text after a
// part's digits is ignored, so 1.2b equals 1.2. If the common parts agree, the version with more
// parts is larger, which puts 1.0 above 1.
int compareToVersion(const QString& version, const QString& other)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    const QStringList otherParts = other.split(QLatin1Char('.'));
    const qsizetype common = std::min(parts.size(), otherParts.size());
    for (qsizetype i = 0; i < common; ++i) {
        const qint64 a = leadingInteger(parts[i]), b = leadingInteger(otherParts[i]);
        if (a != b)
            return a > b ? 1 : -1;
    }
    if (parts.size() != otherParts.size())
        return parts.size() > otherParts.size() ? 1 : -1;
    return 0;
}
} // namespace QB

namespace {
QString withFirstLetter(const QString& text, bool upper)
{
    if (text.isEmpty())
        return text;
    // A letter outside the basic plane takes two units, which must be converted together. A lone
    // surrogate counts as one unit.
    const qsizetype length = text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate() ? 2 : 1;
    const QString first = text.left(length);
    return (upper ? first.toUpper() : first.toLower()) + text.mid(length);
}
} // namespace

namespace QB {
QString firstLetterCapitalizedString(const QString& text)
{
    return withFirstLetter(text, true);
}

QString firstLetterUncapitalizedString(const QString& text)
{
    return withFirstLetter(text, false);
}
} // namespace QB

namespace {
bool isUnreservedURLCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
           u == '_' || u == '~';
}

void appendPercentEscapes(QString* out, const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    for (char byte : bytes) {
        // The cast matters where char is signed: 0xE9 would otherwise be negative and index hex
        // out of bounds. With it, the byte gives %E9.
        const auto b = static_cast<unsigned char>(byte);
        out->append(QLatin1Char('%'));
        out->append(QLatin1Char(hex[b >> 4]));
        out->append(QLatin1Char(hex[b & 15]));
    }
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

namespace QB {
// Escapes all but unreserved characters, byte by byte in the given encoding: "é" gives %C3%A9 in
// UTF-8 and %E9 in ISO Latin 1, a space gives %20. Returns nullopt for an encoding without a
// charset name, even if the text is empty, and for a run that cannot be converted.
std::optional<QString> URLEncodedStringUsingEncoding(const QString& text, qint64 encoding)
{
    if (QBCharsetForStringEncoding(encoding).isEmpty())
        return std::nullopt;
    QString result;
    result.reserve(text.size() * 3);
    qsizetype i = 0;
    while (i < text.size()) {
        if (isUnreservedURLCharacter(text.at(i))) {
            result.append(text.at(i++));
            continue;
        }
        // A run of characters to escape is converted at once (stateful encodings,
        // surrogate pairs), then written byte by byte.
        const qsizetype start = i;
        while (i < text.size() && !isUnreservedURLCharacter(text.at(i)))
            ++i;
        const auto bytes = QBDataFromString(text.mid(start, i - start), encoding);
        if (!bytes)
            return std::nullopt;
        appendPercentEscapes(&result, *bytes);
    }
    return result;
}

// Reverses the escaping and also reads '+' as a space. A '%' not followed by two hex digits stays
// as it is: "50%" comes back unchanged.
std::optional<QString> URLDecodedStringUsingEncoding(const QString& text, qint64 encoding)
{
    if (QBCharsetForStringEncoding(encoding).isEmpty())
        return std::nullopt;
    QString plus = text;
    // Done before the escapes are decoded; afterwards a plus sign written as %2B would turn into a
    // space too.
    plus.replace(QLatin1Char('+'), QLatin1Char(' '));
    QString result;
    result.reserve(plus.size());
    qsizetype i = 0;
    const auto isEscape = [&](qsizetype at) {
        return at + 2 < plus.size() && plus.at(at) == QLatin1Char('%') && hexValue(plus.at(at + 1)) >= 0 &&
               hexValue(plus.at(at + 2)) >= 0;
    };
    while (i < plus.size()) {
        if (!isEscape(i)) {
            result.append(plus.at(i++));
            continue;
        }
        // Neighbouring escapes are gathered and decoded together, since one character may span
        // several: in UTF-8, %C3%A9 is two bytes but one letter.
        QByteArray bytes;
        while (i < plus.size() && isEscape(i)) {
            bytes.append(char(hexValue(plus.at(i + 1)) << 4 | hexValue(plus.at(i + 2))));
            i += 3;
        }
        const auto decoded = QBStringFromData(bytes, encoding);
        if (!decoded)
            return std::nullopt;
        result.append(*decoded);
    }
    return result;
}

// Splits at '&' and then at the first '=', so "a=1=2" gives a the value "1=2". Splitting comes
// before decoding, so an escaped %26 or %3D stays part of its name or value. A piece without '='
// gets an empty value, a repeated name keeps its last value, and a piece that does not decode is
// dropped. An empty query gives one entry with an empty name.
QMap<QString, QString> URLQueryParameters(const QString& query)
{
    constexpr qint64 utf8 = 4;
    QMap<QString, QString> parameters;
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? piece : piece.left(equals);
        const QString value = equals < 0 ? QString() : piece.mid(equals + 1);
        const auto decodedName = URLDecodedStringUsingEncoding(name, utf8);
        const auto decodedValue = URLDecodedStringUsingEncoding(value, utf8);
        if (decodedName && decodedValue)
            parameters.insert(*decodedName, *decodedValue);
    }
    return parameters;
}

// Tells whether the text passes as a tag and hands back a repaired form: "1st item" is refused and
// becomes "_1st_item", an empty text becomes "_". corrected may be null; for an accepted text it
// receives the text unchanged. Characters not tested for, such as ':' or accented letters, pass.
bool isValidXMLTag(const QString& text, QString* corrected)
{
    static const QString forbidden = QStringLiteral(" !'\"`#$%&()+*/=,;<>?@[]\\^|{}~");
    bool valid = !text.isEmpty();
    bool prefix = text.isEmpty();
    if (!text.isEmpty()) {
        const QChar first = text.at(0);
        if (first == QLatin1Char('-') || first == QLatin1Char('.') || (first.unicode() >= '0' && first.unicode() <= '9')) {
            valid = false;
            prefix = true;
        }
    }
    QString fixed = prefix ? QStringLiteral("_") + text : text;
    for (QChar& c : fixed) {
        // No XML name holds a control character (C0, DEL or C1).
        const char16_t code = c.unicode();
        if (forbidden.contains(c) || code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            c = QLatin1Char('_');
            valid = false;
        }
    }
    if (corrected)
        *corrected = fixed;
    return valid;
}

namespace {

// The characters written as entities or breaks, all below 64, one bit each: a plain character
// costs one test.
constexpr quint64 htmlEscapedUnits = (quint64(1) << '<') | (quint64(1) << '>') | (quint64(1) << '&')
                                     | (quint64(1) << '"') | (quint64(1) << '\'') | (quint64(1) << '\r')
                                     | (quint64(1) << '\n');

// The entity or line break a character is written as in HTML; empty for one written as it is.
// A carriage return followed by a line feed is one break: the feed is skipped by the caller.
QLatin1StringView htmlEscapeOf(char16_t unit)
{
    // The range test must come first: shifting a 64-bit value by 64 or more is undefined.
    if (unit >= 64 || ((htmlEscapedUnits >> unit) & 1) == 0)
        return {};
    switch (unit) {
    case u'<': return QLatin1StringView("&lt;");
    case u'>': return QLatin1StringView("&gt;");
    case u'&': return QLatin1StringView("&amp;");
    case u'"': return QLatin1StringView("&quot;");
    case u'\'': return QLatin1StringView("&apos;");
    case u'\r':
    case u'\n': return QLatin1StringView("<br>");
    default: return {};
    }
}

// Walks the text as it is escaped: each plain unit, else each escape once.
template <typename Plain, typename Escaped>
void walkHTMLEscapes(QStringView text, const Plain& plain, const Escaped& escaped)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const QLatin1StringView escape = htmlEscapeOf(unit);
        if (escape.isEmpty()) {
            plain(unit);
            continue;
        }
        escaped(escape);
        // The break for the carriage return is already written, so the line feed of the pair is
        // passed over. In the reverse order the two give two breaks.
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
}

} // namespace

// Measured first, then written in place: a log holds the beginning of an export, tens of
// thousands of characters with a line break every few, each an append to a string otherwise.
QString stringForEmbeddingInHTML(const QString& text)
{
    // Both passes go through walkHTMLEscapes, so the measured size and the units written agree; a
    // rule applied in just one of them could write past the end.
    qsizetype size = 0;
    walkHTMLEscapes(text, [&](char16_t) { ++size; }, [&](QLatin1StringView escape) { size += escape.size(); });
    // Every escape is longer than what it replaces, even the four-unit break for a two-unit line
    // end, so an equal size means nothing was escaped.
    if (size == text.size())
        return text;
    QString result(size, Qt::Uninitialized);
    char16_t* at = reinterpret_cast<char16_t*>(result.data());
    walkHTMLEscapes(
        text, [&](char16_t unit) { *at++ = unit; },
        [&](QLatin1StringView escape) { at = std::copy(escape.begin(), escape.end(), at); });
    return result;
}
} // namespace QB

namespace {

// The name stands without '&' and ';'. Case matters in the lookup: Prime and prime are different
// characters.
struct Entity {
    const char* name;
    char32_t codePoint;
};

// The character entity references of HTML 4.01 (Latin-1, symbols and Greek,
// special), without quot, amp, lt and gt, which are decoded before the table.
constexpr Entity htmlEntities[] = {
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165},
    {"brvbar", 166}, {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171},
    {"not", 172}, {"shy", 173}, {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177},
    {"sup2", 178}, {"sup3", 179}, {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183},
    {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195},
    {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201},
    {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207},
    {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213},
    {"Ouml", 214}, {"times", 215}, {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223}, {"agrave", 224}, {"aacute", 225},
    {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229}, {"aelig", 230}, {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235}, {"igrave", 236}, {"iacute", 237},
    {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"divide", 247}, {"oslash", 248}, {"ugrave", 249},
    {"uacute", 250}, {"ucirc", 251}, {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},
    {"fnof", 402},
    {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916}, {"Epsilon", 917}, {"Zeta", 918},
    {"Eta", 919}, {"Theta", 920}, {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924},
    {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929}, {"Sigma", 931},
    {"Tau", 932}, {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937},
    {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949}, {"zeta", 950},
    {"eta", 951}, {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956},
    {"nu", 957}, {"xi", 958}, {"omicron", 959}, {"pi", 960}, {"rho", 961}, {"sigmaf", 962},
    {"sigma", 963}, {"tau", 964}, {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968},
    {"omega", 969}, {"thetasym", 977}, {"upsih", 978}, {"piv", 982},
    {"bull", 8226}, {"hellip", 8230}, {"prime", 8242}, {"Prime", 8243}, {"oline", 8254}, {"frasl", 8260},
    {"weierp", 8472}, {"image", 8465}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501},
    {"larr", 8592}, {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629},
    {"lArr", 8656}, {"uArr", 8657}, {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660},
    {"forall", 8704}, {"part", 8706}, {"exist", 8707}, {"empty", 8709}, {"nabla", 8711}, {"isin", 8712},
    {"notin", 8713}, {"ni", 8715}, {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727},
    {"radic", 8730}, {"prop", 8733}, {"infin", 8734}, {"ang", 8736}, {"and", 8743}, {"or", 8744},
    {"cap", 8745}, {"cup", 8746}, {"int", 8747}, {"there4", 8756}, {"sim", 8764}, {"cong", 8773},
    {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805}, {"sub", 8834},
    {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855},
    {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969}, {"lfloor", 8970}, {"rfloor", 8971},
    {"lang", 9001}, {"rang", 9002}, {"loz", 9674}, {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829},
    {"diams", 9830},
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"circ", 710},
    {"tilde", 732}, {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205},
    {"lrm", 8206}, {"rlm", 8207}, {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217},
    {"sbquo", 8218}, {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225},
    {"permil", 8240}, {"lsaquo", 8249}, {"rsaquo", 8250}, {"euro", 8364},
};
static_assert(std::size(htmlEntities) == 248);

const QHash<QString, char32_t>& entityTable()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        for (const Entity& entity : htmlEntities)
            t.insert(QString::fromLatin1(entity.name), entity.codePoint);
        return t;
    }();
    return table;
}

// "#233" and "#xE9"; nullopt for anything else or a value that is not a character.
std::optional<char32_t> numericReference(QStringView name)
{
    if (name.size() < 2 || name[0] != QLatin1Char('#'))
        return std::nullopt;
    bool ok = false;
    uint value = 0;
    if (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')) {
        if (name.size() < 3 || name.size() > 10)
            return std::nullopt;
        // Checked by hand because toUInt alone would also accept forms such as a leading plus
        // sign.
        for (QChar c : name.mid(2)) {
            if (hexValue(c) < 0)
                return std::nullopt;
        }
        value = name.mid(2).toUInt(&ok, 16);
    } else {
        // Up to ten decimal digits get through; the largest of them exceed 32 bits, which toUInt
        // then reports through ok.
        if (name.size() > 11)
            return std::nullopt;
        for (QChar c : name.mid(1)) {
            if (c.unicode() < '0' || c.unicode() > '9')
                return std::nullopt;
        }
        value = name.mid(1).toUInt(&ok, 10);
    }
    if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return char32_t(value);
}

// Whitespace ends the scan as well, so that a lone '&' in prose does not reach for a distant ';'.
bool endsEntityName(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

} // namespace

namespace QB {
// Works in a single pass and does not scan its own output, so an escaped ampersand followed by
// "lt;" ends up as the text of an entity and not as '<'. Unknown, unterminated and out-of-range
// references stay as written.
QString stringByDecodingHTMLEntities(const QString& text)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            result += QStringView(text).mid(i);
            break;
        }
        result += QStringView(text).mid(i, amp - i);
        qsizetype end = amp + 1;
        while (end < n && !endsEntityName(text.at(end)))
            ++end;
        const QStringView name = QStringView(text).mid(amp + 1, end - amp - 1);
        if (name.isEmpty()) {
            result += QLatin1Char('&');
            i = amp + 1;
            continue;
        }
        // Ended by whitespace or the end of the text: the piece is kept as written, without the
        // character that ended it, which the next round copies.
        if (end >= n || text.at(end) != QLatin1Char(';')) {
            result += QStringView(text).mid(amp, end - amp);
            i = end;
            continue;
        }
        // Moves past the ';' now; the branches below still use amp and end to copy an unrecognised
        // entity whole.
        i = end + 1;
        if (name[0] == QLatin1Char('#')) {
            if (auto codePoint = numericReference(name))
                result += QString::fromUcs4(&*codePoint, 1);
            else
                result += QStringView(text).mid(amp, end + 1 - amp);
        } else if (name == QLatin1String("amp")) {
            result += QLatin1Char('&');
        } else if (name == QLatin1String("apos")) {
            result += QLatin1Char('\'');
        } else if (name == QLatin1String("quot")) {
            result += QLatin1Char('"');
        } else if (name == QLatin1String("lt")) {
            result += QLatin1Char('<');
        } else if (name == QLatin1String("gt")) {
            result += QLatin1Char('>');
        } else if (auto it = entityTable().constFind(name.toString()); it != entityTable().constEnd()) {
            const char32_t codePoint = it.value();
            result += QString::fromUcs4(&codePoint, 1);
        } else {
            result += QStringView(text).mid(amp, end + 1 - amp);
        }
    }
    return result;
}
} // namespace QB

namespace {

// Patterns may come from stored rules: bounded time and stack (in matcher steps
// and bytes), so that a pathological pattern fails instead of hanging.
constexpr int32_t regexTimeLimit = 4000;
constexpr int32_t regexStackLimit = 4 * 1024 * 1024;

struct RegexCloser {
    void operator()(URegularExpression* regex) const { uregex_close(regex); }
};
using Regex = std::unique_ptr<URegularExpression, RegexCloser>;

// Returns a matcher bound to the text, or null if the pattern has a syntax error, ICU reports
// another failure, or a length does not fit ICU's 32-bit sizes. Matching ignores case.
Regex compile(const QString& pattern, const QString& text)
{
    if (pattern.size() > std::numeric_limits<int32_t>::max() || text.size() > std::numeric_limits<int32_t>::max())
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    Regex regex(uregex_open(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()),
                            UREGEX_CASE_INSENSITIVE, &parseError, &status));
    if (U_FAILURE(status))
        return nullptr;
    // One check after the three setters is enough, because ICU calls do nothing when handed a
    // failed status and leave it in place.
    uregex_setTimeLimit(regex.get(), regexTimeLimit, &status);
    uregex_setStackLimit(regex.get(), regexStackLimit, &status);
    // The text must outlive the matcher's use of it: callers keep it alive.
    uregex_setText(regex.get(), reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return nullptr;
    return regex;
}

void logLimit(UErrorCode status)
{
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
        qCWarning(lcQBFoundation) << "Regular expression stopped at its limit:" << u_errorName(status);
}

} // namespace

namespace QB {
// Succeeds only if the first match found covers the whole text. Entry 0 of ranges and captured is
// then the full text and entry n is group n. For "key=12" and "(\w+)=(\d+)", captured holds
// "key=12", "key", "12" and ranges holds {0, 6}, {0, 3}, {4, 2}.
std::optional<QBPatternMatch> patternMatch(const QString& text, const QString& pattern)
{
    Regex regex = compile(pattern, text);
    if (!regex)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!uregex_find(regex.get(), 0, &status) || U_FAILURE(status)) {
        logLimit(status);
        return std::nullopt;
    }
    if (uregex_start(regex.get(), 0, &status) != 0 || uregex_end(regex.get(), 0, &status) != text.size())
        return std::nullopt;
    QBPatternMatch match;
    const int32_t groups = uregex_groupCount(regex.get(), &status);
    for (int32_t group = 0; group <= groups && U_SUCCESS(status); ++group) {
        const int32_t start = uregex_start(regex.get(), group, &status);
        const int32_t end = uregex_end(regex.get(), group, &status);
        // A group that took no part in the match starts at -1. It still gets an entry, so that
        // indexes keep matching group numbers, and the -1 tells it from a group that matched empty
        // text.
        if (start < 0) {
            match.ranges.append({-1, 0});
            match.captured.append(QString());
        } else {
            match.ranges.append({start, end - start});
            match.captured.append(text.mid(start, end - start));
        }
    }
    if (U_FAILURE(status))
        return std::nullopt;
    return match;
}

// Replaces every match, and unlike patternMatch does not need one that covers the whole text. In
// the replacement ICU reads $1 as a group and a backslash as an escape, so literal ones must be
// escaped. Without a match the text comes back unchanged.
std::optional<QString> stringByReplacingOccurrencesOfPattern(const QString& text, const QString& pattern,
                                                             const QString& replacement)
{
    Regex regex = compile(pattern, text);
    if (!regex || replacement.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const auto* replacementText = reinterpret_cast<const UChar*>(replacement.utf16());
    UErrorCode status = U_ZERO_ERROR;
    // Measuring pass with no buffer: ICU returns the length needed and reports an overflow, which
    // is expected here and not an error.
    int32_t length = uregex_replaceAll(regex.get(), replacementText, int32_t(replacement.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        logLimit(status);
        return std::nullopt;
    }
    QString result(length, Qt::Uninitialized);
    // The overflow status has to be cleared, or the next ICU calls would return at once. The reset
    // then puts the matcher back at the start for the writing pass.
    status = U_ZERO_ERROR;
    uregex_reset(regex.get(), 0, &status);
    length = uregex_replaceAll(regex.get(), replacementText, int32_t(replacement.size()),
                               reinterpret_cast<UChar*>(result.data()), length, &status);
    // A result that fills the buffer exactly leaves no room for ICU's terminating zero, which it
    // reports as a warning. QString keeps its own terminator.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        logLimit(status);
        return std::nullopt;
    }
    result.resize(length);
    return result;
}
} // namespace QB

namespace {
// Tab and Unicode space separators count, among them the no-break space; line breaks do not.
bool isPathSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimmedPathSpace(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isPathSpace(text[start]))
        ++start;
    while (end > start && isPathSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}
} // namespace

namespace QB {
// Empty pieces are kept, so "a::b" gives three components and an empty path gives one empty
// component.
QStringList objectPathComponents(const QString& path)
{
    QStringList components;
    for (QStringView piece : QStringView(path).split(QLatin1Char(':')))
        components.append(trimmedPathSpace(piece).toString());
    return components;
}

// Without a colon the path is its own first component and is returned untouched, spaces included.
// Otherwise spaces before the colon go but leading ones stay: " a : b" gives " a". Nothing but
// spaces before the colon gives nullopt.
std::optional<QString> firstObjectPathComponent(const QString& path)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return path;
    qsizetype end = colon;
    while (end > 0 && isPathSpace(path.at(end - 1)))
        --end;
    if (trimmedPathSpace(QStringView(path).left(end)).isEmpty())
        return std::nullopt;
    return path.left(end);
}

// Keeps the rest as written apart from leading spaces: "a : b : c" gives "b : c". No colon, or
// nothing but spaces after it, gives nullopt.
std::optional<QString> stringByDeletingFirstObjectPathComponent(const QString& path)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    qsizetype start = colon + 1;
    while (start < path.size() && isPathSpace(path.at(start)))
        ++start;
    if (start >= path.size())
        return std::nullopt;
    return path.mid(start);
}

// Joins without trimming either side. An empty path drops the separator, but an empty component
// still adds one.
QString stringByAppendingObjectPathComponent(const QString& path, const QString& component)
{
    if (path.isEmpty())
        return component;
    return path + QLatin1String(" : ") + component;
}

// Gives each separator the same form: "a:b  : c" becomes "a : b : c". Spaces inside a component
// are kept, and applying it again changes nothing.
QString stringByStandardizingObjectPathComponents(const QString& path)
{
    return objectPathComponents(path).join(QLatin1String(" : "));
}
} // namespace QB
