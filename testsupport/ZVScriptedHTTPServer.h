#pragma once

#include "ZVTestHTTPServer.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

// An HTTPS service that answers an exact script: each expected request (method, path and,
// when given, its query items, form fields, JSON body and headers) with its reply, in order.
// A request that differs from the next expectation, or comes when none is left, is a test
// failure answered with status 599. The throw-away certificate of ZVTestHTTPServer is
// trusted only by this process while the server lives.
class ZVScriptedHTTPServer {
public:
    using Response = ZVTestHTTPServer::Response;
    using Request = ZVTestHTTPServer::Request;
    using Fields = QList<std::pair<QString, QString>>;

    struct Expectation {
        QByteArray method;
        QByteArray path;
        std::optional<Fields> query;     // exact, in any order
        std::optional<Fields> form;      // exact x-www-form-urlencoded fields, in any order
        std::optional<QJsonValue> json;  // the body parsed as JSON
        QMap<QByteArray, QByteArray> headers;  // each must be present with this value
        QList<QByteArray> absentHeaders;
        Response reply;
    };

    ZVScriptedHTTPServer();

    // Appends to the script; answers the expectation for further settings.
    Expectation& expect(const QByteArray& method, const QByteArray& path, const Response& reply);
    static Response json(int status, const QByteArray& body);
    // A reply cut off after some bytes of its announced body.
    static Response reset(const QByteArray& body, qsizetype after);

    // The service address, ending with "/".
    QUrl baseURL() const;
    QUrl url(const QString& pathAndQuery) const { return server_.url(pathAndQuery); }
    ZVTestHTTPServer& server() { return server_; }
    const QList<Request>& requests() const { return server_.requests(); }

    qsizetype pendingCount() const { return script_.size(); }
    const QStringList& mismatches() const { return mismatches_; }
    // Test failures for mismatches and for expectations never met.
    void verify() const;

    static Fields decodedForm(const QByteArray& body);
    static Fields decodedQuery(const QByteArray& target);

private:
    Response answer(const Request& request);
    QString mismatch(const Expectation& expected, const Request& request) const;

    ZVTestHTTPServer server_;
    QList<Expectation> script_;
    QStringList mismatches_;
};
