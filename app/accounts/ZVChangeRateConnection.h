#pragma once

#include "sync/http/QBURLConnection.h"

// The request of one change rate: an https GET whose redirects must stay on
// the same scheme and host, and whose answer is a short text (a longer body
// fails the connection).
class ZVChangeRateConnection : public QBURLConnection {
public:
    // Bytes of body accepted; a rate is a short decimal text.
    static constexpr qint64 MaximumBodySize = 1024;

    // The request for the rate of one unit of code in referenceCode, or an
    // invalid request when the service address is not an https address or a
    // code is not 1-10 ASCII letters and digits.
    static QBURLRequest requestForRate(const QUrl& serviceURL, const QString& code, const QString& referenceCode);
    static bool isValidCode(const QString& code);

    // Made, then started or queued by the connection class.
    static std::shared_ptr<ZVChangeRateConnection> start(const QBURLRequest& request, CompletionHandler handler);

    ZVChangeRateConnection(const QBURLRequest& request, CompletionHandler handler);

protected:
    bool connectionWillSendRequest(const QUrl& redirectURL) override;
};
