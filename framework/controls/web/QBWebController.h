#pragma once

#include "window/QBViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>

class QBTextField;
class QBWebControllerBarView;
class QBWebView;
class QBWebViewDelegate;
class QHBoxLayout;
class QLabel;
class QPrinter;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

// A small tabbed browser that a screen embeds: a bar with the scheme image,
// the address field, home, back/forward, reload/stop and zoom buttons and the
// host's accessory view, a tab bar, and one web view per tab. Downloads go
// into the Downloads folder under safe, new names; finished ones are handed
// to the delegate, failed ones are shown in the browser's window.
class QBWebController : public QBViewController {
    Q_OBJECT
public:
    explicit QBWebController(QBWebViewDelegate* delegate = nullptr, QObject* parent = nullptr);
    ~QBWebController() override;

    QBWebViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QBWebViewDelegate* delegate) { delegate_ = delegate; }
    QString userAgent() const { return userAgent_; }
    // The browser's profile carries it: every view, open or new, sends it.
    void setUserAgent(const QString& userAgent);
    QBWebView* currentWebView() const { return currentWebView_; }
    const QList<QBWebView*>& webViews() const { return webViews_; }
    QWidget* accessoryBarView() const { return accessoryBarView_; }
    void setAccessoryBarView(QWidget* view);
    // The user's Downloads folder unless set (tests use their own).
    QString downloadsFolder() const { return downloadsFolder_; }
    void setDownloadsFolder(const QString& folder) { downloadsFolder_ = folder; }

    QBWebView* createWebViewWithHomeURL(const QUrl& homeURL);
    void selectWebViewWithHomeURL(const QUrl& homeURL);
    void setCurrentWebView(QBWebView* webView);
    void closeWebView(QBWebView* webView);
    void updateUI();

    // Actions of the bar.
    void loadURL(const QString& typed);
    void reload();
    void goHome();
    void navigate(int segment); // 0 back, 1 forward
    void zoom(int segment);     // 0 out, 1 actual size, 2 in
    void print(QBWebView* webView);

    // The outlets.
    QLabel* schemeImageView() const { return schemeImageView_; }
    QBTextField* URLField() const { return URLField_; }
    QToolButton* homeButton() const { return homeButton_; }
    QToolButton* backButton() const { return backButton_; }
    QToolButton* forwardButton() const { return forwardButton_; }
    QToolButton* reloadButton() const { return reloadButton_; }
    QToolButton* zoomOutButton() const { return zoomOutButton_; }
    QToolButton* zoomActualButton() const { return zoomActualButton_; }
    QToolButton* zoomInButton() const { return zoomInButton_; }
    QToolButton* addTabButton() const { return addTabButton_; }
    QTabBar* tabBar() const { return tabBar_; }
    QBWebControllerBarView* barView() const { return barView_; }

    // A typed address as a URL: padded text trimmed, "https://" put before an
    // address without scheme; invalid when it names no host.
    static QUrl URLFromTypedText(const QString& typed);

signals:
    // A download that did not finish, as shown to the user.
    void downloadDidFail(const QString& fileName, const QString& reason);

protected:
    void loadView() override;

private:
    struct Download;
    QToolButton* makeButton(const QString& themeIcon, const QString& fallbackText, const QString& toolTip);
    QWebEngineProfile* profile();
    int tabIndex(QBWebView* webView) const;
    void loadingChanged(QBWebView* webView, const QWebEngineLoadingInfo& info);
    void loadTyped(QBWebView* webView, const QUrl& url, bool fallsBackToHTTP);
    void showAddress(QBWebView* webView);
    QWebEnginePage* openWindow();
    void downloadRequested(QWebEngineDownloadRequest* request);
    void downloadStateChanged(QWebEngineDownloadRequest* request);
    void downloadFailed(const QString& fileName, const QString& reason);
    // A sheet on the browser's window: failures the user must see.
    void showAlert(const QString& title, const QString& message);

    QBWebViewDelegate* delegate_ = nullptr;
    QString userAgent_;
    QPointer<QBWebView> currentWebView_;
    QPointer<QWidget> accessoryBarView_;
    QList<QBWebView*> webViews_;
    QString downloadsFolder_;
    QWebEngineProfile* profile_ = nullptr;
    std::map<QWebEngineDownloadRequest*, std::unique_ptr<Download>> downloads_;
    std::unique_ptr<QPrinter> printer_;

    QBWebControllerBarView* barView_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr;
    QLabel* schemeImageView_ = nullptr;
    QBTextField* URLField_ = nullptr;
    QToolButton* homeButton_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QToolButton* forwardButton_ = nullptr;
    QToolButton* reloadButton_ = nullptr;
    QToolButton* zoomOutButton_ = nullptr;
    QToolButton* zoomActualButton_ = nullptr;
    QToolButton* zoomInButton_ = nullptr;
    QToolButton* addTabButton_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
};
