#pragma once

#include <QUrl>

#include <memory>

#include "import/providers/ZVImportDataProvider.h"

class QBURLConnection;
class QBURLRequest;

// The data provider that reads a statement from a URL: a web address serving
// it (asked from which day on through the "date" query item) or a file. Column
// "URL_dataURL". The stored, compared and logged URL never holds a password:
// one given with the URL moves to the keychain (service "<program> URL Import",
// account the URL without it), and is sent as Basic authentication only over
// https.
class ZVURLImportDataProvider : public ZVImportDataProvider {
    QB_RUNTIME_CLASS(ZVURLImportDataProvider)
public:
    ZVURLImportDataProvider();
    ~ZVURLImportDataProvider() override;

    QString providerDescription() const override;

    const QUrl& dataURL() const { return dataURL_; }
    void setDataURL(const QUrl& url);
    // The stored form: the URL's absolute text.
    QString dataURLText() const { return dataURL_.toString(QUrl::FullyEncoded); }
    void setDataURLText(const QString& text);
    // The password kept for the URL's user, or a null text.
    QString password() const;

    // The download in flight, if any.
    QBURLConnection* connection() const { return connection_.get(); }

    void getDataWithCompletionHandler(const DataHandler& handler) override;

    static QString keychainServiceName();

private:
    QBURLRequest downloadRequest() const;
    void readFile(const QUrl& requestURL, const DataHandler& handler);
    void finishDownload(const QByteArray& bytes, bool failed, const DataHandler& handler);
    void fail(const DataHandler& handler);
    // Takes a password out of the URL into the keychain.
    QUrl withoutPassword(const QUrl& url) const;

    QUrl dataURL_;
    std::shared_ptr<QBURLConnection> connection_;
};
