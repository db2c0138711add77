/*
 * Pins the results of the string helpers: identifiers, digests, comparisons, URL and HTML coding,
 * XML names, patterns and object paths. The helpers are called as free functions with literal
 * input, often from a table of cases whose loop prints the failing text. Where a helper can fail,
 * the tests separate nullopt, meaning no valid result, from an empty string or unchanged input,
 * which are ordinary results. Callers rely on that difference, so a change that merges the two
 * will fail here.
 */
#include "foundation/QBStringExtensions.h"

#include "foundation/QBStringEncoding.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

#include <thread>

namespace {
constexpr qint64 utf8 = 4;
constexpr qint64 latin1 = 5;
} // namespace

TEST(QBStringExtensions, Identifiers)
{
    const QString a = QB::uniqueID(), b = QB::uniqueID();
    EXPECT_NE(a, b);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(QB::temporaryPathWithExtension("zip").endsWith(".zip"));
    // An empty extension must not leave a trailing dot, and the path before it must not contain
    // one either.
    EXPECT_FALSE(QB::temporaryPathWithExtension("").contains('.'));
    EXPECT_EQ(QB::stringWithCharacter("ab", 3), "ababab");
    EXPECT_EQ(QB::stringWithCharacter("ab", 0), "");
}

TEST(QBStringExtensions, IdentifiersAreRandomUUIDsThatQUuidReadsBack)
{
    QSet<QString> seen;
    // Many rounds are needed because the version and variant bits sit among random ones: an
    // identifier that failed to set them would still pass now and then by chance.
    for (int i = 0; i < 20000; ++i) {
        const QString ID = QB::uniqueID();
        const QUuid uuid(ID);
        ASSERT_EQ(uuid.version(), QUuid::Random) << ID.toStdString();
        ASSERT_EQ(uuid.variant(), QUuid::DCE) << ID.toStdString();
        // Reading the text back and printing it again proves that no digit was lost; QUuid prints
        // lower case, hence the conversion.
        ASSERT_EQ(uuid.toString(QUuid::WithoutBraces).toUpper(), ID);
        seen.insert(ID);
    }
    EXPECT_EQ(seen.size(), 20000);
    // Each thread seeds its own generator: two threads never share a stream.
    QString other;
    std::thread thread([&other] { other = QB::uniqueID(); });
    // The join has to come before other is read, since the thread writes it without a lock.
    thread.join();
    EXPECT_FALSE(seen.contains(other));
    EXPECT_NE(QB::temporaryPathWithExtension(""), QB::temporaryPathWithExtension(""));
}

TEST(QBStringExtensions, DigestsOfUtf8Bytes)
{
    EXPECT_EQ(QB::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(QB::SHA1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(QB::SHA256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The letter is the two bytes C3 A9 in UTF-8, so hashing those bytes directly shows which
    // encoding the digest uses.
    EXPECT_EQ(QB::MD5("\u00e9"), QString::fromLatin1(QCryptographicHash::hash("\xc3\xa9", QCryptographicHash::Md5).toHex()));
    // RFC 2104 test case 2.
    EXPECT_EQ(QB::HMACMD5WithKey("what do ya want for nothing?", "Jefe"), "750c783e6ab0b503eaa86e310a5db738");
}

TEST(QBStringExtensions, Comparisons)
{
    // Parts are compared as numbers, so 1.10 is above 1.9, and when the shared parts are equal the
    // longer version wins: 1.0 is below 1.0.0. A part that is not a number counts as 0, which
    // makes 1.b equal 1.0. The twenty-digit case exceeds 64 bits and must still rank above 1
    // instead of wrapping.
    const struct {
        const char* a;
        const char* b;
        int version;
    } versions[] = {{"1.0.4", "1.0.5", -1}, {"1.10", "1.9", 1}, {"2.0", "2.0", 0}, {"1.0", "1.0.0", -1},
                    {"1.0.1", "1.0", 1}, {"1.b", "1.0", 0}, {"10", "9", 1}, {"1.-2", "1.0", -1},
                    {"99999999999999999999", "1", 1}};
    for (const auto& v : versions)
        EXPECT_EQ(QB::compareToVersion(v.a, v.b), v.version) << v.a << " vs " << v.b;

    // Runs of digits compare by value, so 2 precedes 10, although plain character order would put
    // "1" first.
    EXPECT_EQ(QB::numericCompare("File 2", "File 10"), -1);
    EXPECT_EQ(QB::numericCompare("File 10", "File 2"), 1);
    EXPECT_EQ(QB::numericCompare("File 10", "File 10"), 0);
    EXPECT_EQ(QB::numericCompare("a", "B"), 1); // case-sensitive
    EXPECT_EQ(QB::numericCompare("Item", "Item 1"), -1);
}

// Only ASCII digits count, as many as 64 bits hold whatever their value.
TEST(QBStringExtensions, DecimalDigitsValue)
{
    // Nineteen nines is the longest run accepted. The next case has twenty digits and is refused,
    // although its value would still fit in an unsigned 64-bit integer: the limit is on length,
    // which spares an overflow check. Signs, separators and empty text give nullopt, not 0.
    const struct {
        const char16_t* text;
        std::optional<quint64> value;
    } cases[] = {
        {u"20261231", 20261231},
        {u"0007", 7},
        {u"9999999999999999999", 9999999999999999999ull},
        {u"10000000000000000000", std::nullopt},
        {u"", std::nullopt},
        {u"2026-12", std::nullopt},
        {u"+1", std::nullopt},
        {u"\u0663", std::nullopt}, // an Arabic-Indic three
    };
    for (const auto& c : cases)
        EXPECT_EQ(QB::decimalDigitsValue(QStringView(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(QBStringExtensions, FirstLetter)
{
    EXPECT_EQ(QB::firstLetterCapitalizedString(""), "");
    EXPECT_EQ(QB::firstLetterCapitalizedString("\u00e9clair"), "\u00c9clair");
    EXPECT_EQ(QB::firstLetterUncapitalizedString("Amount Due"), "amount Due");
    EXPECT_EQ(QB::firstLetterCapitalizedString("\U00010428x"), "\U00010400x"); // outside the BMP
}

TEST(QBStringExtensions, URLEncoding)
{
    EXPECT_EQ(QB::URLEncodedStringUsingEncoding("a&c=\u00e9", utf8), "a%26c%3D%C3%A9");
    EXPECT_EQ(QB::URLEncodedStringUsingEncoding(" ", utf8), "%20");
    EXPECT_EQ(QB::URLEncodedStringUsingEncoding("\u00e9", latin1), "%E9");
    // Only letters, digits and - . _ ~ stay literal in this input; reserved characters such as /
    // and & are escaped too, so the result can be used as a single query value.
    EXPECT_EQ(QB::URLEncodedStringUsingEncoding("a-._~;/?:@&=+$,!'()*\"%`\\<>^{|}#[]", utf8),
              "a-._~%3B%2F%3F%3A%40%26%3D%2B%24%2C%21%27%28%29%2A%22%25%60%5C%3C%3E%5E%7B%7C%7D%23%5B%5D");
    EXPECT_EQ(QB::URLEncodedStringUsingEncoding("\U0001F600", utf8), "%F0%9F%98%80");
    // Latin-1 has no euro sign, so encoding fails as a whole instead of substituting a question
    // mark. An unknown encoding number fails in the same way.
    EXPECT_EQ(QB::URLEncodedStringUsingEncoding("\u20ac", latin1), std::nullopt);
    EXPECT_EQ(QB::URLEncodedStringUsingEncoding("a", 999999), std::nullopt);

    EXPECT_EQ(QB::URLDecodedStringUsingEncoding("a%26c%3D%C3%A9", utf8), "a&c=\u00e9");
    // A literal plus means a space while %2B gives the plus itself, so the plus must be replaced
    // before the escapes are decoded, not after.
    EXPECT_EQ(QB::URLDecodedStringUsingEncoding("a+b%2B", utf8), "a b+");
    EXPECT_EQ(QB::URLDecodedStringUsingEncoding("%E9", latin1), "\u00e9");
    // The same byte is a complete letter in Latin-1 but a truncated sequence in UTF-8, which makes
    // the result nullopt. Malformed escapes, as in the next case, are not errors and stay as text.
    EXPECT_EQ(QB::URLDecodedStringUsingEncoding("%E9", utf8), std::nullopt);
    EXPECT_EQ(QB::URLDecodedStringUsingEncoding("100% %zz %4", utf8), "100% %zz %4");
}

TEST(QBStringExtensions, QueryParameters)
{
    const QMap<QString, QString> expected {{"code", "a b"}, {"state", "x"}, {"flag", ""}};
    EXPECT_EQ(QB::URLQueryParameters("code=a%20b&state=x&flag"), expected);
    // Empty input still yields one entry, with an empty name and an empty value.
    EXPECT_EQ(QB::URLQueryParameters(""), (QMap<QString, QString> {{"", ""}}));
    // A repeated name keeps its last value, and only the first equals sign separates name from
    // value, so b becomes "x=y".
    EXPECT_EQ(QB::URLQueryParameters("a=1&a=2&b=x=y"), (QMap<QString, QString> {{"a", "2"}, {"b", "x=y"}}));
    // FF cannot occur in UTF-8, so that pair is dropped while the rest of the query is kept.
    EXPECT_EQ(QB::URLQueryParameters("bad=%FF&ok=1"), (QMap<QString, QString> {{"ok", "1"}}));
}

TEST(QBStringExtensions, XMLTags)
{
    // Characters that are not allowed become underscores; one that is allowed only later in a
    // name, such as - or . or a digit, is kept behind an added underscore: "2nd value" turns into
    // "_2nd_value". Valid text is copied to the output unchanged.
    const struct {
        const char* text;
        bool valid;
        const char* corrected;
    } cases[] = {{"2nd value", false, "_2nd_value"}, {"amount", true, "amount"}, {"", false, "_"},
                 {"-x", false, "_-x"}, {".x", false, "_.x"}, {"ns:\u00e9t\u00e9", true, "ns:\u00e9t\u00e9"},
                 {"a<b>", false, "a_b_"}, {"x~y", false, "x_y"}};
    for (const auto& c : cases) {
        QString corrected;
        EXPECT_EQ(QB::isValidXMLTag(QString::fromUtf8(c.text), &corrected), c.valid) << c.text;
        EXPECT_EQ(corrected, QString::fromUtf8(c.corrected));
    }
    // The output argument is optional.
    EXPECT_TRUE(QB::isValidXMLTag("ok"));
}

TEST(QBStringExtensions, XMLTagsRefuseControlCharacters)
{
    for (const QString& text : {QStringLiteral("a\tb"), QStringLiteral("a\nb"), QString(QChar(0x01)) + QStringLiteral("x"),
                                QStringLiteral("x") + QChar(0x7F), QStringLiteral("x") + QChar(0x85)}) {
        QString corrected;
        EXPECT_FALSE(QB::isValidXMLTag(text, &corrected)) << text.toStdString();
        // Feeding the corrected text back in checks that the correction itself is a valid name.
        EXPECT_TRUE(QB::isValidXMLTag(corrected)) << corrected.toStdString();
    }
}

TEST(QBStringExtensions, HTMLEscapingIsOnePass)
{
    EXPECT_EQ(QB::stringForEmbeddingInHTML("a<b\r\n\"c\""), "a&lt;b<br>&quot;c&quot;");
    // The & of "&lt;" is escaped without touching the entities produced along the way. The breaks
    // count as \n, \r and \r\n, so four characters give three <br>.
    EXPECT_EQ(QB::stringForEmbeddingInHTML("&lt; 'x' >\n\r\r\n"), "&amp;lt; &apos;x&apos; &gt;<br><br><br>");
    EXPECT_EQ(QB::stringForEmbeddingInHTML(""), "");
    EXPECT_EQ(QB::stringForEmbeddingInHTML("plain text"), "plain text");
    EXPECT_EQ(QB::stringForEmbeddingInHTML("end\r"), "end<br>");
    EXPECT_EQ(QB::stringForEmbeddingInHTML("\r\n<>&\"'\r\n"), "<br>&lt;&gt;&amp;&quot;&apos;<br>");
    EXPECT_EQ(QB::stringForEmbeddingInHTML(QStringLiteral("caf\u00e9 \U0001F600<z>tail")), QStringLiteral("caf\u00e9 \U0001F600&lt;z&gt;tail"));
}

TEST(QBStringExtensions, EntityDecoding)
{
    // Text that is not a complete, known entity passes through unchanged. Decoded output is not
    // scanned again, so "&amp;lt;" ends as "&lt;" and not as "<". Names are case-sensitive.
    // Numeric references to 0, to the surrogate 55296 (D800) or beyond the Unicode range are left
    // as written.
    const struct {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"caf&eacute;", "caf\u00e9"},
        {"&unknownname;", "&unknownname;"},
        {"&amp", "&amp"},
        {"&#233;", "\u00e9"},
        {"&apos;", "'"},
        {"&AMP;", "&AMP;"},
        {"&amp;lt;", "&lt;"},
        {"&&amp;", "&&amp;"},
        {"& x", "& x"},
        {"a&", "a&"},
        {"&;", "&;"},
        {"&Eacute;&eacute;", "\u00c9\u00e9"},
        {"&lang;&rang;&euro;&mdash;&hearts;&nbsp;", "\u2329\u232a\u20ac\u2014\u2665\u00a0"},
        {"&quot;&lt;&gt;", "\"<>"},
        {"&#x41;&#128512;", "A\U0001F600"},
        {"&#;&#xZZ;&#0;&#55296;&#99999999999;", "&#;&#xZZ;&#0;&#55296;&#99999999999;"},
        {"&thetasym;&alefsym;&Yuml;&rsaquo;", "\u03d1\u2135\u0178\u203a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QB::stringByDecodingHTMLEntities(QString::fromUtf8(c.text)), QString::fromUtf8(c.decoded)) << c.text;
}

TEST(QBStringExtensions, PatternMatchCoversTheWholeText)
{
    const auto match = QB::patternMatch("Account 12", "(.*) ([0-9]+)");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->numberOfRanges(), 3);
    EXPECT_EQ(match->captured.value(1), "Account");
    EXPECT_EQ(match->captured.value(2), "12");
    // Ranges are offset and length: "12" starts at index 8 and is 2 long. Index 0 is the whole
    // match, which is why two groups make three ranges.
    EXPECT_EQ(match->rangeAtIndex(2), (std::pair<qsizetype, qsizetype>(8, 2)));
    EXPECT_FALSE(QB::patternMatch("Account 12a", "(.*) ([0-9]+)").has_value());
    EXPECT_TRUE(QB::patternMatch("ACCOUNT 12", "account ([0-9]+)").has_value());
    EXPECT_FALSE(QB::patternMatch("x", "(").has_value());
    EXPECT_FALSE(QB::patternMatch("ab", "b").has_value());
    const auto optional = QB::patternMatch("a", "a(b)?");
    ASSERT_TRUE(optional.has_value());
    // A group that took no part in the match is reported with offset -1, so callers must check it
    // before slicing.
    EXPECT_EQ(optional->rangeAtIndex(1).first, -1);
}

TEST(QBStringExtensions, PatternsStopAtTheirLimits)
{
    // Catastrophic backtracking: fails at the time limit instead of hanging.
    EXPECT_FALSE(QB::patternMatch(QString(40, 'a') + "!", "(a+)+$").has_value());
}

TEST(QBStringExtensions, Replacement)
{
    EXPECT_EQ(QB::stringByReplacingOccurrencesOfPattern("Paid 12 EUR, 3 eur", "([0-9]+) EUR", "$1 \u20ac"),
              "Paid 12 \u20ac, 3 \u20ac");
    EXPECT_EQ(QB::stringByReplacingOccurrencesOfPattern("abc", "x", "y"), "abc");
    // "x*" matches the empty string once, so even empty input gains a replacement.
    EXPECT_EQ(QB::stringByReplacingOccurrencesOfPattern("", "x*", "y"), "y");
    EXPECT_EQ(QB::stringByReplacingOccurrencesOfPattern("abc", "[", "y"), std::nullopt);
    // A reference to a group that the pattern does not have is an error, unlike a pattern that
    // finds nothing, which returns the text unchanged.
    EXPECT_EQ(QB::stringByReplacingOccurrencesOfPattern("abc", "b", "$5"), std::nullopt);
}

TEST(QBStringExtensions, ObjectPaths)
{
    EXPECT_EQ(QB::firstObjectPathComponent("Bank : Checking"), "Bank");
    EXPECT_EQ(QB::stringByDeletingFirstObjectPathComponent("Bank : Checking"), "Checking");
    EXPECT_EQ(QB::stringByDeletingFirstObjectPathComponent("Bank"), std::nullopt);
    // A remainder of nothing but whitespace counts as no remainder.
    EXPECT_EQ(QB::stringByDeletingFirstObjectPathComponent("Bank : \t"), std::nullopt);
    EXPECT_EQ(QB::firstObjectPathComponent("Bank"), "Bank");
    // Whitespace before the colon is removed, including a no-break space, but leading space is
    // part of the name.
    EXPECT_EQ(QB::firstObjectPathComponent(" Bank\u00a0: x"), " Bank");
    EXPECT_EQ(QB::firstObjectPathComponent("  : x"), std::nullopt);
    EXPECT_EQ(QB::stringByAppendingObjectPathComponent("", "Bank"), "Bank");
    EXPECT_EQ(QB::stringByAppendingObjectPathComponent("Bank", "Checking"), "Bank : Checking");
    // Adjacent colons keep an empty component between them, so positions are preserved.
    EXPECT_EQ(QB::objectPathComponents("Bank:: Checking"), QStringList({"Bank", "", "Checking"}));
    EXPECT_EQ(QB::objectPathComponents("Bank"), QStringList({"Bank"}));
    // Spacing around the separators is normalised to one space on either side, whatever the input
    // used.
    EXPECT_EQ(QB::stringByStandardizingObjectPathComponents("A:B\t:  C"), "A : B : C");
}
