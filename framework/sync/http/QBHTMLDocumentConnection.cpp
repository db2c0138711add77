/*
 * Parses a finished body as HTML and hands the document, with the HTML error code for a failure,
 * to deliverDocument().
 */
#include "sync/http/QBHTMLDocumentConnection.h"

std::shared_ptr<QBHTMLDocumentConnection> QBHTMLDocumentConnection::create(const QBURLRequest& request,
                                                                           CompletionHandler handler)
{
    auto connection = std::make_shared<QBHTMLDocumentConnection>(request, std::move(handler));
    addConnection(connection);
    return connection;
}

void QBHTMLDocumentConnection::connectionDidFinishLoading()
{
    // The parsing lambda captures nothing and works only on the body it is given; delivery alone
    // uses the connection.
    parseInBackground<std::unique_ptr<QBXMLDocument>>(
        [](const QByteArray& body) { return QBXMLDocument::documentWithHTMLData(body); },
        [this](std::unique_ptr<QBXMLDocument> document) { deliverDocument(std::move(document), QBXMLConnectionHTMLError); });
}
