#pragma once

#include "sync/http/QBXMLDocumentConnection.h"

// The same as QBXMLDocumentConnection with the body parsed as HTML (code 2 on failure).
class QBHTMLDocumentConnection : public QBXMLDocumentConnection {
    Q_OBJECT
public:
    static std::shared_ptr<QBHTMLDocumentConnection> create(const QBURLRequest& request, CompletionHandler handler);
    using QBXMLDocumentConnection::QBXMLDocumentConnection;

protected:
    void connectionDidFinishLoading() override;
};
