/*
 * Describes text encodings as named constants, each pairing a numeric identifier with the encoding
 * name used for XML. One macro table holds the rows; the class expands it to declare an accessor
 * per row, and the source file expands it again to define the accessors and register their
 * objects. A new row therefore gives an encoding all of these at once. Code that needs just a
 * number can use the plain constants in the namespace without touching the objects.
 */
#pragma once

#include "foundation/QBConstant.h"

// Numeric identifiers of text encodings, as stored in documents and settings.
// Most are the historical platform numbers; encodings without a number of their
// own carry their Core Foundation number with the high bit set.
namespace QBStringEncodingValue {
// Sets bit 31 in a 64-bit value, so the result stays positive: 0x203 becomes 0x80000203. A number
// that already has the bit comes back unchanged.
constexpr qint64 fromCF(qint64 cf) { return 0x80000000LL | cf; }
// The table below repeats 1, 4 and 5 as literals, so a change here has to be made there too.
inline constexpr qint64 ASCII = 1;
inline constexpr qint64 UTF8 = 4;
inline constexpr qint64 ISOLatin1 = 5;
// This equals fromCF(0x10000100), and the next one fromCF(0x14000100), both written out whole.
inline constexpr qint64 UTF16BigEndian = 0x90000100LL;
inline constexpr qint64 UTF16LittleEndian = 0x94000100LL;
} // namespace QBStringEncodingValue

// The text encodings offered for imports and exports, with the IANA name the XML
// export writes into its declaration. Conversions: QBTextEncoding.h.
#define QB_STRING_ENCODINGS(X)                                                                     \
    X(ASCIIStringEncoding, 1, "US-ASCII")                                                          \
    X(MacOSRomanStringEncoding, 30, "macintosh")                                                   \
    X(ISOLatin1StringEncoding, 5, "latin1")                                                        \
    X(ISOLatin2StringEncoding, 9, "latin2")                                                        \
    X(ISOLatin3StringEncoding, QBStringEncodingValue::fromCF(0x203), "latin3")                     \
    X(ISOLatin4StringEncoding, QBStringEncodingValue::fromCF(0x204), "latin4")                     \
    X(ISOLatinCyrillicStringEncoding, QBStringEncodingValue::fromCF(0x205), "cyrillic")            \
    X(ISOLatinArabicStringEncoding, QBStringEncodingValue::fromCF(0x206), "arabic")                \
    X(ISOLatinGreekStringEncoding, QBStringEncodingValue::fromCF(0x207), "greek")                  \
    X(ISOLatinHebrewStringEncoding, QBStringEncodingValue::fromCF(0x208), "hebrew")                \
    X(ISOLatin5StringEncoding, QBStringEncodingValue::fromCF(0x209), "latin5")                     \
    X(ISOLatin6StringEncoding, QBStringEncodingValue::fromCF(0x20A), "latin6")                     \
    X(ISOLatinThaiStringEncoding, QBStringEncodingValue::fromCF(0x20B), "ISO-8859-11")             \
    X(ISOLatin7StringEncoding, QBStringEncodingValue::fromCF(0x20D), "ISO-8859-13")                \
    X(ISOLatin8StringEncoding, QBStringEncodingValue::fromCF(0x20E), "latin8")                     \
    X(ISOLatin9StringEncoding, QBStringEncodingValue::fromCF(0x20F), "latin9")                     \
    X(ISOLatin10StringEncoding, QBStringEncodingValue::fromCF(0x210), "latin10")                   \
    X(UTF8StringEncoding, 4, "UTF-8")                                                              \
    X(UTF16BigEndianStringEncoding, QBStringEncodingValue::UTF16BigEndian, "UTF-16BE")             \
    X(UTF16LittleEndianStringEncoding, QBStringEncodingValue::UTF16LittleEndian, "UTF-16LE")       \
    X(WindowsCP1250StringEncoding, 15, "windows-1250")                                             \
    X(WindowsCP1251StringEncoding, 11, "windows-1251")                                             \
    X(WindowsCP1252StringEncoding, 12, "windows-1252")                                             \
    X(WindowsCP1253StringEncoding, 13, "windows-1253")                                             \
    X(WindowsCP1254StringEncoding, 14, "windows-1254")                                             \
    X(ShiftJISStringEncoding, 8, "Shift_JIS")                                                      \
    X(BIG5StringEncoding, QBStringEncodingValue::fromCF(0xA03), "Big5")                            \
    X(BIG5HKSCSStringEncoding, QBStringEncodingValue::fromCF(0xA06), "Big5-HKSCS")                 \
    X(GB2312StringEncoding, QBStringEncodingValue::fromCF(0x630), "GB2312")                        \
    X(GBKStringEncoding, QBStringEncodingValue::fromCF(0x631), "GBK")                              \
    X(GB18030StringEncoding, QBStringEncodingValue::fromCF(0x632), "GB18030")                      \
    X(EUCCNStringEncoding, QBStringEncodingValue::fromCF(0x930), "eucCN")                          \
    X(HZGB2312StringEncoding, QBStringEncodingValue::fromCF(0xA05), "HZ-GB-2312")                  \
    X(ISO2022CNStringEncoding, QBStringEncodingValue::fromCF(0x830), "ISO-2022-CN")

// A constant whose inherited part takes the name and number and which adds the XML name. The
// accessors return pointers to const, so setXMLEncoding cannot be called through them.
class QBStringEncoding : public QBConstantClass<QBStringEncoding> {
public:
    // Both strings are taken by value and moved into place. Leaving out XMLEncoding gives an empty
    // name.
    QBStringEncoding(QString name, qint64 value, QString XMLEncoding = {})
        : QBConstantClass(std::move(name), value), XMLEncoding_(std::move(XMLEncoding))
    {
    }

    // Fixed text, not derived from the type, so renaming the class leaves it as it is.
    static QString staticClassName() { return QStringLiteral("QBStringEncoding"); }
    // Adds every row of the table in its order; calling each accessor also creates the objects
    // that nobody has asked for yet.
    static void registerConstants();

    const QString& XMLEncoding() const { return XMLEncoding_; }
    void setXMLEncoding(const QString& XMLEncoding) { XMLEncoding_ = XMLEncoding; }

// value and xml go unused in this expansion; the parameters are there because the table passes
// three arguments to whatever macro it gets.
#define QB_DECLARE_STRING_ENCODING(accessor, value, xml) static const QBStringEncoding* accessor();
    QB_STRING_ENCODINGS(QB_DECLARE_STRING_ENCODING)
#undef QB_DECLARE_STRING_ENCODING

private:
    QString XMLEncoding_;

protected:
    bool isFrameworkConstant() const override { return true; }
};
