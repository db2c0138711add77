/*
 * Checks the byte helpers: Base64 and hexadecimal text, and gzip compression with its limits and
 * errors. Encoding and compression are mostly tested by round trips, and decoding also gets input
 * that is foreign, cut or damaged. Inflation reports failure as an empty optional and, when the
 * caller passes an error object, a code that tells cut, corrupt and oversized data apart.
 */
#include "foundation/QBDataExtensions.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

TEST(QBDataExtensions, Base64Encoding)
{
    EXPECT_EQ(QB::base64EncodedString("Man"), "TWFu");
    EXPECT_EQ(QB::base64EncodedString("Ma"), "TWE=");
    EXPECT_EQ(QB::base64EncodedString("M"), "TQ==");
    EXPECT_EQ(QB::base64EncodedString(""), "");

    // 48 bytes are 16 groups of three and fill one line of 64 characters, with no break after it.
    // One byte more starts a second line: 64 characters, a two-character break and a padded group
    // of 4. A break stands only between lines, so 96 bytes have one.
    const QString line48 = QB::base64EncodedString(QByteArray(48, 'x'));
    EXPECT_EQ(line48.size(), 64);
    EXPECT_FALSE(line48.contains('\n'));
    const QString line49 = QB::base64EncodedString(QByteArray(49, 'x'));
    EXPECT_EQ(line49.size(), 64 + 2 + 4);
    EXPECT_EQ(line49.mid(64, 2), "\r\n");
    EXPECT_EQ(QB::base64EncodedString(QByteArray(49, 'x'), false).size(), 68);
    EXPECT_EQ(QB::base64EncodedString(QByteArray(96, 'x')).count("\r\n"), 1);

    // In the ordinary alphabet these two bytes are "+/8=". The URL form replaces the first two
    // characters and leaves the padding out.
    EXPECT_EQ(QB::base64URLEncodedString(QByteArray("\xfb\xff")), "-_8");
}

TEST(QBDataExtensions, Base64DecodingSkipsWhatIsNotInTheAlphabet)
{
    // Whatever is outside the alphabet is dropped, including "=" in the middle, and the remaining
    // characters are joined. A single one left over holds 6 bits, too few for a byte, so "T" gives
    // nothing, and neither does "-_8", of which only the 8 remains.
    const struct {
        const char* text;
        QByteArray bytes;
    } cases[] = {
        {"TWFu", "Man"}, {"TWFu\n", "Man"}, {"TW Fu", "Man"}, {"TWE=", "Ma"}, {"TWE", "Ma"},
        {"TQ==", "M"}, {"T", ""}, {"", ""}, {"!!!", ""}, {"T=W=F=u", "Man"},
        {"-_8", ""}, // URL-safe characters are skipped like any other
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QB::dataFromBase64String(c.text), c.bytes);
    }
    // A character outside ASCII is not skipped like the others: the whole text gives empty data,
    // although "TWFu" alone would decode.
    EXPECT_EQ(QB::dataFromBase64String("TWFu\u00e9"), QByteArray(""));

    size_t length = 99;
    // The length -1 lets the function find the end of the text itself. The buffer belongs to the
    // caller, who has to release it with free, and the length passed in is overwritten.
    unsigned char* decoded = QBBase64Decode("TWFu", -1, &length);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(decoded), 3), "Man");
    std::free(decoded);

    const QByteArray random = QByteArray::fromHex("00ff10e3a5b6c7d8e9fa0b1c2d3e4f5061728394a5b6c7d8e9fa0b1c2d3e4f50617283");
    EXPECT_EQ(QB::dataFromBase64String(QB::base64EncodedString(random)), random);
}

TEST(QBDataExtensions, HexadecimalString)
{
    // The size is given explicitly because the first byte is zero and would otherwise end the data
    // at once.
    EXPECT_EQ(QB::hexadecimalString(QByteArray("\x00\xab\xff", 3)), "00abff");
    EXPECT_EQ(QB::hexadecimalString(""), "");
}

namespace {
QByteArray zlibCompress(const QByteArray& data)
{
    // compressBound gives the largest size the result can have. compress then stores the real size
    // in the same variable, and the array is cut to it.
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    out.resize(qsizetype(length));
    return out;
}
} // namespace

TEST(QBDataExtensions, GzipRoundTripAndZlibStreams)
{
    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + QByteArray::number(i) + " of a payload\n";
    const auto compressed = QB::gzipDeflate(text);
    ASSERT_TRUE(compressed.has_value());
    EXPECT_EQ(compressed->left(2), QByteArray("\x1f\x8b"));
    EXPECT_LT(compressed->size(), text.size());
    EXPECT_EQ(QB::gzipInflate(*compressed), text);
    // The same function also reads streams with a zlib header instead of a gzip one.
    EXPECT_EQ(QB::gzipInflate(zlibCompress(text)), text);
    // Empty input gives an empty result in both directions, which is a success and not an error.
    // No gzip header is written for it.
    EXPECT_EQ(QB::gzipInflate(""), QByteArray(""));
    EXPECT_EQ(QB::gzipDeflate(""), QByteArray(""));

    // Incompressible data grows the output buffer many times.
    QByteArray noise(300000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : noise)
        c = char(generator.bounded(256));
    EXPECT_EQ(QB::gzipInflate(*QB::gzipDeflate(noise)), noise);
}

TEST(QBDataExtensions, DamagedStreamsAreRefused)
{
    const QByteArray text = QByteArray("payload ").repeated(4000);
    const QByteArray good = *QB::gzipDeflate(text);
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    QByteArray badChecksum = good;
    // A gzip stream ends with a 4-byte checksum followed by a 4-byte length. The sixth byte from
    // the end lies in the checksum, so the data itself still inflates and only the final check can
    // fail.
    badChecksum[badChecksum.size() - 6] = char(badChecksum[badChecksum.size() - 6] ^ 1);

    const struct {
        const char* label;
        QByteArray data;
        int code;
    } cases[] = {
        {"random bytes", QByteArray("\x12\x34\x56\x78\x9a\xbc\xde\xf0", 8), QBDataCorruptStreamError},
        {"plain text", "hello world", QBDataCorruptStreamError},
        {"cut in the middle", good.left(good.size() / 2), QBDataTruncatedStreamError},
        {"cut before the trailer", good.left(good.size() - 4), QBDataTruncatedStreamError},
        {"header only", good.left(10), QBDataTruncatedStreamError},
        {"bit flipped", flipped, QBDataCorruptStreamError},
        {"wrong checksum", badChecksum, QBDataCorruptStreamError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QBError error;
        EXPECT_FALSE(QB::gzipInflate(c.data, QBDefaultInflateLimit, &error).has_value());
        EXPECT_EQ(error.domain(), QBDataErrorDomain);
        EXPECT_EQ(error.code(), c.code);
    }
}

TEST(QBDataExtensions, InflationStopsAtItsLimit)
{
    const QByteArray zeros(10 * 1024 * 1024, '\0');
    // Ten megabytes of zeros shrink to less than 20 KB, so the input's size says nothing about the
    // output's. The limit therefore applies to the bytes produced.
    const QByteArray bomb = *QB::gzipDeflate(zeros);
    EXPECT_LT(bomb.size(), 20 * 1024);

    QBError error;
    EXPECT_FALSE(QB::gzipInflate(bomb, 1024 * 1024, &error).has_value());
    EXPECT_EQ(error.code(), QBDataTooLargeError);
    // The limit is inclusive: exactly the full size passes and one byte less is refused.
    EXPECT_EQ(QB::gzipInflate(bomb, zeros.size())->size(), zeros.size());
    EXPECT_FALSE(QB::gzipInflate(bomb, zeros.size() - 1).has_value());
}
