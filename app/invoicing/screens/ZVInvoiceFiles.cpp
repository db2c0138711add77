/*
 * Turns titles into file names and keeps a private folder of short-lived PDFs. newMailFilePath and
 * removeOldMailFiles both go through mailFolder, which creates and checks the folder on each call,
 * so neither works in a folder that failed the checks. An empty path means failure, and callers
 * must test for it. The naming functions do not touch the disk.
 */
#include "ZVInvoiceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString MailFolderName = QStringLiteral("InvoiceMail");

} // namespace

QString ZVInvoiceFiles::safeBaseName(const QString& title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (c == QLatin1Char('/'))
            name.append(QLatin1Char(':'));
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            name.append(QLatin1Char(' '));
        else
            name.append(c);
    }
    // Stripping follows the replacements, so a control character at the front is already a space
    // and goes too. "../a" has become "..:a" by now and ends as ":a".
    qsizetype start = 0;
    while (start < name.size() && (name[start] == QLatin1Char('.') || name[start].isSpace()))
        ++start;
    name = name.mid(start).trimmed();
    // The limit counts UTF-16 units, not bytes. The cut can fall right after a space, hence the
    // second trim.
    if (name.size() > MaxNameLength) {
        name.truncate(MaxNameLength);
        // Never cut a surrogate pair in half.
        if (name.back().isHighSurrogate())
            name.chop(1);
        name = name.trimmed();
    }
    return name.isEmpty() ? QStringLiteral("Invoice") : name;
}

QStringList ZVInvoiceFiles::uniqueFileNames(const QStringList& titles, const QString& extension)
{
    QStringList names;
    // Holds case-folded names: "Title" and "title" with extension "html" give "Title.html" and
    // "title 2.html".
    QSet<QString> taken;
    for (const QString& title : titles) {
        const QString base = safeBaseName(title);
        QString name = base + QLatin1Char('.') + extension;
        for (int counter = 2; taken.contains(name.toCaseFolded()); ++counter)
            name = QStringLiteral("%1 %2.%3").arg(base).arg(counter).arg(extension);
        taken.insert(name.toCaseFolded());
        names << name;
    }
    return names;
}

QString ZVInvoiceFiles::mailFolder(const QString& base)
{
    const QString root = base.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : base;
    if (root.isEmpty() || !QDir().mkpath(root))
        return {};
    const QString path = QDir(root).filePath(MailFolderName);
    const QByteArray native = QFile::encodeName(path);
    // A folder left by an earlier call is accepted here; the checks below decide whether it is
    // used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // lstat describes a link itself, not its target, so S_ISDIR rejects links. The checks must
    // stay ahead of chmod, which follows links.
    struct stat info {};
    // A link or somebody else's folder put there is not used.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return path;
}

QString ZVInvoiceFiles::newMailFilePath(const QString& base)
{
    const QString folder = mailFolder(base);
    if (folder.isEmpty())
        return {};
    // Only a path is made; no file exists there until the caller writes one.
    return QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
}

void ZVInvoiceFiles::removeOldMailFiles(const QString& base, const QDateTime& now)
{
    const QString folder = mailFolder(base);
    if (folder.isEmpty())
        return;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    // A file exactly 86400 seconds old stays, as does one dated in the future, whose age is
    // negative.
    for (const QFileInfo& file : files)
        if (file.lastModified().secsTo(now) > MailFileLifetimeSeconds)
            QFile::remove(file.absoluteFilePath());
}
