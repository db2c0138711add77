/*
 * Compares each request that reaches the test server with the head of a queue of expectations and
 * replies from the script. The constructor hooks answer() in as the server's fallback; expect()
 * fills the queue, answer() takes one entry per request, and mismatch() decides whether the two
 * agree. Differences are only collected while requests come in, so a test must call verify() after
 * its last request to turn them, and the expectations left over, into failures.
 */
#include "ZVScriptedHTTPServer.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Splits before decoding, so an encoded "%26" or "%3D" stays inside its name or value. Only the
// first "=" separates: "a=b=c" gives a with "b=c", and "flag" gives the same pair as "flag=".
// Sorting makes order irrelevant to comparisons, while duplicates stay and count.
ZVScriptedHTTPServer::Fields decodedPairs(const QByteArray& encoded)
{
    ZVScriptedHTTPServer::Fields fields;
    for (const QByteArray& pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // "+" is a space only in forms that encode it so; ours always percent-encode "+".
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    std::sort(fields.begin(), fields.end());
    return fields;
}

QString describe(ZVScriptedHTTPServer::Fields fields)
{
    QStringList parts;
    for (const auto& [name, value] : fields)
        parts.append(name + QLatin1Char('=') + value);
    return parts.join(QLatin1Char('&'));
}

} // namespace

ZVScriptedHTTPServer::ZVScriptedHTTPServer()
{
    // The handler captures this, so the object must stay at its address while the server can call
    // it.
    server_.setFallback([this](const Request& request) { return answer(request); });
}

ZVScriptedHTTPServer::Expectation& ZVScriptedHTTPServer::expect(const QByteArray& method, const QByteArray& path,
                                                                const Response& reply)
{
    Expectation expectation;
    expectation.method = method;
    expectation.path = path;
    expectation.reply = reply;
    script_.append(expectation);
    // The reference points into the list: finish the settings before the next expect() call, which
    // may move the elements.
    return script_.last();
}

ZVScriptedHTTPServer::Response ZVScriptedHTTPServer::json(int status, const QByteArray& body)
{
    return Response::text(status, body, "application/json");
}

ZVScriptedHTTPServer::Response ZVScriptedHTTPServer::reset(const QByteArray& body, qsizetype after)
{
    Response response = json(200, body);
    response.dropAfter = after;
    return response;
}

QUrl ZVScriptedHTTPServer::baseURL() const
{
    return server_.url(QStringLiteral("/api/"));
}

ZVScriptedHTTPServer::Fields ZVScriptedHTTPServer::decodedForm(const QByteArray& body)
{
    return decodedPairs(body);
}

ZVScriptedHTTPServer::Fields ZVScriptedHTTPServer::decodedQuery(const QByteArray& target)
{
    const qsizetype question = target.indexOf('?');
    // A target without "?" and one that ends with it both give an empty list.
    return question < 0 ? Fields() : decodedPairs(target.mid(question + 1));
}

ZVScriptedHTTPServer::Response ZVScriptedHTTPServer::answer(const Request& request)
{
    if (script_.isEmpty()) {
        mismatches_.append(QStringLiteral("unexpected request %1 %2")
                               .arg(QString::fromLatin1(request.method), QString::fromLatin1(request.target)));
        return Response::text(599, "unexpected");
    }
    // Taken off the script even when the request turns out wrong, so the next request meets the
    // next expectation and verify() doesn't also report this one as never requested.
    const Expectation expected = script_.takeFirst();
    const QString problem = mismatch(expected, request);
    if (!problem.isEmpty()) {
        mismatches_.append(problem);
        return Response::text(599, "unexpected");
    }
    return expected.reply;
}

// Returns the first difference found, or an empty string for a match. Query, form and JSON are
// checked only when set; a query set to an empty list demands that there be none.
QString ZVScriptedHTTPServer::mismatch(const Expectation& expected, const Request& request) const
{
    const QString where = QStringLiteral("%1 %2: ").arg(QString::fromLatin1(request.method),
                                                        QString::fromLatin1(request.target));
    const QByteArray path = request.target.split('?').first();
    // Expected paths are relative to the base address, so they take no leading slash.
    const QByteArray expectedPath = baseURL().path().toLatin1() + expected.path;
    if (request.method != expected.method || path != expectedPath)
        return where + QStringLiteral("expected %1 %2").arg(QString::fromLatin1(expected.method),
                                                            QString::fromLatin1(expectedPath));
    if (expected.query) {
        Fields wanted = *expected.query;
        std::sort(wanted.begin(), wanted.end());
        if (decodedQuery(request.target) != wanted)
            return where + QStringLiteral("expected query %1").arg(describe(wanted));
    }
    if (expected.form) {
        Fields wanted = *expected.form;
        std::sort(wanted.begin(), wanted.end());
        const Fields sent = decodedForm(request.body);
        if (sent != wanted)
            return where + QStringLiteral("form %1, expected %2").arg(describe(sent), describe(wanted));
    }
    // Compared as parsed values, so whitespace and key order don't matter.
    if (expected.json && QJsonDocument::fromJson(request.body).toVariant() != expected.json->toVariant())
        return where + QStringLiteral("body %1").arg(QString::fromUtf8(request.body));
    for (auto it = expected.headers.constBegin(); it != expected.headers.constEnd(); ++it) {
        // The presence test tells a missing header from one expected to be empty.
        if (!request.headers.contains(it.key().toLower()) || request.header(it.key()) != it.value())
            return where + QStringLiteral("header %1 is \"%2\"")
                               .arg(QString::fromLatin1(it.key()), QString::fromUtf8(request.header(it.key())));
    }
    for (const QByteArray& name : expected.absentHeaders) {
        if (request.headers.contains(name.toLower()))
            return where + QStringLiteral("unexpected header %1").arg(QString::fromLatin1(name));
    }
    return {};
}

void ZVScriptedHTTPServer::verify() const
{
    // ADD_FAILURE doesn't stop the test, so every problem is reported in one run; nothing is
    // cleared, and a second call reports them again.
    for (const QString& problem : mismatches_)
        ADD_FAILURE() << problem.toStdString();
    for (const Expectation& expected : script_)
        ADD_FAILURE() << "never requested: " << expected.method.toStdString() << ' ' << expected.path.toStdString();
}
