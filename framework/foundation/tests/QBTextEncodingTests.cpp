#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"

#include <gtest/gtest.h>

namespace {

struct Sample {
    const QBStringEncoding* (*encoding)();
    const char* text; // UTF-8
};

const Sample samples[] = {
    {QBStringEncoding::ASCIIStringEncoding, "Amount 12.50"},
    {QBStringEncoding::MacOSRomanStringEncoding, "caf\u00e9 \u00fc"},
    {QBStringEncoding::ISOLatin1StringEncoding, "caf\u00e9"},
    {QBStringEncoding::ISOLatin2StringEncoding, "\u0141\u00f3d\u017a"},
    {QBStringEncoding::ISOLatin3StringEncoding, "\u0126 \u0121"},
    {QBStringEncoding::ISOLatin4StringEncoding, "\u0100\u0112"},
    {QBStringEncoding::ISOLatinCyrillicStringEncoding, "\u041f\u0440\u0438\u0432\u0435\u0442"},
    {QBStringEncoding::ISOLatinArabicStringEncoding, "\u0645\u0631\u062d\u0628\u0627"},
    {QBStringEncoding::ISOLatinGreekStringEncoding, "\u0393\u03b5\u03b9\u03ac"},
    {QBStringEncoding::ISOLatinHebrewStringEncoding, "\u05e9\u05dc\u05d5\u05dd"},
    {QBStringEncoding::ISOLatin5StringEncoding, "\u0130stanbul \u015f"},
    {QBStringEncoding::ISOLatin6StringEncoding, "\u014a\u0166"},
    {QBStringEncoding::ISOLatinThaiStringEncoding, "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"},
    {QBStringEncoding::ISOLatin7StringEncoding, "\u0104 \u0173"},
    {QBStringEncoding::ISOLatin8StringEncoding, "\u0174 \u0177"},
    {QBStringEncoding::ISOLatin9StringEncoding, "\u20ac \u0153"},
    {QBStringEncoding::ISOLatin10StringEncoding, "\u0218 \u021b \u20ac"},
    {QBStringEncoding::UTF8StringEncoding, "caf\u00e9 \u20ac \U0001F600"},
    {QBStringEncoding::UTF16BigEndianStringEncoding, "caf\u00e9 \u20ac \U0001F600"},
    {QBStringEncoding::UTF16LittleEndianStringEncoding, "caf\u00e9 \u20ac \U0001F600"},
    {QBStringEncoding::WindowsCP1250StringEncoding, "\u0141\u00f3d\u017a"},
    {QBStringEncoding::WindowsCP1251StringEncoding, "\u041f\u0440\u0438\u0432\u0435\u0442"},
    {QBStringEncoding::WindowsCP1252StringEncoding, "caf\u00e9 \u20ac"},
    {QBStringEncoding::WindowsCP1253StringEncoding, "\u0393\u03b5\u03b9\u03ac"},
    {QBStringEncoding::WindowsCP1254StringEncoding, "\u0130\u015f"},
    {QBStringEncoding::ShiftJISStringEncoding, "\u65e5\u672c\u8a9e"},
    {QBStringEncoding::BIG5StringEncoding, "\u4e2d\u6587"},
    {QBStringEncoding::BIG5HKSCSStringEncoding, "\u4e2d\u6587"},
    {QBStringEncoding::GB2312StringEncoding, "\u4e2d\u6587"},
    {QBStringEncoding::GBKStringEncoding, "\u4e2d\u6587"},
    {QBStringEncoding::GB18030StringEncoding, "\u4e2d\u6587 \U0001F600"},
    {QBStringEncoding::EUCCNStringEncoding, "\u4e2d\u6587"},
    {QBStringEncoding::HZGB2312StringEncoding, "a\u4e2d\u6587b"},
    {QBStringEncoding::ISO2022CNStringEncoding, "a\u4e2d\u6587b"},
};

} // namespace

TEST(QBTextEncoding, EveryListedEncodingConvertsBothWays)
{
    ASSERT_EQ(std::size(samples), size_t(QBStringEncoding::constants().size()));
    for (const Sample& sample : samples) {
        const QBStringEncoding* encoding = sample.encoding();
        SCOPED_TRACE(encoding->name().toStdString());
        const QString text = QString::fromUtf8(sample.text);
        QBError error;
        const auto bytes = QBDataFromString(text, encoding->value(), &error);
        ASSERT_TRUE(bytes.has_value()) << error.message().toStdString();
        EXPECT_EQ(QBStringFromData(*bytes, encoding->value(), &error), text);
        // The name written into XML declarations converts too.
        EXPECT_EQ(QBStringFromDataInCharset(*bytes, encoding->XMLEncoding(), &error), text)
            << error.message().toStdString();
    }
}

TEST(QBTextEncoding, KnownByteForms)
{
    using E = QBStringEncoding;
    EXPECT_EQ(QBDataFromString("\u4e2d\u6587", E::HZGB2312StringEncoding()->value()), QByteArray("~{VPND~}"));
    EXPECT_EQ(QBDataFromString("a~\u4e2d", E::HZGB2312StringEncoding()->value()), QByteArray("a~~~{VP~}"));
    EXPECT_EQ(QBStringFromData("\xaa", E::ISOLatin10StringEncoding()->value()), QString("\u0218"));
    EXPECT_EQ(QBDataFromString("\u20ac", E::WindowsCP1252StringEncoding()->value()), QByteArray("\x80"));
    EXPECT_EQ(QBDataFromString("A", E::UTF16BigEndianStringEncoding()->value()), QByteArray("\0A", 2));
    EXPECT_EQ(QBStringFromData("", E::UTF8StringEncoding()->value()), QString(""));
    // A leading byte order mark is not text; a later one is.
    EXPECT_EQ(QBStringFromData("\xef\xbb\xbf" "Date", E::UTF8StringEncoding()->value()), QString("Date"));
    EXPECT_EQ(QBStringFromData(QByteArray("\xff\xfe" "A\0", 4), E::UTF16LittleEndianStringEncoding()->value()), QString("A"));
    EXPECT_EQ(QBStringFromData("a\xef\xbb\xbf", E::UTF8StringEncoding()->value())->size(), 2);
    EXPECT_EQ(QBStringFromData("\xef\xbb\xbf", E::WindowsCP1252StringEncoding()->value()), QString("\u00ef\u00bb\u00bf"));
}

TEST(QBTextEncoding, FailuresAreErrors)
{
    using E = QBStringEncoding;
    struct Case {
        const char* label;
        std::function<bool(QBError*)> convert;
        int code;
    };
    const Case cases[] = {
        {"unknown value", [](QBError* e) { return QBStringFromData("a", 123456, e).has_value(); },
         QBTextEncodingUnknownEncodingError},
        {"unknown name", [](QBError* e) { return QBStringFromDataInCharset("a", "no-such-charset", e).has_value(); },
         QBTextEncodingUnknownEncodingError},
        {"empty name", [](QBError* e) { return QBDataFromStringInCharset("a", "", e).has_value(); },
         QBTextEncodingUnknownEncodingError},
        {"name with spaces", [](QBError* e) { return QBDataFromStringInCharset("a", "UTF 8", e).has_value(); },
         QBTextEncodingUnknownEncodingError},
        {"invalid UTF-8", [](QBError* e) { return QBStringFromData("a\xff", E::UTF8StringEncoding()->value(), e).has_value(); },
         QBTextEncodingInvalidBytesError},
        {"truncated UTF-8", [](QBError* e) { return QBStringFromData("\xc3", E::UTF8StringEncoding()->value(), e).has_value(); },
         QBTextEncodingInvalidBytesError},
        {"high byte in ASCII", [](QBError* e) { return QBStringFromData("\x80", E::ASCIIStringEncoding()->value(), e).has_value(); },
         QBTextEncodingInvalidBytesError},
        {"odd UTF-16 length", [](QBError* e) { return QBStringFromData(QByteArray("\0A\0", 3), E::UTF16BigEndianStringEncoding()->value(), e).has_value(); },
         QBTextEncodingInvalidBytesError},
        {"euro in Latin 1", [](QBError* e) { return QBDataFromString("\u20ac", E::ISOLatin1StringEncoding()->value(), e).has_value(); },
         QBTextEncodingUnrepresentableTextError},
        {"Chinese in Latin 10", [](QBError* e) { return QBDataFromString("\u4e2d", E::ISOLatin10StringEncoding()->value(), e).has_value(); },
         QBTextEncodingUnrepresentableTextError},
        {"lone surrogate in UTF-8", [](QBError* e) { return QBDataFromString(QString(QChar(0xD800)), E::UTF8StringEncoding()->value(), e).has_value(); },
         QBTextEncodingUnrepresentableTextError},
        {"lone surrogate in Latin 10", [](QBError* e) { return QBDataFromString(QString(QChar(0xD800)), E::ISOLatin10StringEncoding()->value(), e).has_value(); },
         QBTextEncodingUnrepresentableTextError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QBError error;
        EXPECT_FALSE(c.convert(&error));
        EXPECT_EQ(error.domain(), QBTextEncodingErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_FALSE(error.message().isEmpty());
    }
}

// "UTF-8" takes a faster decoder for valid bytes; ICU's own name for it ("UTF8")
// does not. Both must give the same text, or both the same failure.
TEST(QBTextEncoding, FastUTF8DecodingAgreesWithICU)
{
    const QByteArray cases[] = {
        "plain ASCII, with a line\r\n",
        "\xef\xbb\xbf" "Date,Amount",
        "\xef\xbb\xbf\xef\xbb\xbf" "twice",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        QByteArray("NUL\0inside", 10),
        "\xed\xa0\x80",     // an encoded surrogate
        "\xc0\xaf",         // an overlong form
        "\xf4\x90\x80\x80", // beyond U+10FFFF
        "cut \xe2\x82",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const auto fast = QBStringFromDataInCharset(bytes, "UTF-8");
        const auto icu = QBStringFromDataInCharset(bytes, "UTF8");
        EXPECT_EQ(fast.has_value(), icu.has_value());
        EXPECT_EQ(fast.value_or("none"), icu.value_or("none"));
    }
}
