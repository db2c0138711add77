#pragma once

#include "sync/http/QBURLConnection.h"

#include <QVariant>

// A connection whose complete body is read as JSON (QBJSONSerialization) on the thread
// that delivers its events. An empty or malformed body fails the connection.
class QBJSONConnection : public QBURLConnection {
    Q_OBJECT
public:
    static std::shared_ptr<QBJSONConnection> create(const QBURLRequest& request, CompletionHandler handler);
    using QBURLConnection::QBURLConnection;

    // The parsed body; null before it was read or when it did not parse.
    const QVariant& JSONObject() const { return JSONObject_; }

protected:
    void connectionDidFinishLoading() override;

private:
    QVariant JSONObject_;
};
