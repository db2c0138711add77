#pragma once

#include "sync/http/QBURLConnection.h"
#include "sync/http/QBXMLDocument.h"

#include <memory>

inline const QString QBXMLConnectionErrorDomain = QStringLiteral("QBXMLConnectionErrorDomain");
enum QBXMLConnectionErrorCode { QBXMLConnectionXMLError = 1, QBXMLConnectionHTMLError = 2 };

// A connection whose complete body is parsed as an XML document on a worker thread;
// the completion runs on the main thread. No document fails the connection (code 1).
class QBXMLDocumentConnection : public QBURLConnection {
    Q_OBJECT
public:
    static std::shared_ptr<QBXMLDocumentConnection> create(const QBURLRequest& request, CompletionHandler handler);
    using QBURLConnection::QBURLConnection;

    QBXMLDocument* document() const { return document_.get(); }

protected:
    void connectionDidFinishLoading() override;
    void deliverDocument(std::unique_ptr<QBXMLDocument> document, int errorCode);

private:
    std::unique_ptr<QBXMLDocument> document_;
};
