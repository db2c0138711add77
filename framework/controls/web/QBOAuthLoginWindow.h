#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QBWebView;
class QWebEnginePage;
class QWebEngineProfile;

// A 600 × 600 window in which the user goes through an outside service's
// log-in or consent pages. Every navigation of its page, server redirects
// included, is checked: reaching the redirect URL ends the flow (the handler
// gets the whole URL reached, once, and the window closes), reaching the
// reload URL starts over with the start request. Closing the window first
// gives the handler no URL, once.
//
// The window has a web profile of its own, apart from the browser's, and
// starts only from https addresses (http only on loopback). The window is not
// deleted when closed: its owner keeps or drops it.
class QBOAuthLoginWindow : public QWidget {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(const std::optional<QUrl>& url)>;

    QBOAuthLoginWindow(const QString& title, const QUrl& request, const QUrl& redirectURL,
                       CompletionHandler completionHandler, QWidget* parent = nullptr);
    ~QBOAuthLoginWindow() override;

    QUrl request() const { return request_; }
    QUrl redirectURL() const { return redirectURL_; }
    QUrl reloadURL() const { return reloadURL_; }
    void setReloadURL(const QUrl& url) { reloadURL_ = url; }
    bool hasPendingCompletion() const { return static_cast<bool>(completionHandler_); }
    QBWebView* webView() const { return webView_; }
    // Windows the page opened, still open.
    QList<QBOAuthLoginWindow*> openedWindows() const;

    // Loads the start request again.
    void reload();

    // Same scheme, host, effective port and path; query and fragment aside.
    // A URL without a host never matches.
    static bool matches(const QUrl& url, const QUrl& reference);
    // https, or http to a loopback address.
    static bool isAllowedStartURL(const QUrl& url);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A window opened by a page: no redirect, no reload, no handler.
    QBOAuthLoginWindow(QWebEngineProfile* profile, QWidget* parent);
    void setUpWindow();
    void setUpWebView(QWebEngineProfile* profile);
    bool decideNavigation(const QUrl& url);
    QWebEnginePage* openWindow();
    void complete(const std::optional<QUrl>& url);

    QUrl request_;
    QUrl redirectURL_;
    QUrl reloadURL_;
    CompletionHandler completionHandler_;
    QWebEngineProfile* ownProfile_ = nullptr;
    QBWebView* webView_ = nullptr;
    QList<QPointer<QBOAuthLoginWindow>> openedWindows_;
};
