/*
 * Finds the help page for the user's languages, fills it into a template and shows it in a
 * restricted text browser. loadPage drives this: it picks the path, reads the text, tells the
 * browser its folder and only then sets the HTML. Clicks come back through linkClicked, which
 * opens web links outside and scrolls for fragments. The window's frame is read from the defaults
 * at construction and stored on hiding.
 */
#include "document/QBHelpWindow.h"

#include "document/QBWorkspace.h"
#include "foundation/QBHTMLTemplate.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr qint64 maximumPageSize = 8 * 1024 * 1024;

// Gives an empty string for a file that cannot be opened, is larger than the limit or is not valid
// UTF-8; callers treat that as a missing file.
QString readUTF8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumPageSize)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    // The error state is known only after the conversion above, and one bad sequence rejects the
    // whole text.
    return decoder.hasError() ? QString() : text;
}

// Shows only what the help folder holds: remote addresses and other schemes load nothing.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    void setFolder(const QString& folder) { folder_ = folder; }

    QVariant loadResource(int type, const QUrl& name) override
    {
        const QString scheme = name.scheme().toLower();
        if (!scheme.isEmpty() && scheme != QStringLiteral("qrc"))
            return {};
        // Cleaning comes before the comparison so that ".." parts cannot hide: with the folder
        // "/help", "/help/../etc/a.png" becomes "/etc/a.png" and is refused. The slash added to
        // the folder keeps "/help2/a.png" out as well.
        const QString path = QDir::cleanPath(scheme.isEmpty() ? name.path() : QLatin1Char(':') + name.path());
        const QString folder = QDir::cleanPath(folder_);
        const bool inside = QDir::isRelativePath(path) ? !path.startsWith(QStringLiteral(".."))
                                                       : path.startsWith(folder + QLatin1Char('/'));
        if (!inside)
            return {};
        return QTextBrowser::loadResource(type, name);
    }

private:
    QString folder_;
};

} // namespace

QBHelpWindow::QBHelpWindow(QBUserDefaults* defaults, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , defaults_(defaults)
    , browser_(new HelpBrowser(this))
{
    setWindowTitle(QBFrameworkLocalizedString(QStringLiteral("Help")));
    setObjectName(QStringLiteral("Help"));
    resize(780, 600);
    setMinimumSize(400, 400);
    const QVariant saved = defaults_ ? defaults_->objectForKey(frameKey) : QVariant();
    const QRect frame = saved.toRect();
    // A missing value gives an empty rectangle and fails here, as does a frame below the minimum
    // size.
    if (saved.metaType().id() == QMetaType::QRect && frame.width() >= 400 && frame.height() >= 400) {
        setGeometry(frame);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // A 780 by 600 window on a free area of 1920 by 1040 at the origin gets its top left at
        // 570, 220.
        QRect centred(QPoint(), size());
        centred.moveCenter(screen->availableGeometry().center());
        move(centred.topLeft());
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // The browser must not follow links itself; it still emits anchorClicked, so linkClicked
    // decides.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &QBHelpWindow::linkClicked);
}

// For "de_CH" then "fr" the order is de-CH.html, de.html, fr.html. The "en" path at the end is
// returned without a check, so the caller must cope with a file that is not there.
QString QBHelpWindow::helpPagePath(const QString& folder, const QStringList& preferredLanguages,
                                   const std::function<bool(const QString&)>& exists)
{
    const auto isThere = [&](const QString& path) { return exists ? exists(path) : QFileInfo::exists(path); };
    const auto pathFor = [&](const QString& code) { return folder + u'/' + code + QStringLiteral(".html"); };
    for (const QString& language : preferredLanguages) {
        // Qt writes "fr_CA" where the platform writes "fr-CA".
        const QString code = QString(language).replace(u'_', u'-');
        // The code becomes part of a file name, so one that could lead out of the folder is
        // skipped.
        if (code.isEmpty() || code.contains(u'/') || code.contains(QStringLiteral("..")))
            continue;
        if (isThere(pathFor(code)))
            return pathFor(code);
        if (code.contains(u'-') && isThere(pathFor(code.section(u'-', 0, 0))))
            return pathFor(code.section(u'-', 0, 0));
    }
    return pathFor(QStringLiteral("en"));
}

QString QBHelpWindow::contentWithTemplate(const QString& content, const QString& templateName, int width)
{
    if (templateName.isEmpty())
        return content;
    const QString templateText = readUTF8(QB::HTMLTemplatePath(templateName, QStringLiteral(":/app/html")));
    if (templateText.isEmpty())
        return content;
    return QB::fillHTMLTemplate(templateText, content, width);
}

QString QBHelpWindow::anchorScript(const QString& anchor)
{
    // A JSON string is a valid script string literal: quotes, backslashes and line ends escaped.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{anchor}).toJson(QJsonDocument::Compact));
    // Drops the array's square brackets and leaves the quoted string: ["top"] becomes "top".
    literal = literal.mid(1, literal.size() - 2);
    // Keeps an anchor holding "</script>" from ending a script element around the code; "\/" still
    // reads as "/".
    literal.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    // JSON allows these two line separators unescaped, but older JavaScript ends a line at them
    // inside a string.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return QStringLiteral("window.location.hash=") + literal + u';';
}

void QBHelpWindow::loadPage(const QString& folder, const QStringList& preferredLanguages, const QString& anchor)
{
    pagePath_ = helpPagePath(folder, preferredLanguages);
    QString page = readUTF8(pagePath_);
    // Never a blank window: a missing or unreadable page says so.
    if (page.trimmed().isEmpty())
        page = QStringLiteral("<p>") + QBFrameworkLocalizedString(QStringLiteral("HelpPageMissing")).toHtmlEscaped()
            + QStringLiteral("</p>");
    // Must precede setHtml, which can already ask loadResource for images and styles of the page.
    static_cast<HelpBrowser*>(browser_)->setFolder(folder);
    browser_->setSearchPaths({folder});
    browser_->setHtml(contentWithTemplate(page, QStringLiteral("lib:HelpTemplate"), browser_->viewport()->width()));
    if (!anchor.isEmpty())
        goToAnchor(anchor);
}

void QBHelpWindow::goToAnchor(const QString& anchor)
{
    browser_->scrollToAnchor(anchor);
}

void QBHelpWindow::hideEvent(QHideEvent* event)
{
    if (defaults_)
        defaults_->setObject(geometry(), frameKey);
    QWidget::hideEvent(event);
}

void QBHelpWindow::linkClicked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A link with another scheme, or to another page such as "other.html", matches neither branch
    // and does nothing.
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
        QB::openURL(url);
        return;
    }
    // Only moves within the page: the browser never loads another file or runs a link.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
        goToAnchor(url.fragment());
}
