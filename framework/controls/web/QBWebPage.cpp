/*
 * Gives web pages their policy: which requests, navigations, certificates and new windows are let
 * through, and how script dialogs look. Switching to generated content changes the page's settings
 * and its request interceptor together. The owner steers navigations and windows through two
 * optional callbacks, while certificate refusals come back as a signal. Script dialogs hold the
 * page's call until the user has answered.
 */
#include "controls/web/QBWebPage.h"

#include "controls/web/QBGeneratedContentSchemeHandler.h"

#include "controls/QBAlert.h"
#include "controls/QBTextField.h"
#include "platform/QBLocalizedString.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QWebEngineCertificateError>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(webLog, "qb.web")

QByteArray& trustedTestDigest()
{
    // One digest shared by all pages of the process; it starts empty, which matches no
    // certificate.
    static QByteArray digest;
    return digest;
}

QString ok() { return QBFrameworkLocalizedString(QStringLiteral("OK")); }
QString cancel() { return QBFrameworkLocalizedString(QStringLiteral("Cancel")); }

} // namespace

// Lets generated content reach only what it carries itself and our resources.
class QBWebPage::GeneratedContentInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    std::atomic<bool> active = false;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // For ordinary content the interceptor stays installed but lets every request pass.
        if (!active)
            return;
        const QString scheme = info.requestUrl().scheme();
        const bool own = scheme == QLatin1String("qrc") || scheme == QLatin1String("data")
                         || scheme == QLatin1String("about")
                         || scheme == QLatin1String(QBGeneratedContentSchemeHandler::Scheme);
        // Only exact scheme names count, so https, file and blob requests are all blocked.
        if (!own)
            info.block(true);
    }
};

QBWebPage::QBWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), interceptor_(new GeneratedContentInterceptor(this))
{
    settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    setUrlRequestInterceptor(interceptor_);
    connect(this, &QWebEnginePage::certificateError, this, &QBWebPage::handleCertificateError);
}

QBWebPage::~QBWebPage() = default;

void QBWebPage::setShowsGeneratedContent(bool generated)
{
    // Flag, interceptor and settings must change together: scripts off alone would still let
    // images or styles be fetched. Passing false turns scripts and file access on again, but
    // access from local content to remote URLs stays off either way.
    showsGeneratedContent_ = generated;
    interceptor_->active = generated;
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !generated);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, !generated);
}

QString QBWebPage::originText(const QUrl& url)
{
    QString text = url.scheme() + QStringLiteral("://") + url.host();
    if (url.port() != -1)
        text += QLatin1Char(':') + QString::number(url.port());
    return text;
}

void QBWebPage::setTrustedTestCertificateDigest(const QByteArray& sha256)
{
    trustedTestDigest() = sha256;
}

void QBWebPage::handleCertificateError(const QWebEngineCertificateError& error)
{
    // Accepting and rejecting are not const, so a copy is needed; it still decides the same error.
    auto copy = error;
    const auto chain = error.certificateChain();
    // Compares the raw digest bytes, not hex text, with the first certificate of the chain, the
    // server's own. The check for an empty chain must come before first().
    if (!trustedTestDigest().isEmpty() && !chain.isEmpty()
        && chain.first().digest(QCryptographicHash::Sha256) == trustedTestDigest()) {
        copy.acceptCertificate();
        return;
    }
    qCWarning(webLog) << "refused certificate of" << originText(error.url()) << ":" << error.description();
    copy.rejectCertificate();
    // Emitted after the rejection, so listeners cannot change the decision.
    emit certificateRefused(error.url(), error.description());
}

bool QBWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The filter can only veto: when it agrees or is not set, the base class still has the last
    // word.
    if (navigationFilter_ && !navigationFilter_(url, type, isMainFrame))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* QBWebPage::createWindow(WebWindowType type)
{
    // Without a factory the null result means no window is opened.
    return windowFactory_ ? windowFactory_(type) : nullptr;
}

QString QBWebPage::informativeText(const QUrl& origin, const QString& message) const
{
    // An empty origin falls back to the page's current URL, so the dialog still names a source.
    return originText(origin.isEmpty() ? url() : origin) + QStringLiteral("\n\n") + message;
}

void QBWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message)
{
    QBAlert alert(QBFrameworkLocalizedString(QStringLiteral("JavaScriptAlert")),
                  informativeText(securityOrigin, message), QString(), {ok()}, QWebEngineView::forPage(this));
    alert.showUsingBlock({});
}

bool QBWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message)
{
    QBAlert alert(QBFrameworkLocalizedString(QStringLiteral("JavaScriptConfirm")),
                  informativeText(securityOrigin, message), cancel(), {ok()}, QWebEngineView::forPage(this));
    bool confirmed = false;
    // The block writes to a local variable by reference, so this relies on showUsingBlock
    // returning only after the answer. Index 0 is OK, the first entry of the button list; any
    // other answer leaves the result false.
    alert.showUsingBlock([&confirmed](QBAlert*, qint64 index) { confirmed = index == 0; });
    return confirmed;
}

bool QBWebPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                                 QString* result)
{
    QBAlert alert(QBFrameworkLocalizedString(QStringLiteral("JavaScriptTextInput")),
                  informativeText(securityOrigin, message), cancel(), {ok()}, QWebEngineView::forPage(this));
    auto* field = new QBTextField;
    field->setEditable(true);
    field->setBezeled(true);
    field->setFixedSize(220, 22);
    field->setText(defaultValue);
    alert.setAccessoryView(field);
    bool confirmed = false;
    alert.showUsingBlock([&confirmed](QBAlert*, qint64 index) { confirmed = index == 0; });
    // On cancel the caller's string stays untouched. Confirming an emptied field still returns
    // true, with an empty text. The field is read while the alert holding it is in scope.
    if (confirmed && result)
        *result = field->text();
    return confirmed;
}
