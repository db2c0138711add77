/*
 * Parses the loaded body into a tree on a worker thread, then finishes or fails the connection
 * according to the result.
 */
#include "sync/http/QBXMLParserConnection.h"

#include "sync/http/QBXMLParser.h"

namespace {

// Brings the tree and its error back from the worker as one value. A null root selects
// failLoading(), and error is read only in that case.
struct ParseResult {
    std::unique_ptr<QBXMLNode> root;
    QBError error;
};

} // namespace

std::shared_ptr<QBXMLParserConnection> QBXMLParserConnection::create(const QBURLRequest& request,
                                                                     CompletionHandler handler)
{
    auto connection = std::make_shared<QBXMLParserConnection>(request, std::move(handler));
    addConnection(connection);
    return connection;
}

void QBXMLParserConnection::connectionDidFinishLoading()
{
    parseInBackground<ParseResult>(
        [](const QByteArray& body) {
            ParseResult result;
            result.root = QBXMLParser::rootNodeFromData(body, &result.error);
            return result;
        },
        [this](ParseResult result) {
            document_ = std::move(result.root);
            if (document_)
                finishLoading();
            else
                failLoading(result.error);
        });
}
