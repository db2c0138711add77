#include "sync/http/QBURLRequestExtensions.h"

#include "sync/http/QBURLRequestFileParameter.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QUrl endpoint(QStringLiteral("https://example.com/api"));

QByteArray boundaryOf(const QBURLRequest& request)
{
    const QByteArray type = request.valueForHTTPHeaderField("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

// Query items split at "&" and at the first "=", then percent-decoded.
QList<std::pair<QString, QString>> readBack(const QUrl& url)
{
    QList<std::pair<QString, QString>> items;
    for (const QByteArray& item : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
        const qsizetype equals = item.indexOf('=');
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(equals))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(equals + 1)))});
    }
    return items;
}

TEST(QBURLRequestExtensionsTest, GETKeepsTheURLsItemsAndEncodesEveryNameAndValue)
{
    const QBURLRequest request = QB::requestWithURLGETParameters(
        QUrl(QStringLiteral("https://example.com/q?a=1")),
        {{QStringLiteral("b"), 2}, {QStringLiteral("ids"), QVariantList{1, 2}},
         {QStringLiteral("s p+a&c=e/é#"), QStringLiteral("x+y z&w=v/ü?#%")}});
    EXPECT_EQ(request.HTTPMethod(), "GET");
    const QList<std::pair<QString, QString>> expected{
        {QStringLiteral("a"), QStringLiteral("1")},
        {QStringLiteral("b"), QStringLiteral("2")},
        {QStringLiteral("ids"), QStringLiteral("1")},
        {QStringLiteral("ids"), QStringLiteral("2")},
        {QStringLiteral("s p+a&c=e/é#"), QStringLiteral("x+y z&w=v/ü?#%")},
    };
    EXPECT_EQ(readBack(request.URL()), expected);
    // A raw "+" would read as a space on most servers.
    EXPECT_TRUE(request.URL().query(QUrl::FullyEncoded).contains(QStringLiteral("x%2By")));
    EXPECT_TRUE(request.reloadsIgnoringCache());
    EXPECT_EQ(request.networkRequest().transferTimeout(), 60000);

    const QUrl plain(QStringLiteral("https://example.com/q?a=1"));
    EXPECT_EQ(QB::requestWithURLGETParameters(plain, {}).URL(), plain);
}

TEST(QBURLRequestExtensionsTest, BasicAuthorizationComesFromTheURLOnlyWithUserAndPassword)
{
    struct Case {
        QString url;
        QByteArray header;
    };
    const QList<Case> cases{
        {QStringLiteral("https://abc:def@example.com/"), "Basic YWJjOmRlZg=="},
        {QStringLiteral("https://abc@example.com/"), {}},
        {QStringLiteral("https://:def@example.com/"), {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.url.toStdString());
        const QUrl url(entry.url);
        EXPECT_EQ(QB::requestWithURLGETParameters(url, {}).valueForHTTPHeaderField("Authorization"), entry.header);
        EXPECT_EQ(QB::requestWithURLURLEncodedPOSTParameters(url, {}).valueForHTTPHeaderField("Authorization"),
                  entry.header);
        EXPECT_TRUE(QB::requestWithURLPOSTParameters(url, {{QStringLiteral("k"), 1}})
                        .valueForHTTPHeaderField("Authorization")
                        .isEmpty());
    }
    QBURLRequest request(endpoint);
    QB::addBasicAuthenticationForUser(request, QStringLiteral("user"), QStringLiteral("a long password of more than "
                                                                                  "forty-eight bytes in all, really"));
    QB::addBasicAuthenticationForUser(request, QStringLiteral("abc"), QStringLiteral("def"));
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"), "Basic YWJjOmRlZg==");
    QB::addBasicAuthenticationForUser(request, QStringLiteral("jürg"), QStringLiteral("pässword"));
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"),
              "Basic " + QStringLiteral("jürg:pässword").toUtf8().toBase64());
}

TEST(QBURLRequestExtensionsTest, FormBodyEncodesAllButTheQueryCharacters)
{
    const QBURLRequest request = QB::requestWithURLURLEncodedPOSTParameters(
        endpoint, {{QStringLiteral("v"), QStringLiteral("a b&c+d=e/f~é")}, {QStringLiteral("n"), QVariantList{1, 2}}});
    EXPECT_EQ(request.HTTPMethod(), "POST");
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.HTTPBody(), "n=1&n=2&v=a%20b%26c%2Bd=e/f~%C3%A9");

    const QBURLRequest empty = QB::requestWithURLURLEncodedPOSTParameters(endpoint, {});
    EXPECT_EQ(empty.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(empty.HTTPBody().isEmpty());
}

TEST(QBURLRequestExtensionsTest, MultipartBodyHasOnePartPerValueAndARandomBoundary)
{
    const QBURLRequest request = QB::requestWithURLPOSTParameters(endpoint, {{QStringLiteral("k"), QStringLiteral("v")}});
    const QByteArray boundary = boundaryOf(request);
    ASSERT_FALSE(boundary.isEmpty());
    EXPECT_EQ(request.HTTPBody(),
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--" + boundary + "--");
    EXPECT_NE(boundaryOf(QB::requestWithURLPOSTParameters(endpoint, {{QStringLiteral("k"), 1}})), boundary);

    const QBURLRequest empty = QB::requestWithURLPOSTParameters(endpoint, {});
    EXPECT_TRUE(empty.HTTPBody().isEmpty());
    EXPECT_FALSE(empty.hasHeaderField("Content-Type"));
}

TEST(QBURLRequestExtensionsTest, MultipartFilesAndNamesCannotBreakOutOfTheirPart)
{
    const QBURLRequest request = QB::requestWithURLPOSTParameters(
        endpoint, {{QStringLiteral("photo"), QVariant::fromValue(QBURLRequestFileParameter("\x01\x02", {}, {}))},
                   {QStringLiteral("doc"), QVariant::fromValue(QBURLRequestFileParameter(
                                               "%PDF", QStringLiteral("a\"b\r\n.pdf"), QStringLiteral("application/pdf")))},
                   {QStringLiteral("na\"me"), QStringLiteral("x")}});
    const QByteArray body = request.HTTPBody();
    const QByteArray boundary = boundaryOf(request);
    EXPECT_TRUE(body.contains("name=\"photo\"; filename=\"photo\"\r\nContent-Type: application/octet-stream\r\n\r\n"
                              "\x01\x02\r\n"));
    EXPECT_TRUE(body.contains("name=\"doc\"; filename=\"a%22b%0D%0A.pdf\"\r\nContent-Type: application/pdf\r\n\r\n"
                              "%PDF\r\n"));
    EXPECT_TRUE(body.contains("name=\"na%22me\"\r\n\r\nx\r\n"));
    EXPECT_EQ(body.count("--" + boundary + "\r\n"), 3);
    EXPECT_TRUE(body.endsWith("--" + boundary + "--"));
}

TEST(QBURLRequestExtensionsTest, MultipartTextsUseTheGivenEncoding)
{
    const QBURLRequest request = QB::requestWithURLPOSTParameters(endpoint, {{QStringLiteral("k"), QStringLiteral("é")}},
                                                              QBStringEncodingValue::ISOLatin1);
    EXPECT_TRUE(request.HTTPBody().contains("\r\n\r\n\xE9\r\n"));
}

} // namespace
