#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>

// An HTTP request as the connections send it: Qt's request (address, headers,
// attributes) with the method and the body that Qt keeps apart from it.
class QBURLRequest {
public:
    QBURLRequest() = default;
    explicit QBURLRequest(const QUrl& url);

    QUrl URL() const { return request_.url(); }
    void setURL(const QUrl& url) { request_.setUrl(url); }

    const QByteArray& HTTPMethod() const { return method_; }
    void setHTTPMethod(const QByteArray& method) { method_ = method; }

    const QByteArray& HTTPBody() const { return body_; }
    void setHTTPBody(const QByteArray& body) { body_ = body; }

    QByteArray valueForHTTPHeaderField(const QByteArray& field) const { return request_.rawHeader(field); }
    // An empty value removes the field.
    void setValue(const QByteArray& value, const QByteArray& field);
    bool hasHeaderField(const QByteArray& field) const { return request_.hasRawHeader(field); }

    // Seconds without a byte before the request fails; 0 leaves Qt's default (none).
    // Every byte restarts it, so a server that drips is bounded only by the deadline.
    int timeoutInterval() const { return request_.transferTimeout() / 1000; }
    void setTimeoutInterval(int seconds) { request_.setTransferTimeout(seconds * 1000); }

    // The most the whole request may take, redirects included; zero takes the
    // connection's default (a minute plus the body's time; a download's follows its
    // expected size).
    std::chrono::milliseconds deadline() const { return deadline_; }
    void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

    // Whether locally cached data is ignored (Qt's AlwaysNetwork load control).
    bool reloadsIgnoringCache() const;
    void setReloadsIgnoringCache(bool ignore);

    QNetworkRequest& networkRequest() { return request_; }
    const QNetworkRequest& networkRequest() const { return request_; }

private:
    QNetworkRequest request_;
    QByteArray method_ = QByteArrayLiteral("GET");
    QByteArray body_;
    std::chrono::milliseconds deadline_{0};
};
