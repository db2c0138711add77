/*
 * Opens URLs through a replaceable function or else the desktop, picks the folder that file panels
 * start in, and puts one value into a format.
 */
#include "document/QBWorkspace.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

std::function<bool(const QUrl&)>& urlOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

namespace QB {

bool openURL(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

void setURLOpener(std::function<bool(const QUrl&)> opener)
{
    urlOpener() = std::move(opener);
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString formatWithValue(const QString& format, const QString& value)
{
    // When both forms occur, "%@" is the one filled and "%1" stays as it is.
    const QString placeholder = format.contains(QStringLiteral("%@")) ? QStringLiteral("%@") : QStringLiteral("%1");
    const qsizetype at = format.indexOf(placeholder);
    if (at < 0)
        return format;
    // Splicing keeps the value as plain text: "Open %@" with the value "%1" gives "Open %1".
    return format.left(at) + value + format.mid(at + placeholder.size());
}

} // namespace QB
