/*
 * Runs a web log-in and reports its outcome once. The navigation filter set in setUpWebView()
 * hands main-frame navigations to decideNavigation(), which ends the flow, restarts it or lets the
 * page go on. Both ways out, the redirect and the close event, go through complete(), which gives
 * up the handler before calling it. Windows opened by the page are of the same class, share the
 * opener's profile and have no redirect, so they must be gone before that profile is deleted.
 */
#include "controls/web/QBOAuthLoginWindow.h"

#include "controls/web/QBWebPage.h"
#include "controls/web/QBWebView.h"
#include "platform/QBUserDefaults.h"

#include <QCloseEvent>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

Q_LOGGING_CATEGORY(loginLog, "qb.web.login")

int effectivePort(const QUrl& url)
{
    // With the default filled in, an https URL without a port equals one that names 443; other
    // schemes without a port give -1.
    if (url.scheme() == QLatin1String("https"))
        return url.port(443);
    if (url.scheme() == QLatin1String("http"))
        return url.port(80);
    return url.port();
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Parses numeric addresses only and looks nothing up, so any name but "localhost" gives a null
    // address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// An application's own redirect scheme: WebEngine navigates to it (so the
// window sees the navigation) only when the profile handles it; nothing is
// ever served from it.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

void handleRedirectScheme(QWebEngineProfile* profile, const QUrl& redirectURL)
{
    const QByteArray scheme = redirectURL.scheme().toLatin1();
    // Web schemes are WebEngine's own, and a scheme that already has a handler keeps it.
    if (scheme.isEmpty() || scheme == "http" || scheme == "https" || profile->urlSchemeHandler(scheme))
        return;
    if (QWebEngineUrlScheme::schemeByName(scheme).name().isEmpty())
        return; // not registered at start-up: WebEngine cannot navigate to it
    profile->installUrlSchemeHandler(scheme, new RefusingSchemeHandler(profile));
}

} // namespace

QBOAuthLoginWindow::QBOAuthLoginWindow(const QString& title, const QUrl& request, const QUrl& redirectURL,
                                       CompletionHandler completionHandler, QWidget* parent)
    : QWidget(parent, Qt::Window),
      request_(request),
      redirectURL_(redirectURL),
      completionHandler_(std::move(completionHandler)),
      ownProfile_(new QWebEngineProfile) // off the record: nothing of the log-in stays
{
    setUpWindow();
    setWindowTitle(title);
    // Done before the page exists, so the redirect scheme is in place when the first navigation
    // starts.
    handleRedirectScheme(ownProfile_, redirectURL_);
    setUpWebView(ownProfile_);
    if (isAllowedStartURL(request_)) {
        webView_->loadRequest(request_, {});
        return;
    }
    qCWarning(loginLog) << "refused to start a log-in at" << request_.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                        << ": not an https address";
    // On the next turn: the caller has its window then.
    QTimer::singleShot(0, this, [this] { complete(std::nullopt); });
}

QBOAuthLoginWindow::QBOAuthLoginWindow(QWebEngineProfile* profile, QWidget* parent) : QWidget(parent, Qt::Window)
{
    // ownProfile_ stays null here, so the destructor leaves the borrowed profile alone.
    setUpWindow();
    setUpWebView(profile);
}

QBOAuthLoginWindow::~QBOAuthLoginWindow()
{
    // The pages live in our profile: they go before it.
    for (const auto& window : openedWindows_)
        delete window.data();
    delete webView_;
    delete ownProfile_;
}

void QBOAuthLoginWindow::setUpWindow()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(600, 600);
}

void QBOAuthLoginWindow::setUpWebView(QWebEngineProfile* profile)
{
    const QString userAgent = QBUserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("UserAgent"));
    // Without a stored value the profile keeps WebEngine's own user agent.
    if (!userAgent.isEmpty())
        profile->setHttpUserAgent(userAgent);
    webView_ = new QBWebView(profile, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webView_);
    webView_->webPage()->setNavigationFilter(
        [this](const QUrl& url, QWebEnginePage::NavigationType, bool isMainFrame) {
            // Frames inside a page load freely; only the main frame can finish or restart the
            // log-in.
            return !isMainFrame || decideNavigation(url);
        });
    // Log-in pages may open their consent page from a script, which arrives through the window
    // factory below.
    webView_->webPage()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    webView_->webPage()->setWindowFactory([this](QWebEnginePage::WebWindowType) { return openWindow(); });
    connect(webView_->page(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
}

bool QBOAuthLoginWindow::decideNavigation(const QUrl& url)
{
    // The redirect check comes first: a reload URL equal to it never restarts.
    if (matches(url, redirectURL_)) {
        // Comes before close(), whose closeEvent() would otherwise report a log-in without a URL.
        // The window is still used after the handler returns, so the handler must not delete it.
        complete(url);
        close();
        // Refusing the navigation means that the redirect address itself is never loaded; only its
        // URL is passed on.
        return false;
    }
    if (matches(url, reloadURL_)) {
        // Deferred so that the new load starts after this navigation has been refused, not from
        // inside the decision.
        QTimer::singleShot(0, this, &QBOAuthLoginWindow::reload);
        return false;
    }
    return true;
}

QWebEnginePage* QBOAuthLoginWindow::openWindow()
{
    auto* window = new QBOAuthLoginWindow(webView_->page()->profile(), this);
    openedWindows_.append(window);
    window->show();
    window->raise();
    window->activateWindow();
    // WebEngine loads the requested address into the page returned here.
    return window->webView()->page();
}

QList<QBOAuthLoginWindow*> QBOAuthLoginWindow::openedWindows() const
{
    QList<QBOAuthLoginWindow*> windows;
    // Closed windows stay in the list, hidden, until this window goes, so both the pointer and the
    // visibility are checked.
    for (const auto& window : openedWindows_)
        if (window && window->isVisible())
            windows.append(window);
    return windows;
}

void QBOAuthLoginWindow::reload()
{
    // Checked again because a refused request stays stored; in a window opened by a page the
    // request is empty and nothing loads.
    if (isAllowedStartURL(request_))
        webView_->loadRequest(request_, {});
}

bool QBOAuthLoginWindow::matches(const QUrl& url, const QUrl& reference)
{
    // Unset redirect and reload URLs have no host, so they end here and never trigger anything.
    if (url.host().isEmpty() || reference.host().isEmpty())
        return false;
    return url.scheme().compare(reference.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(reference.host(), Qt::CaseInsensitive) == 0
           && effectivePort(url) == effectivePort(reference) && url.path() == reference.path();
}

bool QBOAuthLoginWindow::isAllowedStartURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopback(url.host());
}

void QBOAuthLoginWindow::closeEvent(QCloseEvent* event)
{
    // Does nothing after a redirect, as the handler has already been given up.
    complete(std::nullopt);
    QWidget::closeEvent(event);
}

void QBOAuthLoginWindow::complete(const std::optional<QUrl>& url)
{
    if (!completionHandler_)
        return;
    // Taken out before the call, so a handler that closes the window cannot be called twice. A
    // moved-from std::function has no defined content, hence the explicit null.
    auto handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    handler(url);
}
