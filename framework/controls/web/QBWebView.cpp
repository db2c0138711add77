/*
 * Starts the view's loads and follows them to their end. loadFile reads a resource for
 * loadContent, which fills a template for loadHTMLString; that one hands the text to WebEngine
 * directly or, when it is large, through the generated-content scheme. A load records its address
 * and handler in beginLoad before WebEngine is asked, and loadingChanged later matches the
 * reported end to that record and calls completeWith. The busy flag, the current address and the
 * list of replaced addresses must therefore change together, in that order of calls.
 */
#include "controls/web/QBWebView.h"

#include "controls/QBImageExtensions.h"
#include "controls/web/QBGeneratedContentSchemeHandler.h"
#include "controls/web/QBWebPage.h"
#include "foundation/QBHTMLTemplate.h"
#include "platform/QBLocalizedString.h"

#include <QFile>
#include <QPixmap>
#include <QSaveFile>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// Hands out a reference, so the public setter assigns straight into the one folder shared by all
// views. Being a local static, it is built on first use and does not depend on the start order of
// other globals.
QString& applicationFolder()
{
    static QString folder = QStringLiteral(":/app/html");
    return folder;
}

QString untitled() { return QBFrameworkLocalizedString(QStringLiteral("Untitled")); }

// The closing slash makes relative links resolve inside the folder: ":/app/html" becomes
// "qrc:/app/html/", so "a.css" is found at "qrc:/app/html/a.css" and not at "qrc:/app/a.css".
QUrl folderURL(const QString& folder)
{
    if (folder.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + folder + QLatin1Char('/'));
    return QUrl::fromLocalFile(folder + QLatin1Char('/'));
}

// An unreadable file gives nullopt, while an empty one gives an empty string and counts as a page.
std::optional<QString> readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// The folder a base URL names, as QFile reads it (":/..." for resources); empty for other schemes.
QString folderOfURL(const QUrl& url)
{
    QString folder;
    if (url.scheme() == QLatin1String("qrc"))
        folder = QLatin1Char(':') + url.path();
    else if (url.isLocalFile())
        folder = url.toLocalFile();
    // Undoes the slash that folderURL adds: "qrc:/app/html/" ends as ":/app/html". The length test
    // keeps the bare resource root ":/" whole.
    while (folder.size() > 2 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// loadFile uses the same error code for a content file it cannot read.
QBError missingResource(const QString& name)
{
    return QBError(QBWebViewErrorDomain, QBWebView::TemplateMissing,
                   QStringLiteral("The page \"%1\" cannot be read.").arg(name));
}

} // namespace

QBWebView::QBWebView(QWidget* parent) : QBWebView(nullptr, parent) {}

QBWebView::QBWebView(QWebEngineProfile* profile, QWidget* parent) : QWebEngineView(parent)
{
    setUpPage(profile ? profile : QWebEngineProfile::defaultProfile());
}

QBWebView::~QBWebView()
{
    // No caller waits for a view that is gone.
    completeWith(QBError(QBWebViewErrorDomain, Cancelled, QStringLiteral("The page was closed before it loaded.")));
    // The page is a child and is deleted only by the base class, after this class's members are
    // gone; a signal it sends then must not reach them.
    disconnect(page_, nullptr, this, nullptr);
    dropGeneratedPage();
}

// Releases the page held by the profile's scheme handler. It must run before generatedPageURL_
// gets a new address, or the old page could no longer be named for removal.
void QBWebView::dropGeneratedPage()
{
    if (generatedPageURL_.isEmpty())
        return;
    QBGeneratedContentSchemeHandler::handlerForProfile(page_->profile())->removePage(generatedPageURL_);
    generatedPageURL_.clear();
}

void QBWebView::setUpPage(QWebEngineProfile* profile)
{
    // Set on the profile, so it holds for other pages of that profile too.
    profile->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    page_ = new QBWebPage(profile, this);
    setPage(page_);
    connect(page_, &QWebEnginePage::loadingChanged, this, &QBWebView::loadingChanged);
    connect(page_, &QWebEnginePage::titleChanged, this, &QBWebView::receiveTitle);
    connect(page_, &QWebEnginePage::iconChanged, this, [this](const QIcon& icon) {
        if (icon.isNull())
            return;
        icon_ = icon;
        emit iconDidChange(icon_);
    });
}

void QBWebView::loadRequest(const QUrl& url, CompletionHandler handler)
{
    page_->setShowsGeneratedContent(false);
    dropGeneratedPage();
    beginLoad(url, std::move(handler));
    load(url);
}

void QBWebView::loadHTMLString(const QString& html, const QUrl& baseURL, CompletionHandler handler)
{
    page_->setShowsGeneratedContent(true);
    dropGeneratedPage();
    QByteArray bytes = html.toUtf8();
    // Counted in UTF-8 bytes, not characters: 600,000 letters "é" make 1,200,000 bytes and go
    // through the scheme, though the limit is 1,048,576. Exactly the limit still goes through
    // setContent.
    if (bytes.size() <= largeContentSize) {
        beginLoad(QUrl(), std::move(handler));
        setContent(bytes, QByteArrayLiteral("text/html;charset=UTF-8"), baseURL);
        return;
    }
    // Too large for the data URL that setContent makes: served by our own scheme instead.
    if (!QBGeneratedContentSchemeHandler::isSchemeRegistered()) {
        if (handler)
            handler(QBError(QBWebViewErrorDomain, LoadFailed, QStringLiteral("The page is too large to show.")));
        return;
    }
    generatedPageURL_ = QBGeneratedContentSchemeHandler::handlerForProfile(page_->profile())
                            ->addPage(std::move(bytes), folderOfURL(baseURL));
    beginLoad(generatedPageURL_, std::move(handler));
    load(generatedPageURL_);
}

void QBWebView::loadContent(const QString& content, const QString& templateName, CompletionHandler handler)
{
    QString html = content;
    if (!templateName.isEmpty()) {
        const auto templateText = readResource(templatePath(templateName));
        // Nothing in the view has changed yet, so the page shown and an earlier pending handler
        // stay as they are; only the new handler is called, before this method returns.
        if (!templateText) {
            if (handler)
                handler(missingResource(templateName));
            return;
        }
        // The width is the view's width at this moment; a later resize does not fill the template
        // again.
        html = fillTemplate(*templateText, content, width());
    }
    loadHTMLString(html, folderURL(applicationResourceFolder()), std::move(handler));
}

void QBWebView::loadFile(const QString& fileName, const QString& templateName, CompletionHandler handler)
{
    const auto content = readResource(templatePath(fileName));
    if (!content) {
        if (handler)
            handler(missingResource(fileName));
        return;
    }
    loadContent(*content, templateName, std::move(handler));
}

QString QBWebView::templatePath(const QString& name)
{
    return QB::HTMLTemplatePath(name, applicationResourceFolder());
}

QString QBWebView::applicationResourceFolder() { return applicationFolder(); }

void QBWebView::setApplicationResourceFolder(const QString& folder) { applicationFolder() = folder; }

QString QBWebView::fillTemplate(const QString& templateText, const QString& content, double width)
{
    return QB::fillHTMLTemplate(templateText, content, width);
}

QIcon QBWebView::schemeIcon() const
{
    const bool secure = page_->url().scheme() == QLatin1String("https");
    return QIcon(QPixmap::fromImage(QB::libraryImageNamed(secure ? QStringLiteral("Secure") : QStringLiteral("Site"))));
}

void QBWebView::goHome()
{
    if (homeURL_.isEmpty() || !homeURL_.isValid())
        return;
    page_->setShowsGeneratedContent(false);
    // A plain load: a pending handler stays with the first end to come.
    beginLoad(homeURL_, std::move(completionHandler_));
    load(homeURL_);
}

void QBWebView::sizeToFit()
{
    resize(page_->contentsSize().toSize());
}

void QBWebView::printToPdf(const QString& path, const QPageLayout& layout, CompletionHandler handler)
{
    page_->printToPdf(
        [path, handler = std::move(handler)](const QByteArray& pdf) {
            QSaveFile file(path);
            // An empty result is WebEngine's failed print. QSaveFile replaces the target only in
            // commit, so when an earlier step fails a file already at that path keeps its
            // contents.
            const bool written = !pdf.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size()
                                 && file.commit();
            if (handler)
                handler(written ? QBError()
                                : QBError(QBWebViewErrorDomain, PrintFailed,
                                          QStringLiteral("The page could not be written as PDF to \"%1\".").arg(path)));
        },
        layout);
}

void QBWebView::loadingChanged(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        loadStarted();
        return;
    }
    // WebEngine folds a load that replaces a running one into it and ends both
    // once, with the new address; an end with a replaced load's address is
    // that load's late end, never the end of the one that replaced it.
    if (info.url() != currentLoadURL_ && replacedLoadURLs_.removeOne(info.url()))
        return;
    replacedLoadURLs_.clear();
    // The view must be idle before the handler runs: if the handler starts the next load,
    // beginLoad would otherwise list the finished address as replaced.
    setProcessing(false);
    QBError error;
    // A stopped load counts as failed too.
    if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
        error = QBError(QBWebViewErrorDomain, LoadFailed,
                        info.errorString().isEmpty() ? QStringLiteral("The page could not be loaded.") : info.errorString(),
                        {{QStringLiteral("URL"), info.url()},
                         {QStringLiteral("code"), info.errorCode()},
                         {QStringLiteral("domain"), int(info.errorDomain())}});
    completeWith(error);
}

void QBWebView::beginLoad(const QUrl& url, CompletionHandler handler)
{
    // If A runs and B is asked for, the list holds A and the current address is B: an end naming A
    // is dropped, an end naming B completes B's handler. A load that has not reported its start is
    // not listed.
    if (isProcessing_ && !currentLoadURL_.isEmpty())
        replacedLoadURLs_.append(currentLoadURL_);
    currentLoadURL_ = url;
    completionHandler_ = std::move(handler);
}

void QBWebView::loadStarted()
{
    // Title and icon are reset before the busy signal, so a listener to that signal already reads
    // the new load's state.
    setTitle(untitled());
    icon_ = schemeIcon();
    emit iconDidChange(icon_);
    setProcessing(true);
}

void QBWebView::receiveTitle(const QString& title)
{
    // WebEngine names a page without a title by its address.
    const QUrl url = page_->url();
    const bool isAddress = title == url.toString() || title == url.toDisplayString()
                           || title == url.toString(QUrl::RemoveScheme).mid(2);
    setTitle(title.isEmpty() || isAddress ? untitled() : title);
}

void QBWebView::setTitle(const QString& title)
{
    if (title == title_)
        return;
    title_ = title;
    emit titleDidChange(title_);
}

void QBWebView::setProcessing(bool processing)
{
    if (processing == isProcessing_)
        return;
    isProcessing_ = processing;
    emit processingDidChange(processing);
}

void QBWebView::completeWith(const QBError& error)
{
    if (!completionHandler_)
        return;
    // Cleared before the call: the handler may start the next load.
    auto handler = std::move(completionHandler_);
    // A moved-from std::function has no defined content, so it is emptied explicitly;
    // hasPendingCompletion relies on that.
    completionHandler_ = nullptr;
    handler(error);
}
