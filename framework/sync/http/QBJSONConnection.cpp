/*
 * Parses the finished body as JSON and ends the connection as loaded or failed.
 */
#include "sync/http/QBJSONConnection.h"

#include "sync/http/QBJSONSerialization.h"

std::shared_ptr<QBJSONConnection> QBJSONConnection::create(const QBURLRequest& request, CompletionHandler handler)
{
    auto connection = std::make_shared<QBJSONConnection>(request, std::move(handler));
    addConnection(connection);
    return connection;
}

void QBJSONConnection::connectionDidFinishLoading()
{
    QBError error;
    std::optional<QVariant> parsed = QBJSONSerialization::JSONObjectWithData(data(), &error);
    if (!parsed) {
        JSONObject_ = QVariant();
        failLoading(error);
        return;
    }
    // Stored before finishLoading(), so that a handler run from there finds it in JSONObject().
    JSONObject_ = std::move(*parsed);
    finishLoading();
}
