#pragma once

#include "sync/http/QBURLConnection.h"
#include "sync/http/QBXMLNode.h"

#include <memory>

// A connection whose complete body is read by QBXMLParser on a worker thread into a
// nameless root node; the completion runs on the main thread. A parse error fails it.
class QBXMLParserConnection : public QBURLConnection {
    Q_OBJECT
public:
    static std::shared_ptr<QBXMLParserConnection> create(const QBURLRequest& request, CompletionHandler handler);
    using QBURLConnection::QBURLConnection;

    QBXMLNode* document() const { return document_.get(); }

protected:
    void connectionDidFinishLoading() override;

private:
    std::unique_ptr<QBXMLNode> document_;
};
