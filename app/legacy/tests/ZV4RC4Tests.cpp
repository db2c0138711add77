#include "legacy/ZV4RC4.h"

#include <gtest/gtest.h>

namespace {

QByteArray zeros(qsizetype n)
{
    return QByteArray(n, '\0');
}

// Key streams of RFC 6229 (the cipher applied to zero bytes), at offsets 0 and 16.
TEST(ZV4RC4, MatchesTheRfc6229KeyStreams)
{
    const struct {
        const char* key;
        const char* stream;
    } cases[] = {
        {"0102030405", "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
    };
    for (const auto& c : cases) {
        const auto stream = ZV4RC4::apply(QByteArray::fromHex(c.key), zeros(32));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->toHex(), QByteArray(c.stream)) << c.key;
    }
}

TEST(ZV4RC4, IsItsOwnInverseAndBoundsTheKey)
{
    const QByteArray text("Attack at dawn");
    const auto enciphered = ZV4RC4::apply("Secret", text);
    ASSERT_TRUE(enciphered);
    EXPECT_EQ(enciphered->toHex(), QByteArray("45a01f645fc35b383552544b9bf5"));
    EXPECT_EQ(ZV4RC4::apply("Secret", *enciphered), text);

    EXPECT_FALSE(ZV4RC4::apply({}, text));
    EXPECT_TRUE(ZV4RC4::apply(QByteArray(512, 'k'), text));
    EXPECT_FALSE(ZV4RC4::apply(QByteArray(513, 'k'), text));
    // Bytes past the 256th never reach the key schedule.
    QByteArray longKey(300, 'a');
    for (int i = 0; i < 300; ++i)
        longKey[i] = char(i * 7);
    QByteArray changedTail = longKey;
    changedTail[299] = 'z';
    EXPECT_EQ(ZV4RC4::apply(longKey, text), ZV4RC4::apply(changedTail, text));
    EXPECT_EQ(ZV4RC4::apply(longKey, text), ZV4RC4::apply(longKey.left(256), text));
}

TEST(ZV4RC4, PasswordsKeyInMacOSRoman)
{
    EXPECT_EQ(ZV4RC4::keyForPassword("abc"), QByteArray("abc"));
    EXPECT_EQ(ZV4RC4::keyForPassword(QString::fromUtf8("é€")), QByteArray("\x8e\xdb"));
    const QString unusable[] = {QString(), QString(513, 'p'), QString::fromUtf8("ł"), QString::fromUtf8("a😀")};
    for (const QString& password : unusable)
        EXPECT_FALSE(ZV4RC4::keyForPassword(password)) << password.toStdString();
    EXPECT_TRUE(ZV4RC4::keyForPassword(QString(512, 'p')));
}

} // namespace
