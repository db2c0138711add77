/*
 * Keeps generated pages in memory under random tokens and answers WebEngine's requests for them. A
 * request is matched by its host, the token, and then by its path: the root gives the stored HTML,
 * another path a file below the page's base folder. Reply devices are children of the request job,
 * so they are freed with it. registerScheme() has to run first, then handlerForProfile(), and
 * addPage() before its URL is loaded.
 */
#include "controls/web/QBGeneratedContentSchemeHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

void QBGeneratedContentSchemeHandler::registerScheme()
{
    if (isSchemeRegistered())
        return;
    QWebEngineUrlScheme scheme(Scheme);
    // Host syntax gives the URL an authority of just a host, which is where the token goes.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool QBGeneratedContentSchemeHandler::isSchemeRegistered()
{
    // An unknown name yields a default scheme whose name is empty, so the comparison fails.
    return QWebEngineUrlScheme::schemeByName(Scheme).name() == Scheme;
}

QBGeneratedContentSchemeHandler* QBGeneratedContentSchemeHandler::handlerForProfile(QWebEngineProfile* profile)
{
    // WebEngine returns the handler as const; the cast gives back the object installed below. A
    // handler of another type yields null.
    if (auto* installed = qobject_cast<QBGeneratedContentSchemeHandler*>(
            const_cast<QWebEngineUrlSchemeHandler*>(profile->urlSchemeHandler(Scheme))))
        return installed;
    // The profile is the parent, so the handler and its pages last as long as the profile.
    auto* handler = new QBGeneratedContentSchemeHandler(profile);
    profile->installUrlSchemeHandler(Scheme, handler);
    return handler;
}

QBGeneratedContentSchemeHandler::QBGeneratedContentSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QUrl QBGeneratedContentSchemeHandler::addPage(const QByteArray& html, const QString& baseFolder)
{
    // Id128 gives 32 lower-case hex digits without braces or dashes, a valid host that QUrl's
    // lower-casing leaves unchanged as the key.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    pages_.insert(token, Page {html, baseFolder});
    QUrl url;
    url.setScheme(QString::fromLatin1(Scheme));
    url.setHost(token);
    url.setPath(QStringLiteral("/"));
    return url;
}

void QBGeneratedContentSchemeHandler::removePage(const QUrl& url)
{
    pages_.remove(url.host());
}

QString QBGeneratedContentSchemeHandler::resourcePath(const QString& folder, const QString& urlPath)
{
    if (folder.isEmpty() || urlPath.isEmpty())
        return {};
    const QString root = QDir::cleanPath(folder);
    // Cleaning resolves ".." before the check: "/data/help" with "/img/../a.png" gives
    // "/data/help/a.png", while "/../a.png" gives "/data/a.png" and is refused.
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + urlPath);
    // The slash after the root matters: without it "/data/help2/x" would pass for a file of
    // "/data/help".
    if (!path.startsWith(root + QLatin1Char('/')) || path.contains(QLatin1String("/../")))
        return {};
    return path;
}

void QBGeneratedContentSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const auto page = pages_.constFind(url.host());
    if (page == pages_.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (url.path() == QLatin1String("/") || url.path().isEmpty()) {
        // The job reads the device on another thread; it owns the buffer and its bytes.
        auto* buffer = new QBuffer(job);
        buffer->setData(page->html);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=UTF-8"), buffer);
        return;
    }
    // Fully decoded, so an escaped ".." is seen by the folder check and an escaped space matches
    // the name on disk.
    const QString path = resourcePath(page->baseFolder, url.path(QUrl::FullyDecoded));
    // Created before the checks with the job as parent, so the failing paths need no cleanup.
    auto* file = new QFile(path, job);
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        // A path that leaves the folder, or a page without one, is denied; a file that cannot be
        // opened counts as not found.
        job->fail(path.isEmpty() ? QWebEngineUrlRequestJob::RequestDenied : QWebEngineUrlRequestJob::UrlNotFound);
        Q_EMIT resourceRequested(url.path(), false);
        return;
    }
    job->reply(QMimeDatabase().mimeTypeForFile(path).name().toUtf8(), file);
    Q_EMIT resourceRequested(url.path(), true);
}
