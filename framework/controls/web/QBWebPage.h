#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineCertificateError;

// The page of every web view of the framework. It answers the page's
// JavaScript alert, confirm and prompt with the framework's alerts, naming the
// page's origin above the page's text so that no page can speak as the
// program; it refuses certificate errors; it can load generated content with
// JavaScript off and no request leaving for the network or the file system;
// and it lets its owner watch navigations and new windows.
class QBWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Answers whether a navigation may go on (it runs for server redirects too).
    using NavigationFilter = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;
    using WindowFactory = std::function<QWebEnginePage*(WebWindowType type)>;

    explicit QBWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~QBWebPage() override;

    void setNavigationFilter(NavigationFilter filter) { navigationFilter_ = std::move(filter); }
    void setWindowFactory(WindowFactory factory) { windowFactory_ = std::move(factory); }

    // Generated content: scripts off, only qrc:, data: and about: requests.
    bool showsGeneratedContent() const { return showsGeneratedContent_; }
    void setShowsGeneratedContent(bool generated);

    // "scheme://host[:port]" of a URL, the port only when it is not the scheme's own.
    static QString originText(const QUrl& url);

    // Tests trust their throw-away server certificate by its SHA-256 digest;
    // an empty digest trusts nothing again. Nothing else accepts a certificate error.
    static void setTrustedTestCertificateDigest(const QByteArray& sha256);

signals:
    // A certificate error refused: the page load fails with it.
    void certificateRefused(const QUrl& url, const QString& description);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;

private:
    class GeneratedContentInterceptor;
    void handleCertificateError(const QWebEngineCertificateError& error);
    QString informativeText(const QUrl& origin, const QString& message) const;

    NavigationFilter navigationFilter_;
    WindowFactory windowFactory_;
    GeneratedContentInterceptor* interceptor_;
    bool showsGeneratedContent_ = false;
};
