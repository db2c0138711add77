/*
 * Drives a small tabbed browser: an address bar with buttons, one web view per tab, one shared
 * profile, and downloads. A tab stores its web view as tab data, and this link, not the index,
 * leads from one to the other, because tabs can be moved. createWebViewWithHomeURL() builds and
 * wires a view, setCurrentWebView() shows it, and closeWebView() undoes both. Signals from the
 * views end in updateUI(), showAddress() and the delegate, which may be null. A download is
 * recorded before it is accepted, and its state changes then carry it to the final move or to a
 * failure report.
 */
#include "controls/web/QBWebController.h"

#include "controls/QBAlert.h"
#include "controls/QBTextField.h"
#include "controls/web/QBDownloadFileName.h"
#include "controls/web/QBWebControllerBarView.h"
#include "controls/web/QBWebPage.h"
#include "controls/web/QBWebView.h"
#include "controls/web/QBWebViewDelegate.h"
#include "platform/QBLocalizedString.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>

#include <algorithm>

namespace {

// These limits match the range of zoom factors that WebEngine accepts.
constexpr double MinimumZoom = 0.25;
constexpr double MaximumZoom = 5.0;
constexpr double ZoomStep = 1.2;
constexpr int AccessoryMargin = 8;
constexpr int TabWidth = 300;
constexpr int MinimumTabWidth = 80;

bool startsWithWebScheme(const QString& text)
{
    // Only these two prefixes count as typed schemes; text with another one is treated as having
    // none.
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QIcon themeIcon(const QString& name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

// Tabs share the bar evenly, each TabWidth wide while there is room, as a
// browser's do; when many are open they narrow before the bar scrolls.
class BrowserTabBar : public QTabBar {
protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        // A bar 900 wide gives two tabs 300 each (450 capped), six tabs 150 each, and twenty tabs
        // 80 each (45 raised), which no longer fit.
        const int shared = count() > 0 ? width() / count() : TabWidth;
        size.setWidth(std::clamp(shared, MinimumTabWidth, TabWidth));
        return size;
    }
    QSize minimumTabSizeHint(int index) const override
    {
        // The same lower limit as above, so the bar does not squeeze a tab below it.
        return {MinimumTabWidth, QTabBar::tabSizeHint(index).height()};
    }
};

} // namespace

// A running download: WebEngine writes into a private folder inside the
// Downloads folder; the finished file moves out under a new name.
struct QBWebController::Download {
    // Destroying the record deletes this folder with whatever is still in it.
    std::unique_ptr<QTemporaryDir> folder;
    QString fileName;
    // Set once an interruption has been reported, so the cancellation that follows it is not
    // reported as well.
    bool failed = false;
};

QBWebController::QBWebController(QBWebViewDelegate* delegate, QObject* parent)
    : QBViewController(parent),
      delegate_(delegate),
      downloadsFolder_(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
{
}

QBWebController::~QBWebController()
{
    // The view may have gone first, with the screen it was placed in, and the web views
    // and their tab bar with it: nothing of them is left to close.
    if (tabBar_ && !isViewLoaded())
        webViews_.clear();
    // Iterates over a copy, because closeWebView() takes the view out of webViews_.
    for (QBWebView* webView : QList<QBWebView*>(webViews_))
        closeWebView(webView);
    for (auto& [request, download] : downloads_)
        request->cancel();
    downloads_.clear();
    // Comes after the web views, since WebEngine needs a profile to outlive its pages. It is null,
    // and harmless to delete, if no view was ever made.
    delete profile_;
}

QWebEngineProfile* QBWebController::profile()
{
    // Off the record and the browser's own: bank sessions end with it.
    if (!profile_) {
        // Made on first use and then shared by the tabs, so a log-in in one tab holds in the
        // others.
        profile_ = new QWebEngineProfile;
        if (!userAgent_.isEmpty())
            profile_->setHttpUserAgent(userAgent_);
        connect(profile_, &QWebEngineProfile::downloadRequested, this, &QBWebController::downloadRequested);
    }
    return profile_;
}

void QBWebController::setUserAgent(const QString& userAgent)
{
    if (userAgent == userAgent_)
        return;
    // Stored first, because profile() may create the profile here and reads this value.
    userAgent_ = userAgent;
    profile()->setHttpUserAgent(userAgent);
}

QToolButton* QBWebController::makeButton(const QString& iconName, const QString& fallbackText, const QString& toolTip)
{
    // Has no parent yet; the layout it is added to gives it one.
    auto* button = new QToolButton;
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        button->setText(fallbackText);
    else
        button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

void QBWebController::loadView()
{
    auto* view = new QWidget;
    // The browser keeps the light look whatever the desktop's.
    view->setPalette(QApplication::style()->standardPalette());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barView_ = new QBWebControllerBarView;
    barLayout_ = new QHBoxLayout(barView_);
    barLayout_->setContentsMargins(AccessoryMargin, 4, AccessoryMargin, 4);
    schemeImageView_ = new QLabel;
    schemeImageView_->setFixedSize(16, 16);
    schemeImageView_->setScaledContents(true);
    URLField_ = new QBTextField;
    URLField_->setEditable(true);
    URLField_->setBezeled(true);
    homeButton_ = makeButton(QStringLiteral("go-home"), QStringLiteral("⌂"), QStringLiteral("Home"));
    backButton_ = makeButton(QStringLiteral("go-previous"), QStringLiteral("◀"), QStringLiteral("Back"));
    forwardButton_ = makeButton(QStringLiteral("go-next"), QStringLiteral("▶"), QStringLiteral("Forward"));
    // Gets its icon from updateUI(), which switches it between stop and reload.
    reloadButton_ = new QToolButton;
    reloadButton_->setAutoRaise(true);
    zoomOutButton_ = makeButton(QStringLiteral("zoom-out"), QStringLiteral("−"), QStringLiteral("Zoom Out"));
    zoomActualButton_ = makeButton(QStringLiteral("zoom-original"), QStringLiteral("="), QStringLiteral("Actual Size"));
    zoomInButton_ = makeButton(QStringLiteral("zoom-in"), QStringLiteral("+"), QStringLiteral("Zoom In"));
    for (QWidget* widget : std::initializer_list<QWidget*>{schemeImageView_, URLField_, homeButton_, backButton_,
                                                            forwardButton_, reloadButton_, zoomOutButton_,
                                                            zoomActualButton_, zoomInButton_})
        barLayout_->addWidget(widget, widget == URLField_ ? 1 : 0, Qt::AlignVCenter);
    layout->addWidget(barView_);

    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabBar_ = new BrowserTabBar;
    tabBar_->setTabsClosable(true);
    tabBar_->setMovable(true); // moves within the bar; a QTabBar never tears a tab off
    tabBar_->setExpanding(false);
    tabBar_->setElideMode(Qt::ElideRight);
    addTabButton_ = makeButton(QStringLiteral("tab-new"), QStringLiteral("+"), QStringLiteral("New Tab"));
    tabs->addWidget(tabBar_, 1);
    tabs->addWidget(addTabButton_);
    layout->addLayout(tabs);
    stack_ = new QStackedWidget;
    layout->addWidget(stack_, 1);
    // Must come before the calls at the end, as setAccessoryBarView() asks for view() itself.
    setView(view);

    connect(URLField_, &QBTextField::action, this, [this] { loadURL(URLField_->text()); });
    connect(homeButton_, &QToolButton::clicked, this, &QBWebController::goHome);
    connect(backButton_, &QToolButton::clicked, this, [this] { navigate(0); });
    connect(forwardButton_, &QToolButton::clicked, this, [this] { navigate(1); });
    connect(reloadButton_, &QToolButton::clicked, this, &QBWebController::reload);
    connect(zoomOutButton_, &QToolButton::clicked, this, [this] { zoom(0); });
    connect(zoomActualButton_, &QToolButton::clicked, this, [this] { zoom(1); });
    connect(zoomInButton_, &QToolButton::clicked, this, [this] { zoom(2); });
    connect(addTabButton_, &QToolButton::clicked, this,
            [this] { setCurrentWebView(createWebViewWithHomeURL(QUrl())); });
    connect(tabBar_, &QTabBar::tabCloseRequested, this, [this](int index) {
        // A tab without a web view would give null here, which closeWebView() ignores.
        closeWebView(qobject_cast<QBWebView*>(tabBar_->tabData(index).value<QObject*>()));
    });
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 when the bar has no current tab.
        if (index >= 0)
            setCurrentWebView(qobject_cast<QBWebView*>(tabBar_->tabData(index).value<QObject*>()));
    });
    // Places an accessory that was set before the view existed; with none set it returns at once.
    setAccessoryBarView(accessoryBarView_);
    updateUI();
}

// Builds a web view with its tab and connections but neither shows nor loads it. The caller
// decides on that, usually through setCurrentWebView().
QBWebView* QBWebController::createWebViewWithHomeURL(const QUrl& homeURL)
{
    auto* webView = new QBWebView(profile());
    webView->setHomeURL(homeURL);
    webViews_.append(webView);
    // Called for its side effect: it loads the view, so that stack_ and tabBar_ exist below.
    view(); // the tab bar
    stack_->addWidget(webView);
    // The first tab added to an empty bar becomes current by itself, and the signal would load the
    // home page too early.
    const QSignalBlocker blocker(tabBar_); // made current by the caller, not by the tab bar
    const int index = tabBar_->addTab(webView->title().isEmpty() ? QBFrameworkLocalizedString(QStringLiteral("Untitled"))
                                                                  : webView->title());
    tabBar_->setTabData(index, QVariant::fromValue(static_cast<QObject*>(webView)));

    connect(webView->page(), &QWebEnginePage::loadingChanged, this,
            [this, webView](const QWebEngineLoadingInfo& info) { loadingChanged(webView, info); });
    connect(webView, &QBWebView::titleDidChange, this, [this, webView](const QString& title) {
        // Looked up on each signal, as the tab may have moved since the connection was made.
        const int tab = tabIndex(webView);
        if (tab < 0)
            return;
        tabBar_->setTabText(tab, title);
        tabBar_->setTabToolTip(tab, title);
    });
    connect(webView, &QBWebView::iconDidChange, this, [this, webView](const QIcon& icon) {
        if (const int tab = tabIndex(webView); tab >= 0)
            tabBar_->setTabIcon(tab, icon);
    });
    connect(webView->page(), &QWebEnginePage::urlChanged, this, [this, webView] {
        // Tabs in the background navigate too, and must not overwrite the address shown for the
        // current one.
        if (webView == currentWebView_)
            showAddress(webView);
        updateUI();
    });
    connect(webView->webPage(), &QBWebPage::certificateRefused, this, [this](const QUrl& url, const QString& reason) {
        showAlert(QBFrameworkLocalizedString(QStringLiteral("CertificateRefused")),
                  QBFrameworkLocalizedString(QStringLiteral("CertificateRefusedReason"))
                      .arg(QBWebPage::originText(url), reason));
    });
    connect(webView->page(), &QWebEnginePage::windowCloseRequested, this, [this, webView] { closeWebView(webView); });
    connect(webView->page(), &QWebEnginePage::printRequested, this, [this, webView] { print(webView); });
    // Pages asking to move or resize their window (geometryChangeRequested) are not heard.
    webView->webPage()->setWindowFactory([this](QWebEnginePage::WebWindowType) { return openWindow(); });
    return webView;
}

// Answers a page's request for a new window with a new current tab; WebEngine loads the target
// into the returned page.
QWebEnginePage* QBWebController::openWindow()
{
    QBWebView* webView = createWebViewWithHomeURL(QUrl());
    setCurrentWebView(webView);
    return webView->page();
}

int QBWebController::tabIndex(QBWebView* webView) const
{
    // Before the view is loaded there are no tabs; -1 also stands for a web view without a tab.
    if (!tabBar_)
        return -1;
    for (int index = 0; index < tabBar_->count(); ++index)
        if (tabBar_->tabData(index).value<QObject*>() == webView)
            return index;
    return -1;
}

void QBWebController::selectWebViewWithHomeURL(const QUrl& homeURL)
{
    for (QBWebView* webView : webViews_) {
        // Compared as text, so an empty home URL finds the first tab that has no home page.
        if (webView->homeURL().toString() == homeURL.toString()) {
            setCurrentWebView(webView);
            return;
        }
    }
    setCurrentWebView(createWebViewWithHomeURL(homeURL));
}

// Makes a view current, or none when given null: the delegate hears of it first, then address,
// buttons, stack and tab bar follow.
void QBWebController::setCurrentWebView(QBWebView* webView)
{
    // Also ends the round trip when the tab bar reports a view that is already current.
    if (webView == currentWebView_)
        return;
    currentWebView_ = webView;
    if (delegate_)
        delegate_->webViewWillShow(webView);
    // Loads the view if need be; showAddress() uses its widgets without a check.
    view();
    showAddress(webView);
    updateUI();
    // A tab opens its home page only when first shown; one that has a URL already keeps its page.
    if (webView && webView->url().isEmpty())
        webView->goHome();
    if (webView) {
        stack_->setCurrentWidget(webView);
        // The tab bar follows the choice here and must not report it back as a new one.
        const QSignalBlocker blocker(tabBar_);
        tabBar_->setCurrentIndex(tabIndex(webView));
    }
}

// Null clears the icon and the field, for the time when no tab is current.
void QBWebController::showAddress(QBWebView* webView)
{
    schemeImageView_->setPixmap(webView ? webView->schemeIcon().pixmap(16, 16) : QPixmap());
    URLField_->setText(webView ? webView->url().toString() : QString());
}

// Takes the view out of the current state, the list, the tab bar and the signals, in this order,
// and deletes it last.
void QBWebController::closeWebView(QBWebView* webView)
{
    // Only the pointer value is compared, so a view that was closed before is ignored without
    // being touched.
    if (!webView || !webViews_.contains(webView))
        return;
    // Keeps currentWebView_ from pointing at a deleted view; the delegate gets null, and address
    // and buttons are reset.
    if (webView == currentWebView_)
        setCurrentWebView(nullptr);
    webViews_.removeOne(webView);
    if (const int tab = tabIndex(webView); tab >= 0) {
        const QSignalBlocker blocker(tabBar_);
        tabBar_->removeTab(tab);
    }
    // The connected lambdas hold the bare view pointer, so signals sent while the page is torn
    // down must not reach them.
    webView->page()->disconnect(this);
    webView->disconnect(this);
    delete webView;
}

void QBWebController::updateUI()
{
    // Can be called before the view is loaded, for example through zoom(); there are no buttons to
    // update then.
    if (!reloadButton_)
        return;
    QBWebView* webView = currentWebView_;
    const bool loading = webView && webView->isProcessing();
    reloadButton_->setEnabled(webView);
    reloadButton_->setIcon(loading ? themeIcon(QStringLiteral("process-stop"), QStyle::SP_BrowserStop)
                                   : themeIcon(QStringLiteral("view-refresh"), QStyle::SP_BrowserReload));
    homeButton_->setEnabled(webView && !webView->homeURL().isEmpty());
    backButton_->setEnabled(webView && webView->history()->canGoBack());
    forwardButton_->setEnabled(webView && webView->history()->canGoForward());
    const double factor = webView ? webView->zoomFactor() : 1.0;
    // The tolerance absorbs rounding: multiplying by 1.2 and dividing again need not give exactly
    // 1.0.
    zoomOutButton_->setEnabled(webView && factor > MinimumZoom + 1e-6);
    zoomActualButton_->setEnabled(webView && std::abs(factor - 1.0) > 1e-6);
    zoomInButton_->setEnabled(webView && factor < MaximumZoom - 1e-6);
}

// Reads the address field's text as a web address, or gives an empty URL when it cannot be one.
// "host/page" becomes an https URL, while "two words" is refused.
QUrl QBWebController::URLFromTypedText(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(' ')))
        return {};
    // The scheme is put in front before parsing, because QUrl would take the "host" of "host:8080"
    // for a scheme.
    const QUrl url(startsWithWebScheme(text) ? text : QStringLiteral("https://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url;
}

void QBWebController::loadURL(const QString& typed)
{
    const QUrl url = URLFromTypedText(typed);
    if (!url.isValid()) {
        QApplication::beep();
        return;
    }
    // Decides on the fallback: whoever typed https explicitly is never moved to http.
    const bool schemeTyped = startsWithWebScheme(typed.trimmed());
    if (!currentWebView_) {
        // The typed address also becomes the new tab's home page.
        QBWebView* webView = createWebViewWithHomeURL(url);
        // Made current without going home: the typed load below does it, with its fallback.
        currentWebView_ = webView;
        if (delegate_)
            delegate_->webViewWillShow(webView);
        stack_->setCurrentWidget(webView);
        // As in setCurrentWebView(), the tab bar is only told; its signal would call back for a
        // choice already made.
        const QSignalBlocker blocker(tabBar_);
        tabBar_->setCurrentIndex(tabIndex(webView));
    }
    loadTyped(currentWebView_, url, !schemeTyped);
}

// Loads the address and, if allowed, tries it a second time over plain http when no connection
// came about.
void QBWebController::loadTyped(QBWebView* webView, const QUrl& url, bool fallsBackToHTTP)
{
    // The tab may be closed before the load ends, and the callback then finds null.
    QPointer<QBWebView> target = webView;
    webView->loadRequest(url, [target, url, fallsBackToHTTP](const QBError& error) {
        // Only failures to connect qualify. A refused certificate, a failed name lookup or an HTTP
        // status such as 404 has another domain and is not retried.
        const bool noConnection = !error.isNull()
                                  && error.userInfo().value(QStringLiteral("domain")).toInt()
                                         == QWebEngineLoadingInfo::ConnectionErrorDomain;
        if (!target || !fallsBackToHTTP || !noConnection)
            return;
        // No TLS on that host: the address as it was typed, over http.
        QUrl plain = url;
        // Only the scheme changes, so a typed port stays: "host:8080" is tried on 8080 again.
        plain.setScheme(QStringLiteral("http"));
        // True when loadURL() made the tab for this address; otherwise Home would keep leading to
        // the https address that failed.
        if (target->homeURL() == url)
            target->setHomeURL(plain);
        // The empty callback ends the chain, so a second failure is not followed by another try.
        target->loadRequest(plain, {});
    });
    if (webView == currentWebView_)
        showAddress(webView);
    updateUI();
}

// One button does both, matching the icon from updateUI(): it stops a running load and reloads
// otherwise.
void QBWebController::reload()
{
    if (!currentWebView_)
        return;
    if (currentWebView_->isProcessing())
        currentWebView_->stop();
    else
        currentWebView_->reload();
}

void QBWebController::goHome()
{
    if (currentWebView_)
        currentWebView_->goHome();
}

// Segment 0 goes back and 1 forward; other values do nothing.
void QBWebController::navigate(int segment)
{
    if (!currentWebView_)
        return;
    if (segment == 0)
        currentWebView_->back();
    else if (segment == 1)
        currentWebView_->forward();
}

// Segment 0 zooms out, 1 returns to actual size and 2 zooms in. From 1.0 the steps run 1.2, 1.44,
// 1.728 and so on; the ninth would be 5.16 and is held at 5.0.
void QBWebController::zoom(int segment)
{
    if (currentWebView_) {
        const double factor = currentWebView_->zoomFactor();
        if (segment == 0)
            currentWebView_->setZoomFactor(std::max(MinimumZoom, factor / ZoomStep));
        else if (segment == 1)
            currentWebView_->setZoomFactor(1.0);
        else if (segment == 2)
            currentWebView_->setZoomFactor(std::min(MaximumZoom, factor * ZoomStep));
    }
    // No zoom signal is connected, so the buttons are refreshed from here.
    updateUI();
}

void QBWebController::print(QBWebView* webView)
{
    // Kept as a member, so the page setup chosen once is offered again for the next print.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPageSetupDialog setup(printer_.get(), webView->window());
    // Cancelling the page setup cancels the print.
    if (setup.exec() != QDialog::Accepted)
        return;
    printer_->setDocName(webView->title());
    webView->print(printer_.get());
}

// Puts a caller's widget at the end of the bar, replacing the previous one. It may be called
// before the view is loaded.
void QBWebController::setAccessoryBarView(QWidget* accessory)
{
    // Nothing to do when the same accessory already sits in the bar, or when there was none and
    // none is wanted.
    if (isViewLoaded() && accessory == accessoryBarView_ && (!accessory || accessory->parent() == barView_))
        return;
    if (accessoryBarView_ && accessoryBarView_ != accessory) {
        // Without a loaded view there is no layout to take the old accessory from.
        barLayout_ ? barLayout_->removeWidget(accessoryBarView_) : void();
        // Removing a widget from a layout leaves its parent in place, so it is detached here; it
        // is not deleted.
        accessoryBarView_->setParent(nullptr);
    }
    // Stored before view(), which may run loadView(), and that places the stored accessory itself.
    accessoryBarView_ = accessory;
    view();
    // Adding to the layout makes barView_ the parent, so an accessory that loadView() has just
    // placed is not added twice.
    if (accessory && accessory->parent() != barView_) {
        barLayout_->addSpacing(AccessoryMargin);
        barLayout_->addWidget(accessory, 0, Qt::AlignVCenter);
    }
}

// Refreshes the bar for a load's start and end and passes the event to the delegate, for
// background tabs too.
void QBWebController::loadingChanged(QBWebView* webView, const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        if (webView == currentWebView_)
            showAddress(webView);
        updateUI();
        if (delegate_)
            delegate_->webViewDidStartLoad(webView);
        return;
    }
    if (webView == currentWebView_)
        showAddress(webView);
    updateUI();
    if (!delegate_)
        return;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        delegate_->webViewDidFinishLoad(webView);
    else
        delegate_->webViewDidFailLoad(webView, QBError(QBWebViewErrorDomain, QBWebView::LoadFailed, info.errorString(),
                                                       {{QStringLiteral("URL"), info.url()}}));
}

void QBWebController::downloadRequested(QWebEngineDownloadRequest* request)
{
    // Stays null when the download comes from a page of no tab, and the delegate is then asked
    // with null.
    QBWebView* webView = nullptr;
    for (QBWebView* candidate : webViews_)
        if (candidate->page() == request->page())
            webView = candidate;
    if (delegate_) {
        const auto policy = delegate_->decidePolicyForDownload(webView, request->mimeType(), request->url());
        // Both policies end the download here; with any other, or without a delegate, it goes on
        // to a file.
        if (policy == QBWebViewDelegate::DownloadPolicy::Ignore || policy == QBWebViewDelegate::DownloadPolicy::Use) {
            request->cancel();
            return;
        }
    }
    auto download = std::make_unique<Download>();
    // The server's suggestion is reduced to a plain file name before it becomes part of a path.
    download->fileName = QBDownloadFileName::safeComponent(request->suggestedFileName());
    // QTemporaryDir does not create missing parent folders, so the Downloads folder has to exist
    // first.
    QDir().mkpath(downloadsFolder_);
    // Being inside the Downloads folder, it is normally on the same file system, so the finished
    // file can be renamed instead of copied. The X's are replaced by random characters, which
    // keeps two downloads of the same name apart.
    download->folder = std::make_unique<QTemporaryDir>(QDir(downloadsFolder_).filePath(QStringLiteral(".download-XXXXXX")));
    if (!download->folder->isValid()) {
        request->cancel();
        downloadFailed(download->fileName, download->folder->errorString());
        return;
    }
    // WebEngine takes folder and name only before the request is accepted.
    request->setDownloadDirectory(download->folder->path());
    request->setDownloadFileName(download->fileName);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this,
            [this, request](QWebEngineDownloadRequest::DownloadState) { downloadStateChanged(request); });
    // Recorded before accept(), so that the first state change already finds its entry.
    downloads_[request] = std::move(download);
    request->accept();
}

// Follows a download to its end. Completion moves the file out, a cancellation is reported, and an
// interruption is reported and turned into a cancellation, which brings the request back here a
// second time.
void QBWebController::downloadStateChanged(QWebEngineDownloadRequest* request)
{
    const auto state = request->state();
    const auto found = downloads_.find(request);
    // A request whose end has been handled is no longer in the map, and later signals for it are
    // ignored.
    if (found == downloads_.end())
        return;
    Download& download = *found->second;
    if (state == QWebEngineDownloadRequest::DownloadInterrupted) {
        // An interrupted download keeps its partial file for a resume that
        // never comes: cancelling lets WebEngine drop it, then its folder goes.
        if (!download.failed) {
            download.failed = true;
            downloadFailed(download.fileName, request->interruptReasonString());
        }
        // This can re-enter the method with the cancelled state and erase the entry, so download
        // is not used after it.
        request->cancel();
        return;
    }
    if (state != QWebEngineDownloadRequest::DownloadCompleted && state != QWebEngineDownloadRequest::DownloadCancelled)
        return;
    // Leaves the map before anything is reported, while this local keeps the private folder alive
    // until the file has been moved out of it.
    std::unique_ptr<Download> ended = std::move(found->second);
    downloads_.erase(found);
    if (state == QWebEngineDownloadRequest::DownloadCancelled) {
        // A download that was interrupted first has been reported already.
        if (!ended->failed)
            downloadFailed(ended->fileName, QStringLiteral("The download was cancelled."));
        return; // the private folder goes with what it held
    }
    QBError error;
    // Asks the request for folder and name, so the path is the one WebEngine really wrote to.
    const QString source = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
    const QString path = QBDownloadFileName::moveIntoFolder(source, downloadsFolder_, ended->fileName, &error);
    // The file stays in the private folder when the move fails, and is deleted with it on return.
    if (path.isEmpty()) {
        downloadFailed(ended->fileName, error.message());
        return;
    }
    if (delegate_)
        delegate_->webViewDidDownloadFile(path);
}

void QBWebController::downloadFailed(const QString& fileName, const QString& reason)
{
    // The signal comes before the alert, so listeners hear of the failure whether or not the user
    // has read it.
    emit downloadDidFail(fileName, reason);
    showAlert(QBFrameworkLocalizedString(QStringLiteral("DownloadFailed")),
              QBFrameworkLocalizedString(QStringLiteral("DownloadFailedReason")).arg(fileName, reason));
}

// Shows a message over the browser's window; view() loads the view first if there is none yet.
void QBWebController::showAlert(const QString& title, const QString& message)
{
    auto* alert = new QBAlert(title, message, QString(), {}, view()->window());
    // The alert deletes itself when closed, so no pointer to it is kept.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(view()->window(), {});
}
