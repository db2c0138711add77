/*
 * Parses a finished body as XML through parseInBackground and passes the result to
 * deliverDocument, which ends the connection as loaded or failed.
 */
#include "sync/http/QBXMLDocumentConnection.h"

std::shared_ptr<QBXMLDocumentConnection> QBXMLDocumentConnection::create(const QBURLRequest& request,
                                                                         CompletionHandler handler)
{
    auto connection = std::make_shared<QBXMLDocumentConnection>(request, std::move(handler));
    addConnection(connection);
    return connection;
}

void QBXMLDocumentConnection::connectionDidFinishLoading()
{
    parseInBackground<std::unique_ptr<QBXMLDocument>>(
        [](const QByteArray& body) { return QBXMLDocument::documentWithXMLData(body); },
        [this](std::unique_ptr<QBXMLDocument> document) { deliverDocument(std::move(document), QBXMLConnectionXMLError); });
}

void QBXMLDocumentConnection::deliverDocument(std::unique_ptr<QBXMLDocument> document, int errorCode)
{
    // Stored before either ending runs, so document() already answers when finishLoading is
    // called. A null document selects the failure, the only case that uses errorCode.
    document_ = std::move(document);
    if (document_)
        finishLoading();
    else
        failLoading(QBError(QBXMLConnectionErrorDomain, errorCode, QString()));
}
