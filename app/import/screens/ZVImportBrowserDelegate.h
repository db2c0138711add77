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

    void webViewDidDownloadFile(const QString& path) override;

private:
    SessionProvider sessionProvider_;
    Handler handler_;
};
