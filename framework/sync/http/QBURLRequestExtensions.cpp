/*
 * Turns a URL and a map of parameters into a request ready to send: a GET with the parameters in
 * the query, a form-encoded POST, or a multipart POST that can also carry files. All three start
 * from makeRequest() and render values with URLRequestParameterDescription(), so a value reads the
 * same in each form. The first two flatten the map into pairs, while the multipart one builds
 * complete parts before it picks a boundary. The GET and form-encoded builders also turn a user
 * and password in the URL into Basic authentication.
 */
#include "sync/http/QBURLRequestExtensions.h"

#include "foundation/QBDataExtensions.h"
#include "platform/QBDecimal.h"
#include "foundation/QBTextEncoding.h"
#include "sync/http/QBNetworkLogging.h"
#include "sync/http/QBURLRequestFileParameter.h"

#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace {

using Pair = std::pair<QString, QString>;

// Name and text pairs, a list's elements each under the name; files are left out.
QList<Pair> parameterPairs(const QVariantMap& parameters)
{
    // The map iterates in key order, so the same parameters give the same output. A list [1, 2]
    // under "a" and true under "b" give a=1, a=2, b=1; an empty list gives no pair.
    QList<Pair> pairs;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (it.value().metaType() == QMetaType::fromType<QBURLRequestFileParameter>())
            continue;
        if (it.value().metaType().id() == QMetaType::QVariantList || it.value().metaType().id() == QMetaType::QStringList) {
            for (const QVariant& element : it.value().toList())
                pairs.append({it.key(), QB::URLRequestParameterDescription(element)});
        } else {
            pairs.append({it.key(), QB::URLRequestParameterDescription(it.value())});
        }
    }
    return pairs;
}

// The settings shared by all builders. The overall deadline stays at zero, which leaves the choice
// to the connection or download.
QBURLRequest makeRequest(const QUrl& url, const QByteArray& method)
{
    QBURLRequest request(url);
    request.setHTTPMethod(method);
    request.setReloadsIgnoringCache(true);
    request.setTimeoutInterval(QBURLRequestTimeoutInterval);
    return request;
}

void addBasicAuthenticationFromURL(QBURLRequest& request, const QUrl& url)
{
    const QString user = url.userName();
    const QString password = url.password();
    // Both must be present; a user name alone adds no header.
    if (!user.isEmpty() && !password.isEmpty())
        QB::addBasicAuthenticationForUser(request, user, password);
}

QByteArray encoded(const QString& text, qint64 encoding)
{
    // The fallback covers this one piece of text, so other pieces of the same body keep the
    // requested encoding.
    if (std::optional<QByteArray> bytes = QBDataFromString(text, encoding))
        return *bytes;
    qCWarning(lcQBNetwork) << "Multipart text not representable in encoding" << encoding << "; sent as UTF-8";
    return text.toUtf8();
}

// A name inside a quoted header parameter: quotes and line breaks cannot end it early.
QString quotedParameter(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'"', QStringLiteral("%22"));
    escaped.replace(u'\r', QStringLiteral("%0D"));
    escaped.replace(u'\n', QStringLiteral("%0A"));
    return escaped;
}

QByteArray randomBoundary()
{
    // Sixteen bytes are filled as four 32-bit values and give 32 hex digits. With the ten-letter
    // prefix the boundary has 42 characters, within the 70 that multipart allows.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QByteArrayLiteral("QBBoundary") + bytes.toHex();
}

// One multipart section without its boundary line. The head ends with the blank line after the
// headers, and the content ends with the line break that must precede the next boundary.
struct Part {
    QByteArray head;
    QByteArray content;
};

QList<Part> multipartParts(const QVariantMap& parameters, qint64 encoding)
{
    QList<Part> parts;
    const QString newline = QStringLiteral("\r\n");
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        const QString key = quotedParameter(it.key());
        if (it.value().metaType() == QMetaType::fromType<QBURLRequestFileParameter>()) {
            const auto file = it.value().value<QBURLRequestFileParameter>();
            // A file without a name of its own is sent under its parameter name, since the
            // filename field marks the part as a file.
            const QString fileName = quotedParameter(file.name().isEmpty() ? it.key() : file.name());
            const QString type = file.contentType().isEmpty() ? QStringLiteral("application/octet-stream")
                                                               : file.contentType();
            // Only the headers and the closing line break are encoded; the file's bytes go in
            // unchanged.
            parts.append({encoded(QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"%2\"\r\n")
                                      .arg(key, fileName)
                                  + QStringLiteral("Content-Type: %1\r\n\r\n").arg(type),
                                  encoding),
                          file.data() + encoded(newline, encoding)});
            continue;
        }
        // A single value becomes a list of one, so both cases share the loop. Each element gets
        // its own part under the same name, and an empty list adds none.
        const QVariantList elements = it.value().metaType().id() == QMetaType::QVariantList
                                              || it.value().metaType().id() == QMetaType::QStringList
                                          ? it.value().toList()
                                          : QVariantList{it.value()};
        for (const QVariant& element : elements) {
            parts.append({encoded(QStringLiteral("Content-Disposition: form-data; name=\"%1\"\r\n\r\n").arg(key), encoding),
                          encoded(QB::URLRequestParameterDescription(element) + newline, encoding)});
        }
    }
    return parts;
}

} // namespace

namespace QB {
QString URLRequestParameterDescription(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    // QVariant would write booleans as "true" and "false"; the requests send 1 and 0.
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Seventeen significant digits let a double be read back exactly, at the price of longer text:
    // 0.5 stays "0.5", but 0.1 becomes "0.10000000000000001".
    if (value.metaType().id() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

QBURLRequest requestWithURLGETParameters(const QUrl& url, const QVariantMap& parameters)
{
    QUrl target = url;
    if (!parameters.isEmpty()) {
        // The URL's own query is kept in encoded form and the new pairs follow it: "x=1" with a =
        // "b c" becomes "x=1&a=b%20c".
        QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        for (const auto& [name, value] : parameterPairs(parameters)) {
            if (!query.isEmpty())
                query += '&';
            query += name.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
        }
        // The text is already percent-encoded, so it is parsed as such and its escapes are not
        // encoded a second time.
        target.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    QBURLRequest request = makeRequest(target, QByteArrayLiteral("GET"));
    addBasicAuthenticationFromURL(request, url);
    return request;
}

QBURLRequest requestWithURLURLEncodedPOSTParameters(const QUrl& url, const QVariantMap& parameters)
{
    QBURLRequest request = makeRequest(url, QByteArrayLiteral("POST"));
    request.setValue(QByteArrayLiteral("application/x-www-form-urlencoded"), QByteArrayLiteral("Content-Type"));
    if (!parameters.isEmpty()) {
        // These characters stay literal in the body. '&', '+' and '%' are not among them and are
        // escaped, so the value "a&b" is sent as "a%26b" and cannot split into two pairs.
        static const QByteArray kept = QByteArrayLiteral("!$'()*,;=:@/?");
        QByteArrayList pairs;
        for (const auto& [name, value] : parameterPairs(parameters))
            pairs.append(name.toUtf8().toPercentEncoding(kept) + '=' + value.toUtf8().toPercentEncoding(kept));
        request.setHTTPBody(pairs.join('&'));
    }
    addBasicAuthenticationFromURL(request, url);
    return request;
}

QBURLRequest requestWithURLPOSTParameters(const QUrl& url, const QVariantMap& parameters, qint64 encoding)
{
    QBURLRequest request = makeRequest(url, QByteArrayLiteral("POST"));
    // Without parameters the POST has neither a body nor a Content-Type.
    if (parameters.isEmpty())
        return request;
    const QList<Part> parts = multipartParts(parameters, encoding);
    QByteArray boundary;
    // A boundary that occurs inside a part would make the receiver cut it short, so a new one is
    // drawn until no head or content contains it. This is why the parts are built first.
    do {
        boundary = randomBoundary();
    } while (std::any_of(parts.begin(), parts.end(), [&boundary](const Part& part) {
        return part.head.contains(boundary) || part.content.contains(boundary);
    }));
    QByteArray body;
    const QByteArray boundaryLine = encoded(QStringLiteral("--%1\r\n").arg(QString::fromLatin1(boundary)), encoding);
    for (const Part& part : parts)
        body += boundaryLine + part.head + part.content;
    // The closing line needs no line break before it, as the last part's content already ends with
    // one.
    body += encoded(QStringLiteral("--%1--").arg(QString::fromLatin1(boundary)), encoding);
    request.setValue("multipart/form-data; boundary=" + boundary, QByteArrayLiteral("Content-Type"));
    request.setHTTPBody(body);
    return request;
}

void addBasicAuthenticationForUser(QBURLRequest& request, const QString& user, const QString& password)
{
    // Both arguments are filled in by one call, so a "%2" within the user name is not mistaken for
    // the password's place.
    const QByteArray credentials = QStringLiteral("%1:%2").arg(user, password).toUtf8();
    request.setValue("Basic " + base64EncodedString(credentials, false).toLatin1(), QByteArrayLiteral("Authorization"));
}
} // namespace QB
