#pragma once

#include "platform/QBError.h"

#include <QIcon>
#include <QList>
#include <QPageLayout>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

class QBWebPage;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

inline const QString QBWebViewErrorDomain = QStringLiteral("QBWebViewErrorDomain");

// The framework's HTML view: loads with a completion called exactly once for
// the main frame's finish or failure, loads generated content into an HTML
// template, prints to PDF, and keeps the title, icon and busy state that a
// browser tab shows.
//
// Only one completion is pending: a second load with one replaces the first,
// which is never called. Loads are followed by their loading info, so the late
// end of a replaced load never completes the one that replaced it.
class QBWebView : public QWebEngineView {
    Q_OBJECT
public:
    // A null error for success.
    using CompletionHandler = std::function<void(const QBError& error)>;

    enum ErrorCode {
        LoadFailed = 1,
        Cancelled = 2,      // the view went away with the handler pending
        TemplateMissing = 3,
        PrintFailed = 4,
    };

    explicit QBWebView(QWidget* parent = nullptr);
    // On a page of its own in that profile (null: the default profile).
    explicit QBWebView(QWebEngineProfile* profile, QWidget* parent = nullptr);
    ~QBWebView() override;

    QBWebPage* webPage() const { return page_; }

    QString title() const { return title_; }
    QIcon icon() const { return icon_; }
    bool isProcessing() const { return isProcessing_; }
    bool hasCloseButton() const { return hasCloseButton_; }
    void setHasCloseButton(bool hasCloseButton) { hasCloseButton_ = hasCloseButton; }
    QUrl homeURL() const { return homeURL_; }
    void setHomeURL(const QUrl& url) { homeURL_ = url; }
    bool hasPendingCompletion() const { return static_cast<bool>(completionHandler_); }

    void loadRequest(const QUrl& url, CompletionHandler handler);
    // Pages above largeContentSize bytes of UTF-8 are served through the generated-content
    // scheme (QBGeneratedContentSchemeHandler), which the program registers at start.
    void loadHTMLString(const QString& html, const QUrl& baseURL, CompletionHandler handler);
    static constexpr qsizetype largeContentSize = 1024 * 1024;
    // The template (empty: none) filled with the content, then the view's width,
    // shown as generated content: no scripts, no remote or file requests.
    void loadContent(const QString& content, const QString& templateName, CompletionHandler handler);
    // The HTML resource's text as the content.
    void loadFile(const QString& fileName, const QString& templateName, CompletionHandler handler);

    // "Secure" for an https page, else "Site".
    QIcon schemeIcon() const;
    void goHome();
    // The size of the page's contents, for sizing an off-screen view before printing.
    void sizeToFit();
    // The page as PDF, written whole or not at all.
    void printToPdf(const QString& path, const QPageLayout& layout, CompletionHandler handler);

    // "lib:Name" is the framework's resource, other names the application's;
    // the page's base URL is always the application's resource folder.
    static QString templatePath(const QString& name);
    static QString applicationResourceFolder();
    // ":/app/html" unless set (tests use a folder on disk).
    static void setApplicationResourceFolder(const QString& folder);
    // "{{content}}" and "{{width}}" replaced in one pass: the content is never read as a template.
    static QString fillTemplate(const QString& templateText, const QString& content, double width);

signals:
    void titleDidChange(const QString& title);
    void iconDidChange(const QIcon& icon);
    void processingDidChange(bool processing);

private:
    void setUpPage(QWebEngineProfile* profile);
    void beginLoad(const QUrl& url, CompletionHandler handler);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void loadStarted();
    void loadEnded(const QBError& error);
    void receiveTitle(const QString& title);
    void setTitle(const QString& title);
    void setProcessing(bool processing);
    void completeWith(const QBError& error);
    void dropGeneratedPage();

    QBWebPage* page_ = nullptr;
    QString title_;
    QIcon icon_;
    bool isProcessing_ = false;
    bool hasCloseButton_ = true;
    QUrl homeURL_;
    CompletionHandler completionHandler_;
    // The address of the last load asked for (empty for HTML text) and of the
    // loads it replaced while they ran.
    QUrl currentLoadURL_;
    QList<QUrl> replacedLoadURLs_;
    // The large generated page this view shows, served until the next load.
    QUrl generatedPageURL_;
};
