#pragma once

#include <functional>

#include "controls/web/QBWebViewDelegate.h"

class ZVImportSession;

// The in-app browser's host for statements: a file it finished downloading
// goes to the import session as an opened file would. The session comes from
// the block (the import sheet's, made when needed); nothing happens without one.
class ZVImportBrowserDelegate : public QBWebViewDelegate {
public:
    using SessionProvider = std::function<ZVImportSession*()>;
    // Told after the file became a provider of the session.
    using Handler = std::function<void(ZVImportSession* session)>;

    explicit ZVImportBrowserDelegate(SessionProvider sessionProvider, Handler handler = {})
        : sessionProvider_(std::move(sessionProvider))
        , handler_(std::move(handler))
    {
    }

    // Asked first with a downloaded file: true when it took the file to hand over later
    // (the session's manager is not there yet).
    using Deferral = std::function<bool(const QString& path)>;
    void setDeferral(Deferral deferral) { deferral_ = std::move(deferral); }

    void webViewDidDownloadFile(const QString& path) override;
    // Only a response of an import format (by MIME type, parameters left out, or by the
    // URL's extension) is downloaded, to reach the import sheet; anything else is refused
    // here and stays with the browser.
    DownloadPolicy decidePolicyForDownload(QBWebView* webView, const QString& mimeType, const QUrl& url) override;
    static bool isImportFormat(const QString& mimeType, const QUrl& url);

private:
    SessionProvider sessionProvider_;
    Handler handler_;
    Deferral deferral_;
};
